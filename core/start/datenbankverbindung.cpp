#include "core/start/datenbankverbindung.h"

#include "core/common/gf.h"
#include "core/common/messagesink.h"
#include "core/common/programmwerte.h"
#include "core/datamodule/dm2.h"
#include "core/records/geburtstag.h"
#include "core/records/kontaktregeln.h"
#include "core/start/dateifehler.h"
#include "core/start/datensicherung.h"
#include "core/start/seams.h"
#include "dbadmin/auswertungsstatistik.h"
#include "dbadmin/depotbewertungsstand.h"
#include "dbadmin/emailadressindex.h"
#include "dbadmin/geburtstagskalenderstand.h"
#include "dbadmin/klartextbereinigung.h"
#include "dbadmin/kontaktsuchindex.h"
#include "dbadmin/kontaktzeilenzaehler.h"
#include "platform/app/clock.h"
#include "platform/crypto/protector.h"
#include "platform/db/errors.h"
#include "platform/db/sqlitefile.h"
#include "platform/zip/ziparchive.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QRegularExpression>
#include <chrono>
#include <future>
#include <mutex>

using kalvero::Clock;
using kalvero::db::Connection;
using kalvero::db::DbError;
namespace zaehler = kalvero::schema::kontaktzeilenzaehler;

namespace {

void ordnerAnlegen(const QString &pfad)
{
    // Not recursive on purpose: below a file store that does not exist yet
    // nothing is created; the folders appear at the next connect.
    QDir().mkdir(pfad);
}

Verbindungsziel leseZiel(kalvero::db::Dataset &localsysdat)
{
    Verbindungsziel ziel;
    ziel.netzwerk = localsysdat.field(QStringLiteral("Netzwerk")).asBool();
    ziel.postgres = localsysdat.field(QStringLiteral("Internetverbindung")).asBool();
    ziel.datenbankpfad = localsysdat.field(QStringLiteral("Datenbankpfad")).asString();
    ziel.dateiAblagePfad = localsysdat.field(QStringLiteral("DateiAblagePfad")).asString();
    teileServerAdresse(localsysdat.field(QStringLiteral("IPAdresse")).asString(), ziel.server, ziel.port);
    ziel.datenbank = localsysdat.field(QStringLiteral("SQLDatenbankname")).asString();
    ziel.benutzer = localsysdat.field(QStringLiteral("Benutzername")).asString();
    const QString gespeichert = localsysdat.field(QStringLiteral("FTPPasswort")).asString();
    ziel.passwort = kalvero::Protector::instance().unprotect(gespeichert);
    if (!gespeichert.isEmpty() && !kalvero::Protector::isProtected(gespeichert)) {
        // A password from an older settings file is written back protected.
        localsysdat.edit();
        localsysdat.field(QStringLiteral("FTPPasswort"))
            .setValue(kalvero::Protector::instance().protect(ziel.passwort));
        localsysdat.post();
    }
    return ziel;
}

// A file of 0 bytes would be filled as a new database without a word; when
// backups show that a database with data lived here, that is a loss the user
// must see before anything is written over it.
void leereDatenbankPruefen(const QString &datei, const QString &programmpfad)
{
    const QFileInfo info(datei);
    if (!info.exists() || info.size() > 0)
        return;
    const QString sicherung = neuesteSicherung(programmpfad);
    if (sicherung.isEmpty())
        return;
    throw DbError(
        QStringLiteral("Die Datenbank %1 ist leer (0 Byte); ihre Daten fehlen. Es wurde nichts "
                       "verändert. Die neueste Sicherungskopie ist %2 vom %3; bitte spielen Sie sie "
                       "zurück.")
            .arg(datei, sicherung,
                QLocale(QLocale::German)
                    .toString(QFileInfo(sicherung).lastModified(), QStringLiteral("dd.MM.yyyy HH:mm")))
        + QStringLiteral("\n\n") + zurueckspielenText(datei));
}

// A change log left beside a file that was put back by hand would be applied to it and ruin
// it: it is moved aside, and the user told where it went.
void fremdesProtokollBeiseite(const QString &datei)
{
    const QStringList beiseite
        = kalvero::db::setAsideStaleLog(datei, Clock::now().toString(QStringLiteral("yyyyMMddHHmmss")));
    if (beiseite.isEmpty())
        return;
    const QString text = QStringLiteral(
        "Neben der Datenbank %1 lag ein Änderungsprotokoll, das nicht zu ihr gehört: die "
        "Datei wurde ersetzt, etwa durch eine zurückgespielte Sicherungskopie. Das Protokoll "
        "wurde nicht übernommen und liegt jetzt unter %2.")
                             .arg(datei, beiseite.join(QStringLiteral(", ")));
    if (GF)
        GF->writelogentry(text);
    meldungen().warning(text);
}

std::shared_ptr<Connection> verbindeSqlite(const Programmwerte &werte)
{
    const QString datei = werte.datenpfad + QStringLiteral("persdat.db");
    if (!QFileInfo::exists(datei)) {
        // A single workstation starts with a new database in its own folder;
        // in a network installation a missing file means the share is not
        // there, and a new empty database would hide the real one.
        if (werte.netzwerkbetrieb)
            throw DbError(
                QStringLiteral("Die Datenbank %1 wurde nicht gefunden. Bitte prüfen Sie, ob das "
                               "Netzlaufwerk verbunden ist und die Verbindungseinstellungen stimmen.")
                    .arg(datei));
        if (!QDir().mkpath(werte.datenpfad))
            throw DbError(
                QStringLiteral("Der Datenordner %1 kann nicht angelegt werden.").arg(werte.datenpfad));
    }
    leereDatenbankPruefen(datei, werte.programmpfad);
    fremdesProtokollBeiseite(datei);
    std::shared_ptr<Connection> verbindung;
    try {
        verbindung = Connection::openSqlite(datei, QStringLiteral("ADOConnection1"));
        verbindung->scalar(QStringLiteral("SELECT count(*) FROM sqlite_master"));
    } catch (const DbError &fehler) {
        if (fehler.cause() != kalvero::db::DbCause::Other)
            throw mitDateiursache(datei, fehler);
        // The engine's own cause, not a guess: a file the engine cannot read as a database
        // comes with cause Damaged above.
        throw DbError(QStringLiteral("Die Datenbank %1 kann nicht geöffnet werden.\n\n%2")
                          .arg(datei, fehler.engineText().isEmpty() ? fehler.message() : fehler.engineText()),
            fehler.statement(), fehler.engineText());
    }
    return verbindung;
}

std::shared_ptr<Connection> verbindePostgres(
    const Programmwerte &werte, const QString &name = QStringLiteral("ADOConnection1"))
{
    kalvero::db::PostgresParams parameter;
    parameter.host = werte.sqlserver;
    parameter.port = werte.sqlport;
    parameter.database = werte.sqldatenbank;
    parameter.user = werte.sqlbenutzer;
    parameter.password = werte.sqlpasswort;
    try {
        return Connection::openPostgres(parameter, name);
    } catch (const DbError &fehler) {
        throw DbError(QStringLiteral("Die Verbindung zur PostgreSQL-Datenbank \"%1\" auf %2 (Port %3) als "
                                     "Benutzer \"%4\" ist fehlgeschlagen.\n\n%5")
                          .arg(werte.sqldatenbank, werte.sqlserver)
                          .arg(werte.sqlport)
                          .arg(werte.sqlbenutzer, fehler.engineText()),
            QString(), fehler.engineText());
    }
}

// The search indexes are checked, and on an older database built, on a connection of their
// own in a worker thread: at a million contacts a build takes many seconds, during which the
// window handles its events and the bar moves between von and bis. Each step of a build is
// one transaction (PostgreSQL: under the build lock), so a start killed meanwhile leaves no
// half of it, and the next start builds it.
void suchindexImHintergrund(const Programmwerte &werte, VerbindungsAnzeige &anzeige, int von, int bis)
{
    struct Stand
    {
        std::mutex sperre;
        QString status;
        QStringList protokoll;
    };
    auto stand = std::make_shared<Stand>();
    std::future<void> aufbau = std::async(std::launch::async, [&werte, stand] {
        const QString name = QStringLiteral("Suchindexaufbau");
        const auto eigene = werte.sqldb ? verbindePostgres(werte, name)
                                        : Connection::openSqlite(werte.datenpfad + QStringLiteral("persdat.db"), name);
        kalvero::schema::kontaktsuchindex::sicherstellen(
            *eigene,
            [stand](const QString &text) {
                const std::lock_guard<std::mutex> halten(stand->sperre);
                stand->protokoll << text;
            },
            [stand](const QString &text) {
                const std::lock_guard<std::mutex> halten(stand->sperre);
                stand->status = text;
            });
    });
    QString gezeigt;
    const auto statusZeigen = [&] {
        QString text;
        {
            const std::lock_guard<std::mutex> halten(stand->sperre);
            text = stand->status;
        }
        if (text != gezeigt) {
            anzeige.status(text);
            gezeigt = text;
        }
    };
    for (int takt = 0; aufbau.wait_for(std::chrono::milliseconds(50)) != std::future_status::ready; ++takt) {
        statusZeigen();
        anzeige.fortschritt(von + takt % (bis - von + 1));
        anzeige.nachrichtenVerarbeiten();
    }
    statusZeigen();
    aufbau.get();
    for (const QString &zeile : std::as_const(stand->protokoll)) {
        if (GF)
            GF->writelogentry(zeile);
    }
}

void wertpapierdateienPruefen(const Programmwerte &werte)
{
    const QString common = werte.programmpfad + QStringLiteral("common/");
    // Without a reachable product host there is nothing the user could do about it.
    if (!QFileInfo::exists(common + QStringLiteral("wkn.db")) && seams().herunterladen
        && seams().internetVerfuegbar && seams().internetVerfuegbar()) {
        meldungen().information(QStringLiteral(
            "Die Wertpapierdatenbank ist nicht vorhanden, bitte Internetverbindung öffnen, dann wird Kalvero "
            "versuchen, das Problem automatisch zu beheben."));
        const QString zip = werte.programmpfad + QStringLiteral("wkn.zip");
        if (seams().herunterladen(QStringLiteral("/Downloads/DL_Secure/Secure/wkn.zip"), zip)
            && QFileInfo::exists(zip))
            kalvero::unzipTo(zip, common);
    }
}

void kleineWertpapierdateiLaden(const Programmwerte &werte)
{
    if (!seams().internetVerfuegbar || !seams().internetVerfuegbar() || !seams().wknminiNeuer
        || !seams().herunterladen || !seams().wknminiNeuer())
        return;
    const QString zip = werte.programmpfad + QStringLiteral("wknmini.zip");
    seams().herunterladen(QStringLiteral("/Downloads/DL_Secure/Secure/wknmini.zip"), zip);
    if (QFileInfo::exists(zip))
        kalvero::unzipTo(zip, werte.programmpfad + QStringLiteral("common/"));
}

bool schemaAktuell(TDM2 &dm, const QDateTime &erwartet)
{
    try {
        dm.queryDBVersion->open();
        const bool gleich = !dm.queryDBVersion->isEmpty()
            && dm.queryDBVersion->field(QStringLiteral("DVersion")).asDateTime() == erwartet;
        dm.queryDBVersion->close();
        return gleich;
    } catch (const std::exception &) {
        dm.queryDBVersion->close();
        return false;
    }
}

void bankleitzahlenVerbinden(TDM2 &dm, const Programmwerte &werte)
{
    dm.setzeBankleitzahlenVerbindung(nullptr);
    const QString datei = werte.programmpfad + QStringLiteral("Bankleitzahlen.db");
    if (!QFileInfo::exists(datei))
        return;
    try {
        dm.setzeBankleitzahlenVerbindung(Connection::openSqlite(datei, QStringLiteral("connBLZ")));
    } catch (const DbError &) {
        // The bank codes are optional for the connect.
    }
}

// The upkeep and its date are one transaction, the date written last: an upkeep that fails
// leaves the data as they were and runs again at the next connect.
void taeglichePflege(TDM2 &dm, Connection &db)
{
    if (!seams().datenpflege)
        return;
    auto &version = *dm.queryDBVersion;
    version.open();
    const bool vorhanden = !version.isEmpty();
    const QDateTime zuletzt = vorhanden ? version.field(QStringLiteral("DPflege")).asDateTime() : QDateTime();
    version.close();
    const QDateTime jetzt = Clock::now();
    if (!vorhanden || (zuletzt.isValid() && zuletzt.secsTo(jetzt) <= 24 * 60 * 60))
        return;
    db.transaction([&] {
        seams().datenpflege();
        db.exec(
            QStringLiteral("UPDATE DBVERSION SET DPflege = :jetzt"), { { QStringLiteral("jetzt"), jetzt } });
    });
}

// The fix-ups that every connect runs on the data; each statement on its own.
// Each correction touches only rows it changes, so a connect on a tidy database writes nothing.
void korrekturliste(Connection &db)
{
    db.exec(QStringLiteral("UPDATE PRODUKT SET Berechnungsformel = 0 WHERE Berechnungsformel IS NULL"));
    db.exec(QStringLiteral(
        "UPDATE PRODUKT SET Berechnungsformel = 5000 WHERE Produktgruppe = 2 AND Berechnungsformel < 5000"));
    db.exec(QStringLiteral(
        "UPDATE PRODUKT SET Berechnungsformel = 5000 WHERE Produktgruppe = 3 AND Berechnungsformel < 5000"));
    db.exec(QStringLiteral("UPDATE abschl SET PGText = p.PGText, Produktgruppe = p.Produktgruppe,"
                           " Berechnungsformel = p.Berechnungsformel, FocusStatistik = p.FocusStatistik"
                           " FROM PRODUKT AS p WHERE abschl.Produktschluessel = p.Produktschluessel"
                           " AND (abschl.PGText IS DISTINCT FROM p.PGText"
                           " OR abschl.Produktgruppe IS DISTINCT FROM p.Produktgruppe"
                           " OR abschl.Berechnungsformel IS DISTINCT FROM p.Berechnungsformel"
                           " OR abschl.FocusStatistik IS DISTINCT FROM p.FocusStatistik)"));
    db.exec(QStringLiteral("UPDATE abschl SET ProvEuro = 1 WHERE ProvEuro = 0"));
    db.exec(QStringLiteral("UPDATE abschl SET Produktschluessel = '0' WHERE Produktschluessel IS NULL"));
    db.exec(QStringLiteral("UPDATE abschl SET ProvEuro = 1 WHERE ProvEuro IS NULL"));
    db.exec(QStringLiteral("UPDATE abschl SET UmsatzEuro = 0 WHERE UmsatzEuro IS NULL"));
    db.exec(
        db.pick(QStringLiteral("UPDATE abschl SET Verbuchungsdatum = date(Verbuchungsdatum) || ' 00:00:00'"
                               " WHERE Verbuchungsdatum <> date(Verbuchungsdatum) || ' 00:00:00'"),
            QStringLiteral("UPDATE abschl SET Verbuchungsdatum = date_trunc('day', Verbuchungsdatum)"
                           " WHERE Verbuchungsdatum <> date_trunc('day', Verbuchungsdatum)")));
    db.exec(QStringLiteral("UPDATE depot SET Kaufkurs = 1 WHERE Kaufkurs < 0.01"));
    db.exec(QStringLiteral("UPDATE depot SET Anzahl = 1 WHERE Anzahl < 0.01"));
    db.exec(db.pick(QStringLiteral("UPDATE wvterm SET WVDatum = date(WVDatum) || ' 00:00:00'"
                                   " WHERE WVDatum <> date(WVDatum) || ' 00:00:00'"),
        QStringLiteral("UPDATE wvterm SET WVDatum = date_trunc('day', WVDatum)"
                       " WHERE WVDatum <> date_trunc('day', WVDatum)")));
    db.exec(db.pick(
        QStringLiteral("UPDATE leistungen SET Wiedervorlagedatum = date(Wiedervorlagedatum) || ' 00:00:00'"
                       " WHERE Wiedervorlagedatum <> date(Wiedervorlagedatum) || ' 00:00:00'"),
        QStringLiteral("UPDATE leistungen SET Wiedervorlagedatum = date_trunc('day', Wiedervorlagedatum)"
                       " WHERE Wiedervorlagedatum <> date_trunc('day', Wiedervorlagedatum)")));
}

void rechnungenSperren(Connection &db)
{
    db.exec(QStringLiteral("UPDATE Rechnung SET gesperrt = TRUE WHERE (gesperrt = FALSE OR gesperrt IS NULL)"
                           " AND Datum < :PSperrdatum"),
        { { QStringLiteral("PSperrdatum"), QDateTime(sperrdatumRechnungen(Clock::today()), QTime(0, 0)) } });
}

// Appends a row with one text value when no row holds it (compared as the
// rule says: ignoring case, or exactly).
void zeileSicherstellen(
    kalvero::db::Dataset &dataset, const QString &feld, const QString &wert, bool ohneGrossKlein)
{
    const Qt::CaseSensitivity vergleich = ohneGrossKlein ? Qt::CaseInsensitive : Qt::CaseSensitive;
    for (dataset.first(); !dataset.eof(); dataset.next()) {
        if (dataset.field(feld).asString().compare(wert, vergleich) == 0)
            return;
    }
    dataset.append();
    dataset.field(feld).setValue(wert);
    dataset.post();
}

struct Produktgruppe
{
    int nummer;
    const char *text;
};

void produktgruppenSicherstellen(Connection &db)
{
    db.exec(QStringLiteral("UPDATE PGruppen SET Produktgruppe = 1, PGText = 'Vorsorge' WHERE %1 = %2")
                .arg(db.fold(QStringLiteral("PGText")), db.fold(QStringLiteral("'Vorgsorge'"))));
    static const Produktgruppe gruppen[] = {
        { 1, "Vorsorge" },
        { 2, "Wertpapiere/OBB" },
        { 3, "Wertpapiere Mandat" },
        { 4, "Bausparen" },
        { 5, "Baufi" },
        { 6, "Kredite / PK" },
        { 7, "Einlagen" },
        { 8, "Aktive Konten" },
        { 9, "Karten" },
        { 10, "Sachversicherung" },
        { 11, "Krankenversicherung" },
        { 12, "Sonstige" },
    };
    for (const Produktgruppe &gruppe : gruppen) {
        const QVariantMap parameter { { QStringLiteral("nr"), gruppe.nummer },
            { QStringLiteral("text"), QString::fromUtf8(gruppe.text) } };
        db.exec(QStringLiteral("INSERT INTO PGruppen (Produktgruppe, PGText) SELECT :nr, :text"
                               " WHERE NOT EXISTS (SELECT 1 FROM PGruppen WHERE Produktgruppe = :nr)"),
            parameter);
    }
}

// Completed years of life on both engines: a person whose birthday is still
// ahead this year is not counted a year older. Only rows whose age changes are written, so
// that a start on an unchanged day writes nothing and the file does not grow.
void alterSetzen(Connection &db)
{
    const QVariantMap heute { { QStringLiteral("heute"), QDateTime(Clock::today(), QTime(0, 0)) } };
    const QString alter = db.quoteIdentifier(QStringLiteral("Alter"));
    const QString sqliteAlter = QStringLiteral(
        "(CAST(strftime('%Y', :heute) AS INTEGER) - CAST(strftime('%Y', Geburtsdatum) AS INTEGER)"
        " - (CASE WHEN strftime('%m-%d', :heute) < strftime('%m-%d', Geburtsdatum) THEN 1 ELSE 0 END))");
    const QString postgresAlter
        = QStringLiteral("date_part('year', age(CAST(:heute AS timestamp), Geburtsdatum))");
    db.exec(db.pick(QStringLiteral("UPDATE stamm SET %1 = %2 WHERE Geburtsdatum IS NOT NULL"
                                   " AND date(Geburtsdatum) IS NOT NULL AND %1 IS NOT %2")
                        .arg(alter, sqliteAlter),
                QStringLiteral("UPDATE stamm SET %1 = %2 WHERE Geburtsdatum IS NOT NULL"
                               " AND %1 IS DISTINCT FROM %2")
                    .arg(alter, postgresAlter)),
        heute);
}

// Ages and next birthdays change only with the date (a changed birth date sets them on save),
// and triggers keep the e-mail address index between two days: all run once a day.
bool taeglicherAbgleichFaellig(Connection &db, const QDate &heute)
{
    const QVariant zuletzt
        = db.scalar(QStringLiteral("SELECT Wert FROM Schluesselzaehler WHERE Tabelle = :t"),
            { { QStringLiteral("t"), taeglicherAbgleichZaehler() } });
    return zuletzt.isNull() || qint64(zuletzt.toDouble()) != heute.toJulianDay();
}

void taeglichenAbgleichVermerken(Connection &db, const QDate &heute)
{
    db.exec(QStringLiteral("INSERT INTO Schluesselzaehler (Tabelle, Wert) VALUES (:t, :tag)"
                           " ON CONFLICT (Tabelle) DO UPDATE SET Wert = excluded.Wert"),
        { { QStringLiteral("t"), taeglicherAbgleichZaehler() },
            { QStringLiteral("tag"), double(heute.toJulianDay()) } });
}

} // namespace

