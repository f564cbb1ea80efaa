#include "core/upkeep/kalendereintraege.h"

#include "core/upkeep/datenpflege.h"
#include "dbadmin/geburtstagskalenderstand.h"
#include "platform/db/connection.h"
#include "platform/db/errors.h"

#include <algorithm>

using namespace Qt::StringLiterals;
using kalvero::db::Connection;
using kalvero::db::DbError;

namespace {

constexpr int farbeGeburtstag = 12303359; // $BBBBFF
constexpr int farbeLeistung = 16762052; // $FFC4C4

// A text column that may be empty, as a part of a longer text.
QString kalenderTextteil(const QString &spalte)
{
    return u"COALESCE(%1, '')"_s.arg(spalte);
}

QString geburtstagsbetreff(const Connection &db, const QString &alter)
{
    return db.pick(u"%1 || ', ' || %2 || ' *' || COALESCE(strftime('%d.%m.%Y', g.Geburtsdatum), '')"_s.arg(
                       kalenderTextteil(u"g.Nachname"_s), kalenderTextteil(u"g.Vorname"_s)),
        u"'* ' || COALESCE(to_char(g.Geburtsdatum, 'DD.MM.YYYY'), '') || ' ' || %1 || ' ' || %2 || ' (' || %3 || ')'"_s
            .arg(kalenderTextteil(u"g.Nachname"_s), kalenderTextteil(u"g.Vorname"_s),
                kalenderTextteil(u"CAST(%1 AS text)"_s.arg(alter))));
}

QString geburtstagsnotiz(const Connection &db, const QString &alter)
{
    return db.pick(u"'Alter: ' || %1 || char(10) || ' Telefon: ' || %2 || char(10) || ' Mobiltelefon: ' || %3"
                   " || char(10) || 'Email: ' || %4"_s.arg(kalenderTextteil(u"CAST(%1 AS text)"_s.arg(alter)),
                       kalenderTextteil(u"g.Telefon"_s), kalenderTextteil(u"g.MobilTelefon"_s),
                       kalenderTextteil(u"g.Email"_s)),
        geburtstagsbetreff(db, alter));
}

// One column of a generated appointment and the expression over the source row that fills it.
struct Terminspalte
{
    QString spalte;
    QString ausdruck;
};

// The source rows joined to the row of their staff member in Personal (as "p"), if it has one.
QString mitPersonal(const QString &quelle, const QString &personalnummer)
{
    return u"%1 LEFT JOIN Personal AS p ON p.Personalnummer = %2"_s.arg(quelle, personalnummer);
}

// The staff columns of a generated appointment as the daily upkeep leaves every appointment:
// names and colour of the staff member's row where there is one, "no colour" for none. Written
// otherwise, the next connect's upkeep changes them and its rewrite writes them all again.
QList<Terminspalte> personalspalten(
    const QString &personalnummer, const QString &nachname, const QString &vorname, const QString &farbe)
{
    const auto ausPersonal = [](const QString &spalte, const QString &ohneZeile) {
        return u"CASE WHEN p.Personalnummer IS NULL THEN %1 ELSE p.%2 END"_s.arg(ohneZeile, spalte);
    };
    return { { u"Personalnummer"_s, personalnummer },
        { u"PNachname"_s, ausPersonal(u"Nachname"_s, nachname) },
        { u"PVorname"_s, ausPersonal(u"Vorname"_s, vorname) },
        { u"PFarbe"_s, personalfarbeSql(ausPersonal(u"Farbe"_s, farbe)) } };
}

// The generated appointments of one kind as their source rows give them. The result equals
// deleting every appointment of the kind and inserting them all again, but an appointment that
// its source row would give unchanged (every column, the ones the rewrite leaves empty too) is
// kept: a connect on unchanged data writes nothing.
void termineAbgleichen(Connection &db, int terminart, const QString &quelle, const QString &schluessel,
    const QString &bedingung, const QList<Terminspalte> &spalten)
{
    const kalvero::db::TableInfo termine = db.resolveTable(u"TermineNeu"_s);
    QStringList namen;
    QStringList ausdruecke;
    QStringList gleich;
    for (const Terminspalte &s : spalten) {
        namen.append(db.quoteIdentifier(s.spalte));
        ausdruecke.append(s.ausdruck);
        gleich.append(u"t.%1 IS NOT DISTINCT FROM %2"_s.arg(db.quoteIdentifier(s.spalte), s.ausdruck));
    }
    for (const kalvero::db::ColumnInfo &spalte : termine.columns) {
        const bool erzeugt = std::any_of(spalten.cbegin(), spalten.cend(),
            [&](const Terminspalte &s) { return s.spalte.compare(spalte.name, Qt::CaseInsensitive) == 0; });
        if (!erzeugt)
            gleich.append(spalte.type == kalvero::db::ColumnType::Bool
                    ? u"t.%1 = FALSE"_s.arg(db.quoteIdentifier(spalte.name))
                    : u"t.%1 IS NULL"_s.arg(db.quoteIdentifier(spalte.name)));
    }
    const QString art = QString::number(terminart);
    db.exec(u"DELETE FROM TermineNeu AS t WHERE t.TerminArt = %1 AND NOT EXISTS (SELECT 1 FROM %2 WHERE %3 = "
            u"t.UID"
            " AND %4 AND %5)"_s.arg(art, quelle, schluessel, bedingung, gleich.join(u" AND "_s)));
    // The kept appointment is found by its key; the kind is compared through an expression so
    // that no index on it competes. With statistics from before the calendar held entries of
    // the kind, PostgreSQL went through all of them once per source row (seconds for 18 000).
    // The insert reads the table it fills. With statistics from a calendar that held no
    // appointment of the kind (a new or imported database, birthdays just switched on), PostgreSQL
    // planned that read as a scan of the whole table per source row, lengthened by every row the
    // statement had written: 20 000 birthdays took 3 s, 185 000 many minutes. Compared as sets
    // (the table's keys read once) it takes time in proportion to the rows.
    const bool mengenvergleich = db.dialect() == kalvero::db::Dialect::Postgres;
    if (mengenvergleich)
        db.exec(u"SET LOCAL enable_nestloop = off"_s);
    db.exec(u"INSERT INTO TermineNeu (%1) SELECT %2 FROM %3 WHERE %4 AND NOT EXISTS"
            " (SELECT 1 FROM TermineNeu AS t WHERE t.UID = %5 AND COALESCE(t.TerminArt, -1) = %6)"_s.arg(
                namen.join(u", "_s), ausdruecke.join(u", "_s), quelle, bedingung, schluessel, art));
    if (mengenvergleich)
        db.exec(u"SET LOCAL enable_nestloop TO DEFAULT"_s);
}

} // namespace

