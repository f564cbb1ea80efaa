/*
 * Brings the exchange rates and securities of the main database up to the state of an SQLite file
 * below the program folder. The version rows of both sides are read through the same query and
 * compared; only a later exchange-rate date starts the copy. The column lists serve the check of
 * the file, its SELECT and the insert alike, so their order ties each value to its column and
 * type. The file is checked in full before the main tables are emptied, and emptying, copying and
 * the new version row share one transaction.
 */
#include "core/upkeep/kurseeinlesen.h"

#include "core/upkeep/referenzdatei.h"
#include "core/upkeep/stapel.h"
#include "platform/db/connection.h"
#include "platform/db/errors.h"
#include "platform/db/values.h"

#include <QFileInfo>
#include <QSqlRecord>

using namespace Qt::StringLiterals;
using kalvero::db::ColumnType;
using kalvero::db::Connection;
using kalvero::db::DbError;

namespace {

// An existing row may still have empty dates, so its presence is kept apart from them: it decides
// between UPDATE and INSERT after the copy.
struct Versionsstand
{
    bool vorhanden = false;
    QDateTime wknDatum;
    QDateTime devisenDatum;
};

QDateTime alsZeitpunkt(const QVariant &wert)
{
    return kalvero::db::fromDb(wert, ColumnType::DateTime).toDateTime();
}

// Takes the first row only. An empty table leaves vorhanden false and both dates invalid, which
// lets the import go ahead when it is the main database's table and stops it when it is the
// file's.
Versionsstand versionLesen(QSqlQuery abfrage)
{
    Versionsstand stand;
    if (abfrage.next()) {
        stand.vorhanden = true;
        stand.wknDatum = alsZeitpunkt(abfrage.value(0));
        stand.devisenDatum = alsZeitpunkt(abfrage.value(1));
    }
    return stand;
}

// The order by ID makes the row read here the same one the import later updates through MIN(ID).
const QString versionAbfrage = u"SELECT WKNDatum, DevisenDatum FROM WKNVersion ORDER BY ID"_s;

// Copies every row of one table of the small file into the main database's table of that name.
qsizetype tabelleKopieren(
    Referenzdatei &quelle, Connection &db, const QString &tabelle, const QStringList &spalten)
{
    // The main table's types steer the conversion, because the file itself keeps dates as plain
    // text.
    const kalvero::db::TableInfo ziel = db.resolveTable(tabelle);
    QStringList namen;
    QList<ColumnType> typen;
    for (const QString &spalte : spalten) {
        namen.append(Referenzdatei::name(spalte));
        typen.append(ziel.column(spalte)->type);
    }
    Stapeleinfuegung stapel(db, tabelle, spalten);
    QSqlQuery zeilen
        = quelle.lesen(u"SELECT %1 FROM %2"_s.arg(namen.join(u", "_s), Referenzdatei::name(tabelle)));
    // next() returns false at the end and on a read error alike, so the end of the loop alone does
    // not prove that the whole table was read.
    while (zeilen.next()) {
        QVariantList werte;
        for (qsizetype i = 0; i < typen.size(); ++i)
            werte.append(kalvero::db::fromDb(zeilen.value(int(i)), typen.at(i)));
        stapel.anfuegen(werte);
    }
    quelle.lesenBeendet(zeilen);
    stapel.schreiben();
    return stapel.anzahl();
}

} // namespace

QString wertpapierMiniDatei(const QString &programmpfad)
{
    // The parts are joined without a separator, so programmpfad has to end with a slash.
    return programmpfad + u"common/wknmini.db"_s;
}

QStringList wertpapierSpalten()
{
    // A column added here must also exist in the CREATE TABLE of the small file and in the main
    // table. W-Bezeichnung has a hyphen and needs quoting in SQL.
    return { u"ISIN"_s, u"WKN"_s, u"W-Bezeichnung"_s, u"Datum"_s, u"Kurs"_s, u"Waehrung"_s,
        u"Ausgabeaufschlag"_s, u"Auflegung"_s, u"Risikoklasse"_s, u"Kursfaktor"_s, u"Branche"_s,
        u"erstellt"_s, u"Boerse"_s, u"LaufzeitEnde"_s, u"DWKN"_s, u"datenpool"_s };
}

QStringList devisenSpalten()
{
    return { u"DWKN"_s, u"Devise"_s, u"ISIN"_s, u"Datum"_s, u"Kurs"_s };
}

QStringList wertpapierVersionSpalten()
{
    return { u"ID"_s, u"WKNDatum"_s, u"DevisenDatum"_s };
}

