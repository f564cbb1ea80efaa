#include "dbadmin/datenuebernahme.h"

#include "dbadmin/dateianalyse.h"
#include "dbadmin/schemacatalogue.h"
#include "dbadmin/schemaddl.h"
#include "platform/app/clock.h"
#include "platform/crypto/passwordhash.h"
#include "platform/crypto/protector.h"
#include "platform/db/errors.h"
#include "platform/db/pgcopy.h"
#include "platform/db/values.h"

#include <QSqlError>
#include <cmath>

using namespace Qt::StringLiterals;
using kalvero::db::Connection;
using kalvero::db::DbError;

namespace kalvero::schema::datenuebernahme {

namespace {

namespace da = dateianalyse;

// How a column's values are written for the server.
enum class Art { Text, Ganzzahl, Gleitkomma, Waehrung, Flag, Datum, Bytes, Anmeldekennwort, Kennwort };

// Columns that hold passwords. The program keeps them hashed (logins) or protected; a clear value
// that an older installation left there is not carried to the server as it is.
struct Kennwortspalte
{
    const char16_t *tabelle;
    const char16_t *spalte;
    bool anmeldung;
};
constexpr Kennwortspalte kennwortspalten[] {
    { u"Personal", u"Password", true },
    { u"Personal", u"Passwort", false },
    { u"Personal", u"EmailBenutzerPasswort", false },
    { u"Personal", u"EmailBenutzerPasswortSMTP", false },
    { u"sysdat", u"EmailBenutzerPasswort", false },
    { u"sysdat", u"EmailBenutzerPasswortSMTP", false },
    { u"sysdat", u"FBPasswort", false },
};

// An old table that holds nothing but passwords in clear text; nothing reads it any more.
bool klartextTabelle(const QString &tabelle)
{
    return tabelle.compare(u"pw"_s, Qt::CaseInsensitive) == 0;
}

Art artVon(const QString &tabelle, const QString &spalte, const QString &feldtyp)
{
    for (const Kennwortspalte &k : kennwortspalten) {
        if (tabelle.compare(QStringView(k.tabelle), Qt::CaseInsensitive) == 0
            && spalte.compare(QStringView(k.spalte), Qt::CaseInsensitive) == 0)
            return k.anmeldung ? Art::Anmeldekennwort : Art::Kennwort;
    }
    if (feldtyp == u"INTEGER"_s || feldtyp == u"SMALLINT"_s || feldtyp == u"AUTOINC"_s)
        return Art::Ganzzahl;
    if (feldtyp == u"FLOAT"_s)
        return Art::Gleitkomma;
    if (feldtyp == u"BCD"_s)
        return Art::Waehrung;
    if (feldtyp == u"BOOLEAN"_s)
        return Art::Flag;
    if (feldtyp == u"DATETIME"_s)
        return Art::Datum;
    if (feldtyp == u"BLOB"_s)
        return Art::Bytes;
    return Art::Text;
}

bool istZahl(const QVariant &wert)
{
    const int typ = wert.typeId();
    return typ == QMetaType::LongLong || typ == QMetaType::Int || typ == QMetaType::Double
        || typ == QMetaType::ULongLong || typ == QMetaType::UInt;
}

QByteArray gleitkomma(double wert)
{
    return QByteArray::number(wert, 'g', 17);
}

// One value of the SQLite file in the server's input form. A value the server cannot take (a
// text in a number column) goes as text, so the server refuses the table's copy and says why.
void schreiben(db::PgCopyWriter &copy, const QVariant &wert, Art art)
{
    if (wert.isNull()) {
        copy.addNull();
        return;
    }
    switch (art) {
    case Art::Ganzzahl:
        if (wert.typeId() == QMetaType::Double && std::floor(wert.toDouble()) == wert.toDouble())
            copy.addPlain(QByteArray::number(qint64(wert.toDouble())));
        else if (istZahl(wert) && wert.typeId() != QMetaType::Double)
            copy.addPlain(QByteArray::number(wert.toLongLong()));
        else
            copy.addText(wert.toString());
        return;
    case Art::Gleitkomma:
    case Art::Waehrung:
        if (istZahl(wert)) {
            const double zahl = wert.toDouble();
            copy.addPlain(gleitkomma(art == Art::Waehrung ? db::roundCurrency(zahl) : zahl));
        } else {
            copy.addText(wert.toString());
        }
        return;
    case Art::Flag:
        if (istZahl(wert)) {
            copy.addPlain(wert.toLongLong() != 0 ? "t" : "f");
        } else {
            const QString text = wert.toString().trimmed().toLower();
            if (text == u"true"_s || text == u"-1"_s || text == u"1"_s)
                copy.addPlain("t");
            else if (text == u"false"_s || text == u"0"_s)
                copy.addPlain("f");
            else
                copy.addText(wert.toString());
        }
        return;
    case Art::Datum:
        // An empty text is no date; the original engine had no such value.
        if (wert.toString().trimmed().isEmpty())
            copy.addNull();
        else
            copy.addText(wert.toString());
        return;
    case Art::Bytes:
        copy.addBytes(wert.toByteArray());
        return;
    case Art::Anmeldekennwort: {
        const QString text = wert.toString();
        copy.addText(text.isEmpty() || text.startsWith(u"$argon2id$"_s) ? text : hashPassword(text));
        return;
    }
    case Art::Kennwort: {
        const QString text = wert.toString();
        copy.addText(
            text.isEmpty() || Protector::isProtected(text) ? text : Protector::instance().protect(text));
        return;
    }
    case Art::Text:
        copy.addText(wert.toString());
        return;
    }
}

void melden(const std::function<void(const QString &)> &ziel, const QString &text)
{
    if (ziel)
        ziel(text);
}

void fortschritt(const Rueckmeldung &r, int position, int maximum)
{
    if (r.fortschritt)
        r.fortschritt(position, maximum);
}

// DDL runs as it stands: QPSQL cannot prepare it, and a colon in it is no placeholder.
void ausfuehren(Connection &ziel, const QString &sql)
{
    QSqlQuery query(ziel.database());
    if (!query.exec(sql))
        throw DbError(u"Die Anweisung wurde abgewiesen."_s, sql, query.lastError().text());
}

// Runs the layout statements in their order; each failure is reported and counted. A column
// statement is shown while it runs and named when it fails; of the others the server's reason
// is reported.
int befehleAusfuehren(
    Connection &ziel, const QStringList &befehle, const Rueckmeldung &r, bool spaltenbefehle)
{
    int fehler = 0;
    int position = 0;
    for (const QString &befehl : befehle) {
        fortschritt(r, ++position, int(befehle.size()));
        if (befehl.isEmpty())
            continue;
        if (spaltenbefehle)
            melden(r.befehl, befehl);
        try {
            ausfuehren(ziel, befehl);
        } catch (const DbError &e) {
            ++fehler;
            melden(r.bericht,
                spaltenbefehle ? u"Fehler bei: "_s + befehl : u"nicht erstellt: "_s + e.engineText());
        }
    }
    return fehler;
}

struct Kopierspalte
{
    QString name;
    Art art;
};

QList<Kopierspalte> spaltenVon(Connection &arbeit, const QString &tabelle)
{
    QList<Kopierspalte> spalten;
    QSqlQuery zeilen = arbeit.exec(
        u"SELECT Feldname, FeldtypAccess FROM VBFelder WHERE Tabelle = :t ORDER BY Feldnummer"_s,
        { { u"t"_s, tabelle } });
    while (zeilen.next()) {
        const QString name = zeilen.value(0).toString();
        const QString typ = zeilen.value(1).toString();
        spalten.append({ name, artVon(tabelle, name, typ) });
    }
    return spalten;
}

// Copies one table in one transaction of the server; the rows are streamed, never held.
qint64 tabelleKopieren(Connection &arbeit, Connection &haupt, Connection &ziel, const QString &tabelle)
{
    const QList<Kopierspalte> spalten = spaltenVon(arbeit, tabelle);
    QStringList namen;
    QStringList auswahl;
    for (const Kopierspalte &spalte : spalten) {
        namen.append(spalte.name);
        auswahl.append(haupt.quoteIdentifier(spalte.name));
    }
    const QString sql = u"SELECT %1 FROM %2"_s.arg(auswahl.join(u", "_s), haupt.quoteIdentifier(tabelle));
    qint64 zeilen = 0;
    ziel.transaction([&] {
        QSqlQuery quelle(haupt.database());
        quelle.setForwardOnly(true);
        if (!quelle.exec(sql))
            throw DbError(
                u"Die Tabelle %1 kann nicht gelesen werden."_s.arg(tabelle), sql, quelle.lastError().text());
        db::PgCopyWriter copy(ziel, tabelle, namen);
        const auto anzahl = spalten.size();
        while (quelle.next()) {
            for (qsizetype i = 0; i < anzahl; ++i)
                schreiben(copy, quelle.value(int(i)), spalten[i].art);
            copy.endRow();
        }
        if (quelle.lastError().isValid())
            throw DbError(
                u"Die Tabelle %1 kann nicht gelesen werden."_s.arg(tabelle), sql, quelle.lastError().text());
        zeilen = copy.finish();
    });
    return zeilen;
}

void statusSpeichern(Connection &arbeit, const QString &tabelle, int status, qint64 zeilen)
{
    arbeit.exec(
        u"UPDATE VBTabellen SET Status = :s, Datenzeilen = :z, Uebertragen = :u WHERE Tabellenname = :t"_s,
        { { u"s"_s, status }, { u"z"_s, double(zeilen) },
            { u"u"_s, Clock::now().toString(u"yyyy-MM-dd HH:mm:ss"_s) }, { u"t"_s, tabelle } });
}

// An auto number goes on after the largest copied key.
void zaehlerFortsetzen(Connection &arbeit, Connection &ziel, const QStringList &tabellen)
{
    QSqlQuery zeilen
        = arbeit.exec(u"SELECT Tabelle, Feldname FROM VBFelder WHERE FeldtypAccess = 'AUTOINC'"_s);
    while (zeilen.next()) {
        const QString tabelle = zeilen.value(0).toString();
        if (!tabellen.contains(tabelle))
            continue;
        const QString spalte = ziel.quoteIdentifier(zeilen.value(1).toString());
        ziel.scalar(
            u"SELECT setval(pg_get_serial_sequence(:t, :c), COALESCE(MAX(%1), 0) + 1, false) FROM %2"_s.arg(
                spalte, ziel.quoteIdentifier(tabelle)),
            { { u"t"_s, ziel.quoteIdentifier(tabelle) }, { u"c"_s, spalte.mid(1).chopped(1) } });
    }
}

} // namespace

int uebernehmen(Connection &arbeit, Connection &haupt, Connection &ziel, const Rueckmeldung &r)
{
    int fehlerzaehler = 0;
    melden(r.bericht, u"Beginne mit der Tabellenerstellung"_s);

    // The tables that are taken over, in sort-key order.
    QStringList tabellen;
    {
        QSqlQuery zeilen = arbeit.exec(uR"(SELECT Tabellenname FROM VBTabellen WHERE TabellenTyp = 'TABLE'
            AND "Sortierschlüssel" < :grenze ORDER BY "Sortierschlüssel", Tabellenname)"_s,
            { { u"grenze"_s, da::sortierschluesselGrenze } });
        while (zeilen.next()) {
            if (klartextTabelle(zeilen.value(0).toString()))
                melden(r.bericht,
                    u"Tabelle %1 enthält Kennwörter im Klartext und wird nicht übernommen"_s.arg(
                        zeilen.value(0).toString()));
            else
                tabellen.append(zeilen.value(0).toString());
        }
    }