QDateTime programmDatenbankversion()
{
    return QDateTime(QDate(2020, 8, 26), QTime(0, 0));
}

QString taeglicherAbgleichZaehler()
{
    return QStringLiteral("TaeglicherAbgleich");
}

QDate sperrdatumRechnungen(const QDate &heute)
{
    return QDate(heute.year(), heute.month(), 1).addMonths(-1);
}

void teileServerAdresse(const QString &adresse, QString &host, int &port)
{
    host = adresse.trimmed();
    port = 5432;
    const qsizetype trenner = host.lastIndexOf(QRegularExpression(QStringLiteral("[:,]")));
    if (trenner <= 0)
        return;
    bool ok = false;
    const int gelesen = host.mid(trenner + 1).trimmed().toInt(&ok);
    if (ok && gelesen > 0 && gelesen < 65536) {
        port = gelesen;
        host = host.left(trenner).trimmed();
    }
}

QString ordnerVon(const QString &pfad)
{
    const qsizetype letzter = pfad.lastIndexOf(QLatin1Char('/'));
    return letzter < 0 ? QString() : pfad.left(letzter + 1);
}

void uebernehmeZiel(const Verbindungsziel &ziel, Programmwerte &werte)
{
    werte.netzwerkbetrieb = ziel.netzwerk;
    werte.sqldb = ziel.netzwerk && ziel.postgres;
    werte.sqlserver = ziel.server;
    werte.sqlport = ziel.port;
    werte.sqldatenbank = ziel.datenbank;
    werte.sqlbenutzer = ziel.benutzer;
    werte.sqlpasswort = ziel.passwort;
    if (ziel.netzwerk) {
        werte.datenpfad = ordnerVon(ziel.datenbankpfad);
        werte.ablagepfad = ordnerVon(ziel.dateiAblagePfad);
    } else {
        werte.datenpfad = werte.programmpfad + QStringLiteral("daten/");
        werte.ablagepfad = werte.datenpfad;
    }
    werte.verbindungsstring = werte.sqldb ? QStringLiteral("host=%1 port=%2 dbname=%3 user=%4")
                                                .arg(werte.sqlserver)
                                                .arg(werte.sqlport)
                                                .arg(werte.sqldatenbank, werte.sqlbenutzer)
                                          : werte.datenpfad + QStringLiteral("persdat.db");
    werte.ablagedbpfad = werte.ablagepfad + QStringLiteral("AblageDB/");
    werte.zentraleberichtepfad = werte.ablagepfad + QStringLiteral("ZentraleBerichte/");
    werte.archivpfad = werte.ablagepfad + QStringLiteral("archive/");
}