void wertpapierMiniDateiAnlegen(Connection &datei)
{
    // A shipped file is one file: no write-ahead log beside it.
    datei.exec(u"PRAGMA journal_mode = DELETE"_s);
    datei.transaction([&] {
        datei.exec(u"CREATE TABLE WKNVersion (ID INTEGER PRIMARY KEY, WKNDatum TEXT, DevisenDatum TEXT)"_s);
        datei.exec(
            u"CREATE TABLE Devisen (DWKN TEXT PRIMARY KEY, Devise TEXT, ISIN TEXT, Datum TEXT, Kurs REAL)"_s);
        datei.exec(
            u"CREATE TABLE WKN (ISIN TEXT PRIMARY KEY, WKN TEXT, \"W-Bezeichnung\" TEXT, Datum TEXT, Kurs "
            u"REAL,"
            " Waehrung TEXT, Ausgabeaufschlag REAL, Auflegung TEXT, Risikoklasse REAL, Kursfaktor REAL,"
            " Branche TEXT, erstellt TEXT, Boerse TEXT, LaufzeitEnde TEXT, DWKN TEXT, datenpool INTEGER)"_s);
    });
}

Kursimport Kurseeinlesen(Connection &db, const QString &programmpfad, const Pflegeanzeige &anzeige)
{
    const QString datei = wertpapierMiniDatei(programmpfad);
    if (!QFileInfo::exists(datei)) {
        anzeige.melden(
            u"Die Wertpapierdatei %1 ist nicht vorhanden; die Kurse bleiben unverändert."_s.arg(datei));
        return Kursimport::KeineDatei;
    }
    // Read outside the try block: a DbError here reaches the caller, while one thrown further down
    // becomes Fehlerhaft.
    const Versionsstand alt = versionLesen(db.exec(versionAbfrage));
    try {
        Referenzdatei quelle(datei, db.name() + u"_wknmini"_s);
        quelle.tabellePruefen(u"WKNVersion"_s, wertpapierVersionSpalten());
        quelle.tabellePruefen(u"Devisen"_s, devisenSpalten());
        quelle.tabellePruefen(u"WKN"_s, wertpapierSpalten());
        const Versionsstand neu = versionLesen(quelle.lesen(versionAbfrage));
        // Only the exchange-rate date is required, as it alone decides on the import; WKNDatum is
        // carried over as it is.
        if (!neu.vorhanden || !neu.devisenDatum.isValid())
            throw quelle.fehler(u"Sie enthält kein Datum der Devisenkurse."_s);
        // Equal dates count as current: with 10:00 on both sides nothing is copied, with 10:01 in
        // the file everything is. Without a valid date in the main database, the file is taken
        // whatever its date.
        if (alt.devisenDatum.isValid() && neu.devisenDatum <= alt.devisenDatum)
            return Kursimport::Aktuell;

        db.transaction([&] {
            anzeige.statusZeigen(u"Wertpapierinformationen werden übertragen"_s);
            db.exec(u"DELETE FROM Devisen"_s);
            db.exec(u"DELETE FROM WKN"_s);
            tabelleKopieren(quelle, db, u"Devisen"_s, devisenSpalten());
            anzeige.statusZeigen(u"Devisen wurden übertragen"_s);
            tabelleKopieren(quelle, db, u"WKN"_s, wertpapierSpalten());
            // Last, so that an import that did not finish is tried again at the next connect.
            const QVariantMap datum { { u"wkn"_s, neu.wknDatum }, { u"devisen"_s, neu.devisenDatum } };
            // Asks for the row, not for its date: a row with ID 1 and empty dates passes the
            // comparison above, and an INSERT with ID 1 would then collide with it.
            if (alt.vorhanden)
                db.exec(u"UPDATE WKNVersion SET WKNDatum = :wkn, DevisenDatum = :devisen"
                        " WHERE ID = (SELECT MIN(ID) FROM WKNVersion)"_s,
                    datum);
            else
                db.exec(u"INSERT INTO WKNVersion (ID, WKNDatum, DevisenDatum) VALUES (1, :wkn, :devisen)"_s,
                    datum);
        });
        return Kursimport::Uebernommen;
    } catch (const Referenzdateifehler &fehler) {
        anzeige.melden(fehler.text() + u" Die bisherigen Kurse bleiben erhalten."_s);
        return Kursimport::Fehlerhaft;
    } catch (const DbError &fehler) {
        // A row of the file that the main database refuses (a second row of one ISIN, a text
        // too long); the transaction has put the old data back.
        anzeige.melden(
            u"Die Wertpapierdatei %1 kann nicht übernommen werden: %2 Die bisherigen Kurse bleiben "
            "erhalten."_s.arg(datei,
                fehler.engineText().isEmpty() ? QString::fromUtf8(fehler.what()) : fehler.engineText()));
        return Kursimport::Fehlerhaft;
    }
}