    QStringList spaltenbefehle;
    {
        QSqlQuery zeilen
            = arbeit.exec(u"SELECT Tabelle, PureSQLTEXT FROM VBFelder ORDER BY Tabelle, Feldnummer"_s);
        while (zeilen.next()) {
            if (tabellen.contains(zeilen.value(0).toString()))
                spaltenbefehle.append(zeilen.value(1).toString());
        }
    }
    fehlerzaehler += befehleAusfuehren(ziel, spaltenbefehle, r, true);

    melden(r.bericht, u"Beginne mit der Erstellung der Primärschlüssel"_s);
    melden(r.befehl, u"Primärschlüssel werden erstellt"_s);
    QStringList schluesselbefehle;
    for (const QString &tabelle : tabellen)
        schluesselbefehle.append(arbeit
                                     .scalar(u"SELECT PureSQLTEXT FROM VBTabellen WHERE Tabellenname = :t"_s,
                                         { { u"t"_s, tabelle } })
                                     .toString());
    fehlerzaehler += befehleAusfuehren(ziel, schluesselbefehle, r, false);

    melden(r.bericht, u"Beginne mit der Erstellung der Beziehungen"_s);
    melden(r.befehl, u"Beziehungen werden erstellt"_s);
    QStringList beziehungsbefehle;
    {
        QSqlQuery zeilen = arbeit.exec(
            u"SELECT PK_TABLE_NAME, FK_TABLE_NAME, PureSQLTEXT FROM VBBeziehungen ORDER BY rowid"_s);
        while (zeilen.next()) {
            if (tabellen.contains(zeilen.value(0).toString())
                && tabellen.contains(zeilen.value(1).toString()))
                beziehungsbefehle.append(zeilen.value(2).toString());
        }
    }
    fehlerzaehler += befehleAusfuehren(ziel, beziehungsbefehle, r, false);