QString geburtstageFehlertext()
{
    return u"Geburtsdaten konnten nicht in den Terminkalender eingefügt werden, bitte führen Sie eine "
           "Datenbankreparatur durch"_s;
}

QString leistungenFehlertext()
{
    return u"Fehler bei der Verarbeitung von Akquisitions-Wiedervorlagen, bitte führen Sie eine "
           "Datenbankreparatur durch!"_s;
}

bool GeburtstageInTerminkalender(Connection &db, bool alleAlter)
{
    const QString alter = u"g."_s + db.quoteIdentifier(u"Alter"_s);
    // A row without next birthday would give an appointment without begin, which the daily
    // upkeep deletes.
    const QString bedingung = alleAlter
        ? u"g.GebKal = TRUE AND g.GebDatLfd IS NOT NULL"_s
        : u"g.GebKal = TRUE AND g.GebDatLfd IS NOT NULL"
          " AND (%1 IN (16, 18, 20, 30, 40, 50, 55, 60, 65, 70, 75, 80, 85) OR %1 > 89)"_s.arg(alter);
    const QString personalnummer = u"COALESCE(g.Personalnummer, 0)"_s;
    QList<Terminspalte> spalten {
        { u"UID"_s, u"g.GEBGUID"_s },
        { u"TerminArt"_s, QString::number(terminartGeburtstagstermin) },
        { u"Referenz"_s, u"g.Referenz"_s },
        { u"Kundennummer"_s, u"g.Kundennummer"_s },
        { u"Nachname"_s, u"g.Nachname"_s },
        { u"Vorname"_s, u"g.Vorname"_s },
        { u"Beginn"_s, u"g.GebDatLfd"_s },
        { u"Ende"_s, u"g.GebDatLfd"_s },
        { u"BeginnDatum"_s, u"g.GebDatLfd"_s },
        { u"AllDayEventOutlook"_s, u"TRUE"_s },
        { u"Geburtstag"_s, u"TRUE"_s },
        { u"Shape"_s, u"0"_s },
        { u"Color"_s, QString::number(farbeGeburtstag) },
        { u"Betreff"_s, u"(%1)"_s.arg(geburtstagsbetreff(db, alter)) },
        { u"TerminNotiz"_s, u"(%1)"_s.arg(geburtstagsnotiz(db, alter)) },
    };
    spalten += personalspalten(personalnummer, u"g.PNachname"_s, u"g.PVorname"_s, u"g.PFarbe"_s);
    try {
        namespace stand = kalvero::schema::geburtstagskalenderstand;
        db.transaction([&] {
            // Nothing the appointments are made from changed since they were last built: the
            // rewrite would read the whole register to write nothing.
            const QVariant gezaehlt = stand::stand(db);
            if (!gezaehlt.isNull() && stand::gebautBei(db, alleAlter) == gezaehlt)
                return;
            ohneMaschinencode(db);
            termineAbgleichen(db, terminartGeburtstagstermin,
                mitPersonal(u"Geburtsdaten AS g"_s, personalnummer), u"g.GEBGUID"_s, bedingung, spalten);
            if (!gezaehlt.isNull())
                stand::gebautVermerken(db, alleAlter, gezaehlt);
        });
        return true;
    } catch (const DbError &) {
        return false;
    }
}