namespace {

void verbindungsablauf(TDM2 &dm, Programmwerte &werte, VerbindungsAnzeige &anzeige)
{
    anzeige.fortschritt(2);
    QFile::remove(werte.programmpfad + QStringLiteral("common/grunddat.db"));
    QFile::remove(werte.programmpfad + QStringLiteral("grunddat.db"));

    anzeige.status(QStringLiteral("Persdat wird geöffnet"));
    werte.netzwerkbetrieb = false;
    dm.trenneHauptverbindung();

    if (!dm.tablelocalsysdat->active())
        dm.tablelocalsysdat->open();
    dm.tablelocalsysdat->first();
    uebernehmeZiel(leseZiel(*dm.tablelocalsysdat), werte);

    ordnerAnlegen(werte.ablagedbpfad);
    ordnerAnlegen(werte.zentraleberichtepfad);

    auto verbindung = werte.sqldb ? verbindePostgres(werte) : verbindeSqlite(werte);
    if (seams().leereDatenbankEinrichten && verbindung->tables().isEmpty())
        seams().leereDatenbankEinrichten(*verbindung);
    dm.setzeHauptverbindung(verbindung);
    anzeige.fortschritt(10);

    anzeige.status(QStringLiteral("Persdat ist verbunden"));
    anzeige.sanduhr(true);
    QDir().mkpath(werte.ablagepfad);
    QDir().mkpath(werte.archivpfad);

    wertpapierdateienPruefen(werte);
    dm.ADOConnWKNMINI.reset();
    kleineWertpapierdateiLaden(werte);
    anzeige.fortschritt(20);

    werte.datenbankversion = programmDatenbankversion();
    anzeige.status(QStringLiteral("Prüfung Datenbankversion"));
    if (!schemaAktuell(dm, werte.datenbankversion) && seams().schemaUpgrade) {
        // The upgrade alters tables: it runs on a new connection, with every dataset of the data
        // module on the main database closed and nothing of the connect left open on it.
        dm.trenneHauptverbindung();
        verbindung.reset();
        verbindung = werte.sqldb ? verbindePostgres(werte) : verbindeSqlite(werte);
        dm.setzeHauptverbindung(verbindung);
        seams().schemaUpgrade();
        anzeige.status(QStringLiteral("Datenbankerweiterung abgeschlossen"));
    }
    Connection &db = *verbindung;
    // Databases made before the contact key counter get it here, so the layout check finds it.
    schluesselzaehlerSicherstellen(db);
    // A database already at this version when plain-text columns began to be cleaned gets it once.
    if (!db.tryStep([&] { kalvero::schema::klartextbereinigung::nachholen(db); }) && GF)
        GF->writelogentry(
            QStringLiteral("Formatierter Text in Klartextspalten konnte nicht bereinigt werden; "
                           "das wird beim nächsten Verbinden wiederholt."));
    suchindexImHintergrund(werte, anzeige, 20, 29);
    if (seams().layoutPruefen)
        seams().layoutPruefen(db);
    if (!db.tryStep([&] { kalvero::schema::emailadressindex::sicherstellen(db); }) && GF)
        GF->writelogentry(QStringLiteral("Die Trigger des E-Mail-Adressindex konnten nicht angelegt werden; "
                                         "er wird nur einmal täglich abgeglichen."));
    if (!db.tryStep([&] { kalvero::schema::geburtstagskalenderstand::sicherstellen(db); }) && GF)
        GF->writelogentry(
            QStringLiteral("Die Trigger des Geburtstagskalenders konnten nicht angelegt werden; "
                           "er wird bei jedem Verbinden ganz abgeglichen."));
    if (!db.tryStep([&] { kalvero::schema::depotbewertungsstand::sicherstellen(db); }) && GF)
        GF->writelogentry(QStringLiteral("Die Trigger der Depotbewertung konnten nicht angelegt werden; "
                                         "die Depotwerte werden bei jedem Verbinden ganz berechnet."));
    if (!db.tryStep([&] { zaehler::sicherstellen(db, zaehler::depotauswertung); }) && GF)
        GF->writelogentry(QStringLiteral("Die Trigger des Depotzählers konnten nicht angelegt werden; "
                                         "die Depotauswertung zählt ihre Positionen selbst."));
    if (!db.tryStep([&] { zaehler::sicherstellen(db, zaehler::abschlussanalyse); }) && GF)
        GF->writelogentry(QStringLiteral("Die Trigger des Abschlusszählers konnten nicht angelegt werden; "
                                         "die Analyse aller Abschlüsse zählt ihre Zeilen selbst."));
    if (!db.tryStep([&] { kalvero::schema::auswertungsstatistik::sicherstellen(db); }) && GF)
        GF->writelogentry(QStringLiteral("Die Statistik der Vertragsauswertungen konnte nicht angelegt werden; "
                                         "die Auswertungen rechnen langsamer."));

    bankleitzahlenVerbinden(dm, werte);
    wennVorhanden(seams().kurseeinlesen);
    taeglichePflege(dm, db);
    anzeige.fortschritt(30);

    anzeige.status(QStringLiteral("Tabellen werden geladen"));
    for (auto *dataset : { dm.ADOUsers, dm.ADOUserAccess, dm.ADOPermissions, dm.ADOGroups, dm.ADOGroupAccess,
             dm.ADOGroupMembers, dm.tablesysdat })
        dataset->open();
    werte.kalenderdatum = Clock::today();

    korrekturliste(db);
    anzeige.fortschritt(40);

    dm.tableVorwahlen->open();
    dm.tablejahrdat->open();
    wennVorhanden(seams().jahresdatensetzen);
    // The salutations are the distinct values of every contact: the contact window opens them
    // when it fills its choice box, as it does the titles, instead of every start reading all contacts.
    for (auto *dataset : std::initializer_list<kalvero::db::Dataset *> {
             dm.tablelaender, dm.queryKontaktarten, dm.tablefilialen, dm.tableLeistungsart, dm.tableCaller })
        dataset->open();

    rechnungenSperren(db);

    dm.tableKDGroup->open();
    zeileSicherstellen(*dm.tableKDGroup, QStringLiteral("Kundengruppe"), QStringLiteral("Kalvero"), true);

    for (auto *dataset : std::initializer_list<kalvero::db::Dataset *> { dm.tableInstitut,
             dm.tableAbsenderinfo, dm.tableEmailtexte, dm.tableMitarbeiter, dm.tableKonten, dm.tablebetreuer,
             dm.queryDBExpertenStatus, dm.queryDBKarriereStatus, dm.tablekontaktvon, dm.tablevorlage,
             dm.tablezahlungsbedingungen, dm.tablemahnungstexte, dm.tablemengenarten })
        dataset->open();
    zeileSicherstellen(*dm.tablemengenarten, QStringLiteral("ArtderMenge"), QStringLiteral("Stunden"), false);

    for (auto *dataset :
        std::initializer_list<kalvero::db::Dataset *> { dm.tableEmail, dm.tableEmailE, dm.tablekundenklasse })
        dataset->open();
    produktgruppenSicherstellen(db);
    dm.tablePgroup->open();
    anzeige.fortschritt(50);

    // These steps read every contact: they run at the first connect of a day.
    const QDate heute = Clock::today();
    const bool taeglich = taeglicherAbgleichFaellig(db, heute);
    bool abgeglichen = taeglich;
    anzeige.status(taeglich ? QStringLiteral("Geburtsdaten werden berechnet (einmal täglich)")
                            : QStringLiteral("Geburtsdaten werden berechnet"));
    if (taeglich) {
        try {
            alterSetzen(db);
        } catch (const DbError &) {
            abgeglichen = false;
            anzeige.sanduhr(false);
            meldungen().warning(
                QStringLiteral("Beim Setzen Alter Kunden ist ein Verarbeitungsproblem aufgetreten, "
                               "bitte prüfen Sie die erfassten Geburtsdaten"));
        }
    }
    // The next birthdays and ages of the birthday register move only with the date (saving a
    // contact writes its rows as of that day): they too are brought forward once a day.
    if (taeglich)
        abgeglichen = db.tryStep([&] { naechsteGeburtstage(db, heute); }) && abgeglichen;
    // Once a day the birthday appointments are compared with the register row by row, which
    // also restores generated appointments changed by hand.
    if (taeglich)
        abgeglichen
            = db.tryStep([&] { kalvero::schema::geburtstagskalenderstand::neuBauen(db); }) && abgeglichen;

    wennVorhanden(seams().kalkdepotwerte2);
    anzeige.status(QStringLiteral("Depotwerte werden berechnet"));
    wennVorhanden(seams().kalkdepotwerte);
    anzeige.fortschritt(65);

    if (taeglich) {
        anzeige.status(QStringLiteral("Emailadressen werden berechnet (einmal täglich)"));
        abgeglichen = db.tryStep([&] { kalvero::schema::emailadressindex::abgleichen(db); }) && abgeglichen;
        // A failed step runs again at the next connect.
        if (abgeglichen)
            db.tryStep([&] { taeglichenAbgleichVermerken(db, heute); });
    }

    dm.queryFormeln->open();
    wennVorhanden(seams().geburtstageInTerminkalender);
    wennVorhanden(seams().leistungenInTerminkalender);
    anzeige.fortschritt(80);

    anzeige.sanduhr(false);
    anzeige.fortschrittVerbergen();
    anzeige.nachrichtenVerarbeiten();
}

} // namespace

void Datenbankverbinden(TDM2 &dm, Programmwerte &werte, VerbindungsAnzeige &anzeige)
{
    try {
        verbindungsablauf(dm, werte, anzeige);
    } catch (const DbError &fehler) {
        // "database disk image is malformed" behind a generic statement error tells the user nothing.
        if (werte.sqldb)
            throw;
        throw mitDateiursache(werte.datenpfad + QStringLiteral("persdat.db"), fehler);
    }
}

void Datenbanktrennen(TDM2 &dm, VerbindungsAnzeige &anzeige)
{
    dm.tablestamm->close();
    anzeige.nachrichtenVerarbeiten();
    dm.trenneHauptverbindung();
}