    melden(r.bericht, u"Fertig mit der Datenbankerstellung"_s);
    melden(r.bericht, u"Beginne mit der Datenübernahme"_s);
    struct Zeile
    {
        QString tabelle;
        int sortierschluessel;
        double soll;
        double ist;
    };
    QList<Zeile> zeilen;
    {
        QSqlQuery abfrage
            = arbeit.exec(uR"(SELECT Tabellenname, "Sortierschlüssel", AnzahlDatensaetze, Datenzeilen
            FROM VBTabellen WHERE TabellenTyp = 'TABLE' ORDER BY "Sortierschlüssel", Tabellenname)"_s);
        while (abfrage.next())
            zeilen.append({ abfrage.value(0).toString(), abfrage.value(1).toInt(),
                abfrage.value(2).toDouble(), abfrage.value(3).toDouble() });
    }
    int position = 0;
    for (const Zeile &zeile : zeilen) {
        fortschritt(r, ++position, int(zeilen.size()));
        if (!tabellen.contains(zeile.tabelle)) {
            if (zeile.sortierschluessel >= da::sortierschluesselGrenze)
                melden(r.bericht, u"Tabelle außerhalb der Liste nicht übernommen: "_s + zeile.tabelle);
            continue;
        }
        if (zeile.ist != 0)
            continue;
        if (zeile.soll <= 0) {
            statusSpeichern(arbeit, zeile.tabelle, 1, 0);
        } else {
            melden(r.befehl, zeile.tabelle + u" ...läuft..."_s);
            try {
                statusSpeichern(
                    arbeit, zeile.tabelle, 1, tabelleKopieren(arbeit, haupt, ziel, zeile.tabelle));
            } catch (const DbError &e) {
                ++fehlerzaehler;
                statusSpeichern(arbeit, zeile.tabelle, 2, 0);
                melden(r.bericht,
                    u"Importproblem bei Tabelle: %1 (%2)"_s.arg(
                        zeile.tabelle, e.engineText().isEmpty() ? e.message() : e.engineText()));
            }
        }
        if (r.tabelleFertig)
            r.tabelleFertig(zeile.tabelle);
    }