bool LeistungenInTerminkalender(Connection &db)
{
    // A service's appointment belongs to no staff member.
    const QString personalnummer = u"0"_s;
    QList<Terminspalte> spalten {
        { u"UID"_s, u"l.LEISTGUID"_s },
        { u"TerminArt"_s, QString::number(terminartLeistung) },
        { u"Referenz"_s, u"l.Referenz"_s },
        { u"Kundennummer"_s, u"l.Kundennummer"_s },
        { u"Nachname"_s, u"l.Nachname"_s },
        // The appointment's column is shorter than the service's.
        { u"Vorname"_s, u"substr(l.Vorname, 1, 40)"_s },
        { u"Beginn"_s,
            db.pick(u"(date(l.Wiedervorlagedatum) || ' 08:00:00')"_s,
                u"(date_trunc('day', l.Wiedervorlagedatum) + interval '8 hours')"_s) },
        { u"Ende"_s,
            db.pick(u"(date(l.Wiedervorlagedatum) || ' 08:05:00')"_s,
                u"(date_trunc('day', l.Wiedervorlagedatum) + interval '8 hours 5 minutes')"_s) },
        { u"Geburtstag"_s, u"TRUE"_s },
        { u"Shape"_s, u"0"_s },
        { u"Color"_s, QString::number(farbeLeistung) },
        { u"Betreff"_s,
            u"substr('AK-WV: ' || %1 || ', ' || %2 || ' ' || %3, 1, 255)"_s.arg(
                kalenderTextteil(u"l.Nachname"_s), kalenderTextteil(u"l.Vorname"_s),
                kalenderTextteil(u"l.Kundennummer"_s)) },
        { u"TerminNotiz"_s, u"l.Leistungsart"_s },
    };
    spalten += personalspalten(personalnummer, u"NULL"_s, u"NULL"_s, u"NULL"_s);
    try {
        db.transaction([&] {
            ohneMaschinencode(db);
            db.exec(u"DELETE FROM leistungen WHERE Referenz IS NULL"_s);
            db.exec(
                u"UPDATE leistungen SET Nachname = s.Nachname, Vorname = s.Vorname, Kundennummer = "
                u"s.Kundennummer"
                " FROM stamm AS s WHERE leistungen.Referenz = s.Referenz"
                " AND (leistungen.Nachname IS DISTINCT FROM s.Nachname OR leistungen.Vorname IS DISTINCT FROM"
                " s.Vorname OR leistungen.Kundennummer IS DISTINCT FROM s.Kundennummer)"_s);
            // The appointment is keyed by the service's GUID: a service without one gets it now.
            leistungenOhneGuidVersehen(db);
            termineAbgleichen(db, terminartLeistung, mitPersonal(u"leistungen AS l"_s, personalnummer),
                u"l.LEISTGUID"_s, u"l.Wiedervorlagedatum IS NOT NULL"_s, spalten);
        });
        return true;
    } catch (const DbError &) {
        return false;
    }
}
