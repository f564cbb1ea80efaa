/*
 * Keeps the mail merge's recipient table: creates it when missing and swaps one workstation's set
 * for a new one. The table's layout comes from the schema catalogue and serves both the creation
 * and the conversion of values to the column's type and width. empfaengertabelleSicherstellen has
 * to run first on a database that lacks the table, because empfaengerUebergeben deletes from it at
 * once. The rows are pulled through a callback, so nothing here depends on the grid.
 */
#include "contacts/lists/serienbriefempfaenger.h"

#include "core/common/programmwerte.h"
#include "dbadmin/schemacatalogue.h"
#include "dbadmin/schemaddl.h"
#include "platform/db/connection.h"
#include "platform/db/errors.h"
#include "platform/db/values.h"

using namespace Qt::StringLiterals;

namespace serienbrief {

namespace {

const kalvero::db::TableInfo &empfaengerlayout()
{
    const kalvero::db::TableInfo *tabelle = kalvero::schema::mainCatalogue().findTable(empfaengertabelle);
    Q_ASSERT(tabelle);
    return *tabelle;
}

// A null value becomes false in a yes/no column and an empty text elsewhere. A size of 0 means no
// cut; with a size of 5, "12345678" is stored as "12345".
QVariant empfaengerwert(const kalvero::db::ColumnInfo &spalte, const QVariant &wert)
{
    if (spalte.type == kalvero::db::ColumnType::Bool)
        return wert.isNull() ? QVariant(false) : QVariant(wert.toBool());
    if (wert.isNull())
        return QString();
    // A key arrives as a Double; its text is the key without decimals.
    QString text
        = wert.typeId() == QMetaType::Double ? kalvero::db::formatKey(wert.toDouble()) : wert.toString();
    if (spalte.size > 0)
        text.truncate(spalte.size);
    return text;
}

} // namespace

const QStringList &alleFelder()
{
    static const QStringList felder { u"Referenz"_s, u"Kundennummer"_s, u"Nachname"_s, u"Vorname"_s,
        u"Namenzeile2"_s, u"Namenzeile3"_s, u"StrasseHausNr"_s, u"PLZ"_s, u"Ort"_s, u"Laenderkuerzel"_s,
        u"Land"_s, u"Anrede"_s, u"Briefanrede1"_s, u"Adressebild"_s, u"Email"_s, u"KeinNewsletter"_s };
    return felder;
}

const QStringList &geburtstagsfelder()
{
    static const QStringList felder { u"Referenz"_s, u"Kundennummer"_s, u"Nachname"_s, u"Vorname"_s,
        u"Adressebild"_s, u"Briefanrede1"_s, u"Email"_s };
    return felder;
}

Empfaengermeldung &empfaengermeldung()
{
    static Empfaengermeldung meldung;
    return meldung;
}

QString arbeitsplatz()
{
    return pw().angemeldeterbenutzer + u'@' + pw().computername;
}

void empfaengertabelleSicherstellen(kalvero::db::Connection &db)
{
    if (db.tableExists(empfaengertabelle))
        return;
    // A catalogue holding this one table limits createStatements to it, so no other table of the
    // schema is made.
    const kalvero::schema::SchemaCatalogue nurEmpfaenger({ empfaengerlayout() }, {}, {}, {}, {});
    // Another workstation may create it at the same moment; then its table serves.
    db.tryStep([&] {
        for (const QString &anweisung : kalvero::schema::createStatements(nurEmpfaenger, db.dialect()))
            db.exec(anweisung);
    });
}

Uebergabeergebnis empfaengerUebergeben(kalvero::db::Connection &db, const QString &platz,
    const QStringList &felder,
    const std::function<void(const std::function<void(const Zeilenwert &)> &)> &zeilen)
{
    const kalvero::db::TableInfo &layout = empfaengerlayout();
    QStringList spalten { u"Platz"_s };
    QStringList platzhalter { u":Platz"_s };
    for (const QString &feld : felder) {
        spalten << feld;
        platzhalter << u':' + feld;
    }
    const QString einfuegen = u"INSERT INTO %1 (%2) VALUES (%3)"_s.arg(
        empfaengertabelle, spalten.join(u", "_s), platzhalter.join(u", "_s));

    Uebergabeergebnis ergebnis;
    db.transaction([&] {
        db.exec(u"DELETE FROM %1 WHERE Platz = :platz"_s.arg(empfaengertabelle), { { u"platz"_s, platz } });
        int nummer = 0;
        zeilen([&](const Zeilenwert &wert) {
            // Counts failed rows too, so the number in a message is the row's place in the
            // hand-over, not its line in the grid.
            ++nummer;
            QVariantMap werte { { u"Platz"_s, platz } };
            // Each field must be a column of the catalogue's table, since the result of column()
            // is dereferenced here.
            for (const QString &feld : felder)
                werte.insert(feld, empfaengerwert(*layout.column(feld), wert(feld)));
            try {
                // Isolating the insert keeps a failed row from undoing the others or the delete
                // above; an exception other than DbError still leaves the transaction.
                db.isolatedStatement([&] { db.execCountPrepared(einfuegen, werte); });
                ++ergebnis.uebernommen;
            } catch (const kalvero::db::DbError &fehler) {
                ergebnis.fehler << u"Zeile %1 (%2 %3): %4"_s.arg(QString::number(nummer),
                    werte.value(u"Vorname"_s).toString(), werte.value(u"Nachname"_s).toString(),
                    fehler.message());
            }
        });
    });
    return ergebnis;
}

} // namespace serienbrief