    try {
        zaehlerFortsetzen(arbeit, ziel, tabellen);
    } catch (const DbError &e) {
        ++fehlerzaehler;
        melden(r.bericht, u"Zähler nicht fortgesetzt: "_s + e.engineText());
    }

    // The views and indexes of the layout, built after the rows so that each index is built once.
    QStringList layoutbefehle;
    for (const View &view : mainCatalogue().views())
        layoutbefehle.append(createView(mainCatalogue(), view));
    for (const Index &index : mainCatalogue().indexes()) {
        if (index.onPostgres())
            layoutbefehle.append(createIndex(index, db::Dialect::Postgres));
    }
    fehlerzaehler += befehleAusfuehren(ziel, layoutbefehle, r, false);

    melden(r.befehl, fehlerzaehler > 0 ? u"Fehler bei der Datenuebernahme"_s : u"fertig"_s);
    return fehlerzaehler;
}

int automatischeUebernahme(Connection &haupt, const QString &datenbankpfad, da::Arbeitsdatenbank &arbeit,
    const QString &listenordner, const serverdatenbank::Zugang &zugang, const QString &datenbank,
    const da::Rueckmeldung &analyse, const Rueckmeldung &uebernahme)
{
    int abgebrochen = 1;
    try {
        const da::Ergebnis ergebnis = da::analysieren(haupt, datenbankpfad, arbeit, listenordner, analyse);
        if (!ergebnis.fehlerfrei()) {
            const QString text
                = u"Aufgrund der fehlerhaften Datenstände wird die automatische Datenübernahme abgebrochen"_s;
            melden(uebernahme.bericht, text);
            melden(uebernahme.meldung, text);
            return abgebrochen;
        }
        const auto ziel = serverdatenbank::verbinden(zugang, datenbank, u"Datenuebernahme_"_s + datenbank);
        if (uebernehmen(arbeit.verbindung(), haupt, *ziel, uebernahme) == 0)
            abgebrochen = 0;
    } catch (const DbError &e) {
        melden(uebernahme.bericht,
            u"Die Datenübernahme wurde abgebrochen: %1 %2"_s.arg(e.message(), e.engineText()));
    } catch (const std::exception &e) {
        melden(uebernahme.bericht, u"Die Datenübernahme wurde abgebrochen: "_s + QString::fromUtf8(e.what()));
    }
    return abgebrochen;
}

} // namespace kalvero::schema::datenuebernahme
