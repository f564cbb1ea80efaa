/*
 * Keeps the appointments in TermineNeu in step with one chosen Google calendar, in both
 * directions, and sends single contacts of stamm to Google. Work on events passes
 * gewaehlterKalender before it talks to Google: that settles the sign-in and reads the chosen
 * calendar from GoogleSettings, and an empty id ends the work quietly. Imports fetch the events,
 * then termineSchreiben updates, inserts or deletes rows matched by GoogleID. For the push,
 * terminAusZeile reads a row, the calendar service sends it and the returned id is stored, which
 * marks the row as known. Direct calls and signal handlers share the two sign-in flags.
 */
#include "core/google/googleabgleich.h"

#include "core/common/programmwerte.h"
#include "core/common/tokenablage.h"
#include "platform/app/clock.h"
#include "platform/db/connection.h"
#include "platform/db/errors.h"
#include "platform/db/values.h"

#include <QHash>
#include <QSqlRecord>

using namespace Qt::StringLiterals;
using kalvero::db::ColumnType;
using kalvero::db::Connection;
using kalvero::db::fromDb;

namespace {

// Calendar and contacts have a scope, a token store and an access object of their own, so consent
// to one does not cover the other.
const QString kalenderscope = u"https://www.googleapis.com/auth/calendar"_s;
const QString kontaktscope = u"https://www.googleapis.com/auth/contacts"_s;
constexpr int tageZurueck = 60;
constexpr int tageVoraus = 1095;
// New local appointments are pushed only if they begin after local midnight this many days ago.
constexpr int pushTage = 30;
constexpr int feldlaenge = 100; // ID, Summary, Description, DisplayName of the stored lists

QDateTime tagesbeginn(const QDate &tag)
{
    // Midnight in local time. At UTC+2, toUTC() turns it into 22:00 of the day before, so callers
    // convert only after they have counted the days.
    return QDateTime(tag, QTime(0, 0));
}

// Sets googleimportaktiv for the time an import writes, also when it throws.
class Importmarke
{
public:
    Importmarke()
    {
        pw().googleimportaktiv = true;
    }
    ~Importmarke()
    {
        // Sets false and not the earlier value, so two marks must not overlap: the end of the
        // inner one would clear the flag for the outer.
        pw().googleimportaktiv = false;
    }
    // A copy would clear the flag at its own end while the first mark is still in force.
    Importmarke(const Importmarke &) = delete;
    Importmarke &operator=(const Importmarke &) = delete;
};

// Cuts by QChar count: a text of 120 keeps its first 100, a shorter one is unchanged.
QString gekuerzt(const QString &text)
{
    return text.left(feldlaenge);
}

} // namespace

QDateTime aenderungenSeit(const QDateTime &letzteAenderungUtc, const QDate &heute)
{
    // A last change 40 days old is used as it is; one 100 days old, or none, gives local midnight
    // 15 days ago. The limit itself, local midnight 90 days ago, still counts as recent.
    const QDateTime grenze = tagesbeginn(heute.addDays(-90));
    if (!letzteAenderungUtc.isValid() || letzteAenderungUtc < grenze.toUTC())
        return tagesbeginn(heute.addDays(-15)).toUTC();
    return letzteAenderungUtc.toUTC();
}

// The accesses are built before the services because m_kalender keeps a reference to the object
// behind m_kalenderzugang. The order of the members in the class decides this, not the order of
// this list, so it must stay as declared.
Googleabgleich::Googleabgleich(Verbindung verbindung, Tokenablage &kalendertokens, Tokenablage &kontakttokens,
    const Googleadressen &adressen, const Googleclient &client, QObject *parent)
    : QObject(parent)
    , m_verbindung(std::move(verbindung))
    , m_kalenderzugang(std::make_unique<Googlezugang>(kalendertokens, adressen.token, adressen.anmeldung,
          kalenderscope, adressen.kalender + u"/users/me/calendarList?maxResults=1"_s))
    , m_kontaktzugang(std::make_unique<Googlezugang>(kontakttokens, adressen.token, adressen.anmeldung,
          kontaktscope, adressen.kontakte + u"/contactGroups?pageSize=1"_s))
    , m_kalender(*m_kalenderzugang, adressen.kalender)
    , m_kontakte(*m_kontaktzugang, adressen.kontakte)
{
    m_kalenderzugang->setzeClient(client);
    m_kontaktzugang->setzeClient(client);
    connect(m_kalenderzugang.get(), &Googlezugang::verbunden, this, [this] {
        // Set before the list is fetched, so a failed refresh does not undo the sign-in.
        m_kalenderverbunden = true;
        try {
            GoogleFillCalendars();
            emit kalenderVerbunden();
        } catch (const std::exception &f) {
            // This handler runs from a signal, where no caller could catch the exception and Qt
            // does not support one passing through, so it leaves as fehler.
            emit fehler(QString::fromUtf8(f.what()));
        }
    });
    // Only the flag is set here; the contact groups are not fetched until GoogleFillContactGroups
    // is called.
    connect(m_kontaktzugang.get(), &Googlezugang::verbunden, this, [this] { m_kontakteverbunden = true; });
    connect(m_kalenderzugang.get(), &Googlezugang::abgelehnt, this, &Googleabgleich::fehler);
    connect(m_kontaktzugang.get(), &Googlezugang::abgelehnt, this, &Googleabgleich::fehler);
}

Googleabgleich::~Googleabgleich() = default;

// Asks the provider anew at each call, so a changed connection is picked up. The reference does
// not own the connection; the provider's side must keep it alive while it is used.
Connection &Googleabgleich::db()
{
    const std::shared_ptr<Connection> verbindung = m_verbindung ? m_verbindung() : nullptr;
    if (!verbindung)
        throw kalvero::db::DbError(u"Es besteht keine Verbindung zur Datenbank."_s);
    return *verbindung;
}

// Reads the row with the lowest GoogleAppKey if there are several. Without a row, vorhanden stays
// false and the other fields stay empty.
Googleabgleich::Einstellungen Googleabgleich::einstellungen()
{
    Einstellungen e;
    const auto zeile = db().firstRowPrepared(
        u"SELECT GoogleAppKey, GoogleCalendarID, GoogleLastUpdateUTC FROM GoogleSettings"
        " ORDER BY GoogleAppKey"_s);
    if (!zeile)
        return e;
    e.vorhanden = true;
    e.schluessel = zeile->value(0).toString();
    e.kalenderId = zeile->value(1).toString();
    e.letzteAenderungUtc = fromDb(zeile->value(2), ColumnType::DateTime).toDateTime();
    // The column holds UTC without a zone, and reading gives it the local one. The same date and
    // time are therefore relabelled, not converted: 10:00 stays 10:00 UTC, where toUTC() at UTC+2
    // would make it 08:00.
    if (e.letzteAenderungUtc.isValid())
        e.letzteAenderungUtc = QDateTime(e.letzteAenderungUtc.date(), e.letzteAenderungUtc.time(), Qt::UTC);
    return e;
}

// The flag is passed by reference so that both accesses share this routine. Once it is true,
// neither the check nor the sign-in runs again for this object.
bool Googleabgleich::verbinden(Googlezugang &zugang, bool &verbunden)
{
    if (verbunden)
        return true;
    if (zugang.pruefen()) {
        verbunden = true;
        return true;
    }
    // The consent is given later in the browser. The signal verbunden then sets the flag, so false
    // here means not yet, and the caller has to try again afterwards.
    zugang.anmeldungStarten();
    return false;
}

bool Googleabgleich::GoogleConnect()
{
    // The row comes before the sign-in because the chosen calendar is read from it and the
    // synchronisation stores its last change with an UPDATE, which needs an existing row.
    if (!einstellungen().vorhanden) {
        // A row that another workstation made at the same moment is as good as ours.
        try {
            db().exec(u"INSERT INTO GoogleSettings (GoogleAppKey, GoogleSync) VALUES (:key, :sync)"_s,
                { { u"key"_s, u"Kalvero"_s }, { u"sync"_s, db().toDb(true) } });
        } catch (const kalvero::db::DbError &) {
        }
    }
    if (!verbinden(*m_kalenderzugang, m_kalenderverbunden))
        return false;
    // Runs at every successful call, also when the flag was set already. If it throws, the flag
    // stays set and the next call goes straight to this refresh.
    GoogleFillCalendars();
    return true;
}

bool Googleabgleich::GoogleContactsConnect()
{
    return verbinden(*m_kontaktzugang, m_kontakteverbunden);
}

namespace {

// Stores Google's list rows by their ID (changed or new) in one transaction; a row the table
// refuses is left out and the others are stored. spalten: each column with the name of its
// value in a row; every row also holds its "id".
void listeSpeichern(Connection &c, const QString &tabelle, const QList<std::pair<QString, QString>> &spalten,
    const QList<QVariantMap> &zeilen)
{
    QStringList setzen, namen { u"ID"_s }, platzhalter { u":id"_s };
    // The pair Summary and name adds "Summary = :name" to the UPDATE, and "Summary" and ":name" to
    // the INSERT. Table and column names become part of the SQL text, so they must be fixed names
    // from the program; only the values are bound.
    for (const auto &[spalte, wert] : spalten) {
        setzen << u"%1 = :%2"_s.arg(spalte, wert);
        namen << spalte;
        platzhalter << u':' + wert;
    }
    const QString aendern = u"UPDATE %1 SET %2 WHERE ID = :id"_s.arg(tabelle, setzen.join(u", "_s));
    const QString anlegen
        = u"INSERT INTO %1 (%2) VALUES (%3)"_s.arg(tabelle, namen.join(u", "_s), platzhalter.join(u", "_s));
    c.transaction([&] {
        for (const QVariantMap &werte : zeilen) {
            try {
                // The isolation confines a refused row to its own statements, so the transaction
                // can go on with the next one.
                c.isolatedStatement([&] {
                    // No row updated means that the ID is new. Rows that Google no longer lists
                    // are not removed.
                    if (c.execCount(aendern, werte) == 0)
                        c.exec(anlegen, werte);
                });
            } catch (const kalvero::db::DbError &) {
                // this row is left out; the others are stored
            }
        }
    });
}

} // namespace

void Googleabgleich::GoogleFillCalendars()
{
    // The id is cut like the texts, so the UPDATE searches for the same shortened form that the
    // INSERT stored. The keys of each map must match the value names in the column list below.
    QList<QVariantMap> zeilen;
    for (const Googlekalender &k : m_kalender.kalender())
        zeilen << QVariantMap { { u"id"_s, gekuerzt(k.id) }, { u"name"_s, gekuerzt(k.name) },
            { u"text"_s, gekuerzt(k.beschreibung) }, { u"anzeige"_s, gekuerzt(k.anzeigename) } };
    listeSpeichern(db(), u"GoogleCalendars"_s,
        { { u"Summary"_s, u"name"_s }, { u"Description"_s, u"text"_s }, { u"DisplayName"_s, u"anzeige"_s } }, zeilen);
}

void Googleabgleich::GoogleFillContactGroups()
{
    // Kept as a member because googlekontaktspeichern looks up the contact group there. Before the
    // first fetch the list is empty, and a contact is then saved without being put into a group.
    m_gruppen = m_kontakte.gruppen();
    QList<QVariantMap> zeilen;
    for (const Googlekontaktgruppe &g : std::as_const(m_gruppen))
        zeilen << QVariantMap { { u"id"_s, gekuerzt(g.id) }, { u"name"_s, gekuerzt(g.name) },
            { u"anzeige"_s, gekuerzt(g.anzeigename) } };
    listeSpeichern(db(), u"GoogleContactGroups"_s, { { u"Summary"_s, u"name"_s }, { u"DisplayName"_s, u"anzeige"_s } },
        zeilen);
}

// With aenderungszeit the rows also get Google's change time as LastModificationTime; otherwise an
// update leaves that column alone. danach is called at the end of an attempt, inside its
// transaction, so what it writes is committed together with the rows. It can run a second time
// when the first attempt fails late, and must bear that.
QDateTime Googleabgleich::termineSchreiben(const QList<Googletermin> &termine, bool aenderungszeit,
    const std::function<void(const QDateTime &)> &danach)
{
    Connection &c = db();
    QDateTime neueste;
    // jeZeileGesichert: each row in a savepoint of its own, so that a failing row leaves the
    // others; on PostgreSQL that costs two round trips a row, so it is taken only after a
    // first attempt without them failed.
    const auto schreiben = [&](bool jeZeileGesichert) {
        // Each attempt starts afresh: the time and the map from a failed first attempt describe
        // rows that were rolled back.
        neueste = QDateTime();
        QHash<QString, QString> zeilen; // GoogleID -> UID; the first row of an id is the one written
        QSqlQuery vorhandene
            = c.exec(u"SELECT UID, GoogleID FROM TermineNeu WHERE GoogleID IS NOT NULL AND GoogleID <> ''"_s);
        while (vorhandene.next())
            zeilen.insert(vorhandene.value(1).toString(), vorhandene.value(0).toString());
        QString setzen = u"GoogleID = :gid, Beginn = :beginn, Ende = :ende, BeginnDatum = :bdatum,"
                         " BeginnUhrzeit = :bzeit, EndeDatum = :edatum, EndeUhrzeit = :ezeit, Betreff = :betreff,"
                         " TerminNotiz = :notiz, GoogleCreatedUTC = :angelegt, GoogleUpdatedUTC = :geaendert,"
                         " Location = :ort, AllDayEventOutlook = :ganztags, GoogleStatus = :status"_s;
        if (aenderungszeit)
            setzen += u", LastModificationTime = :aenderung"_s;
        const QString aendern = u"UPDATE TermineNeu SET "_s + setzen + u" WHERE UID = :uid"_s;
        QStringList spalten { u"UID"_s, u"GoogleID"_s, u"Beginn"_s, u"Ende"_s, u"BeginnDatum"_s, u"BeginnUhrzeit"_s,
            u"EndeDatum"_s, u"EndeUhrzeit"_s, u"Betreff"_s, u"TerminNotiz"_s, u"GoogleCreatedUTC"_s,
            u"GoogleUpdatedUTC"_s, u"Location"_s, u"AllDayEventOutlook"_s, u"GoogleStatus"_s };
        QStringList platzhalter { u":uid"_s, u":gid"_s, u":beginn"_s, u":ende"_s, u":bdatum"_s, u":bzeit"_s,
            u":edatum"_s, u":ezeit"_s, u":betreff"_s, u":notiz"_s, u":angelegt"_s, u":geaendert"_s, u":ort"_s,
            u":ganztags"_s, u":status"_s };
        if (aenderungszeit) {
            spalten << u"LastModificationTime"_s;
            platzhalter << u":aenderung"_s;
        }
        // Preset values for the columns Google does not supply. They go into the INSERT only, so
        // an update keeps what the program has stored there since. A column already listed is
        // passed over, because naming it twice would make the statement invalid; the prefix v_
        // keeps the placeholders apart from those above.
        const QList<std::pair<QString, QVariant>> vorbelegung = synchronisierterTerminVorbelegung();
        for (const auto &[feld, wert] : vorbelegung) {
            if (spalten.contains(feld))
                continue;
            spalten << feld;
            platzhalter << u":v_"_s + feld;
        }
        const QString anlegen = u"INSERT INTO TermineNeu ("_s + spalten.join(u", "_s) + u") VALUES ("_s
            + platzhalter.join(u", "_s) + u')';

        for (const Googletermin &t : termine) {
            // Tested before the occurrence check, so a cancelled event removes its row in either
            // case. One without a local row is simply passed over, and neither kind counts for
            // neueste.
            if (t.status == u"cancelled") {
                const auto zeile = zeilen.constFind(t.id);
                if (zeile != zeilen.constEnd()) {
                    c.execCountPrepared(u"DELETE FROM TermineNeu WHERE UID = :uid"_s, { { u"uid"_s, *zeile } });
                    zeilen.remove(t.id);
                }
                continue;
            }
            if (!t.serienId.isEmpty())
                continue; // occurrences of a recurring event stay in Google
            const auto [bdatum, bzeit] = datumUndUhrzeit(t.beginn);
            const auto [edatum, ezeit] = datumUndUhrzeit(t.ende);
            const bool neu = !zeilen.contains(t.id);
            // An existing row keeps its UID and a new one gets a fresh GUID. The subject is cut to
            // 255 characters, an empty note becomes one blank, and any status but "tentative" is
            // stored as "confirmed". Created and updated times are rebuilt from date and time so
            // that their UTC clock reading is stored unshifted, as einstellungen() expects for the
            // last change.
            QVariantMap werte { { u"uid"_s, neu ? kalvero::db::newGuid() : zeilen.value(t.id) }, { u"gid"_s, t.id },
                { u"beginn"_s, c.toDb(t.beginn) }, { u"ende"_s, c.toDb(t.ende) }, { u"bdatum"_s, c.toDb(bdatum) },
                { u"bzeit"_s, c.toDb(bzeit) }, { u"edatum"_s, c.toDb(edatum) }, { u"ezeit"_s, c.toDb(ezeit) },
                { u"betreff"_s, t.betreff.left(255) }, { u"notiz"_s, t.notiz.isEmpty() ? u" "_s : t.notiz },
                { u"angelegt"_s, c.toDb(QDateTime(t.angelegtUtc.date(), t.angelegtUtc.time())) },
                { u"geaendert"_s, c.toDb(QDateTime(t.geaendertUtc.date(), t.geaendertUtc.time())) },
                { u"ort"_s, t.ort }, { u"ganztags"_s, c.toDb(t.ganztags) },
                { u"status"_s, t.status == u"tentative" ? u"tentative"_s : u"confirmed"_s } };
            // This column takes local time, unlike the two Google times: 08:00 UTC is stored as
            // 10:00 at UTC+2.
            if (aenderungszeit)
                werte.insert(u"aenderung"_s, c.toDb(t.geaendertUtc.toLocalTime()));
            if (neu)
                for (const auto &[feld, wert] : vorbelegung)
                    werte.insert(u"v_"_s + feld, c.toDb(wert));
            if (!jeZeileGesichert) {
                // A failure here ends the whole attempt, and the catch at the end starts the
                // secured one.
                c.execCountPrepared(neu ? anlegen : aendern, werte);
            } else {
                try {
                    c.isolatedStatement([&] { c.execCountPrepared(neu ? anlegen : aendern, werte); });
                } catch (const kalvero::db::DbError &) {
                    // Skips the lines below as well, so an event that was not written is neither
                    // remembered as a row nor counted for neueste.
                    continue; // this event is left out; the others are written
                }
            }
            // If the same id comes again later in the list, it now leads to an update or a delete
            // instead of a second row.
            if (neu)
                zeilen.insert(t.id, werte.value(u"uid"_s).toString());
            if (t.geaendertUtc.isValid() && (!neueste.isValid() || t.geaendertUtc > neueste))
                neueste = t.geaendertUtc;
        }
        if (danach)
            danach(neueste);
    };
    // A DbError from the second attempt is not caught and reaches the caller.
    try {
        c.transaction([&] { schreiben(false); });
    } catch (const kalvero::db::DbError &) {
        c.transaction([&] { schreiben(true); });
    }
    return neueste;
}

QString Googleabgleich::gewaehlterKalender(Zustimmung zustimmung)
{
    // Unattended, the access is checked first and a failure throws, before GoogleConnect could
    // open the browser. If the check succeeds, GoogleConnect below sets the flag, so later calls
    // in the same run do not ask either.
    if (!m_kalenderverbunden && zustimmung == Zustimmung::NichtErfragen && !m_kalenderzugang->pruefen())
        throw Googlefehler(u"Die Verbindung mit Google ist nicht hergestellt. Bitte im Terminkalender „mit Google "
                           "verbinden“ wählen."_s,
            0);
    if (!m_kalenderverbunden && !GoogleConnect())
        throw Googlefehler(u"Die Anmeldung bei Google ist noch nicht abgeschlossen. Bitte im Browser zustimmen "
                           "und danach erneut „mit Google verbinden“ wählen."_s,
            0);
    // Can be empty while no calendar has been chosen; callers have to test for that.
    return einstellungen().kalenderId;
}

void Googleabgleich::GoogleFillCalendaritems()
{
    const QString kalenderId = gewaehlterKalender();
    if (kalenderId.isEmpty())
        return;
    const QDate heute = kalvero::Clock::today();
    const QList<Googletermin> termine
        = m_kalender.termineImZeitraum(kalenderId, tagesbeginn(heute.addDays(-tageZurueck)),
            tagesbeginn(heute.addDays(tageVoraus)));
    // Set only after the fetch, so the flag covers the writing and not the wait for Google.
    Importmarke marke;
    termineSchreiben(termine, false);
}

void Googleabgleich::GoogleSyncCalendaritems(Zustimmung zustimmung)
{
    const QString kalenderId = gewaehlterKalender(zustimmung);
    // Without a chosen calendar there is nowhere to read from or to push to.
    if (kalenderId.isEmpty())
        return;
    // A calendar id was found, so the settings row exists and e.schluessel names the row to be
    // updated below.
    const Einstellungen e = einstellungen();
    const QDate heute = kalvero::Clock::today();
    const QList<Googletermin> termine
        = m_kalender.geaenderteTermine(kalenderId, aenderungenSeit(e.letzteAenderungUtc, heute));
    // The last change is stored in the same transaction as the events, so it cannot run ahead of
    // rows that were rolled back. If no written event has a valid time, or the newest is no later
    // than the 90-day limit, the stored time stays.
    termineSchreiben(termine, true, [&](const QDateTime &neueste) {
        if (!neueste.isValid() || neueste <= tagesbeginn(heute.addDays(-90)).toUTC())
            return;
        db().exec(u"UPDATE GoogleSettings SET GoogleLastUpdateUTC = :zeit WHERE GoogleAppKey = :key"_s,
            { { u"zeit"_s, db().toDb(QDateTime(neueste.date(), neueste.time())) }, { u"key"_s, e.schluessel } });
    });

    // The UIDs are collected first because GoogleNewEvent fills GoogleID, a column this query
    // filters by. If a push throws, the rows already sent carry their id, and the others are found
    // again by the next run.
    QStringList neue;
    QSqlQuery zeilen = db().exec(u"SELECT UID FROM TermineNeu WHERE TerminArt = 0 AND (GoogleID IS NULL OR"
                                 " GoogleID = '') AND Beginn > :grenze ORDER BY Beginn"_s,
        { { u"grenze"_s, db().toDb(tagesbeginn(heute.addDays(-pushTage))) } });
    while (zeilen.next())
        neue << zeilen.value(0).toString();
    for (const QString &uid : std::as_const(neue))
        GoogleNewEvent(uid);
}

std::optional<Googlekontaktdaten> einzelkontaktholen(Connection &db, const QString &Kundennummer)
{
    bool zahl = false;
    // Blanks around the number are ignored and the decimal sign is a point: " 4711 " gives 4711,
    // while "12,5" is no number.
    const double referenz = Kundennummer.trimmed().toDouble(&zahl);
    if (!zahl)
        return std::nullopt;
    const auto zeile = db.firstRowPrepared(
        u"SELECT GoogleID, Vorname, Nachname, Titel, Geburtsdatum, Email, Email2, StrasseHausNr, PLZ, Ort, Land,"
        " Internet, TelefonPrivat, TelefonMobil, TelefonGeschaeftlich, Telefax, TelefonAuto FROM stamm"
        " WHERE Referenz = :referenz"_s,
        { { u"referenz"_s, referenz } });
    if (!zeile)
        return std::nullopt;
    const auto text = [&](int i) { return zeile->value(i).toString(); };
    // Filled by position: the numbers follow the column order of the SELECT and the member order
    // of Googlekontaktdaten. A new column must be added at the same place in all three.
    return Googlekontaktdaten { text(0), text(1), text(2), text(3),
        fromDb(zeile->value(4), ColumnType::DateTime).toDateTime().date(), text(5), text(6), text(7), text(8),
        text(9), text(10), text(11), text(12), text(13), text(14), text(15), text(16) };
}

// bedingung is a column name and goes into the SQL text, so callers pass a literal, UID or
// GoogleID; only wert is bound. A missing row is reported by an empty uid, not by an exception.
Googleabgleich::Zeilentermin Googleabgleich::terminAusZeile(const QString &bedingung, const QString &wert)
{
    Zeilentermin z;
    Googletermin &t = z.termin;
    const auto zeile = db().firstRowPrepared(u"SELECT UID, GoogleID, Betreff, Beginn, Ende, AllDayEventOutlook,"
                                             " TerminNotiz FROM TermineNeu WHERE "_s
            + bedingung + u" = :wert"_s,
        { { u"wert"_s, wert } });
    if (!zeile)
        return z;
    z.uid = zeile->value(0).toString();
    t.id = zeile->value(1).toString();
    t.betreff = zeile->value(2).toString();
    t.beginn = fromDb(zeile->value(3), ColumnType::DateTime).toDateTime();
    t.ende = fromDb(zeile->value(4), ColumnType::DateTime).toDateTime();
    t.ganztags = fromDb(zeile->value(5), ColumnType::Bool).toBool();
    t.notiz = zeile->value(6).toString();
    return z;
}

void Googleabgleich::GoogleNewEvent(const QString &TerminUID)
{
    const QString kalenderId = gewaehlterKalender();
    const auto [uid, termin] = terminAusZeile(u"UID"_s, TerminUID);
    if (uid.isEmpty())
        return;
    // The row has an event in Google already; creating another would duplicate it, so the call
    // becomes an update.
    if (!termin.id.isEmpty()) {
        GoogleUpdateEvent(termin.id);
        return;
    }
    // A row without a subject is never sent; without a chosen calendar there is nowhere to send it.
    if (termin.betreff.isEmpty() || kalenderId.isEmpty())
        return;
    // If the answer holds no id, the row keeps its empty GoogleID and remains a candidate for the
    // next push.
    const QString id = m_kalender.anlegen(kalenderId, termin);
    if (!id.isEmpty())
        db().exec(u"UPDATE TermineNeu SET GoogleID = :gid WHERE UID = :uid"_s,
            { { u"gid"_s, id }, { u"uid"_s, TerminUID } });
}

void Googleabgleich::GoogleUpdateEvent(const QString &googleID)
{
    const QString kalenderId = gewaehlterKalender();
    const auto [uid, termin] = terminAusZeile(u"GoogleID"_s, googleID);
    if (uid.isEmpty() || kalenderId.isEmpty())
        return;
    // An event deleted in Google stays deleted; the next synchronisation removes the row.
    m_kalender.aendern(kalenderId, googleID, termin);
}

void Googleabgleich::GoogleDeleteEvent(const QString &googleID)
{
    // Tested before the calendar is asked for, so deleting an appointment that was never sent does
    // not start a sign-in.
    if (googleID.isEmpty())
        return;
    const QString kalenderId = gewaehlterKalender();
    if (!kalenderId.isEmpty())
        m_kalender.loeschen(kalenderId, googleID); // one that is gone already is fine
}

// Updates the contact if it has a Google id, else creates it. The resulting id is only returned;
// stamm is not written here, and the id can differ from the stored one when the contact had to be
// created again.
QString Googleabgleich::googlekontaktspeichern(const QString &Kundennummer)
{
    if (Kundennummer.isEmpty())
        return {};
    const std::optional<Googlekontaktdaten> kontakt = einzelkontaktholen(db(), Kundennummer);
    if (!kontakt)
        return {};
    QString gruppe;
    for (const Googlekontaktgruppe &g : std::as_const(m_gruppen))
        if (g.id == googleMeineKontakte)
            gruppe = g.id;
    const QJsonObject person = googlePerson(*kontakt);
    QString id;
    if (!kontakt->googleId.isEmpty())
        id = m_kontakte.aendern(kontakt->googleId, person);
    if (id.isEmpty()) // new, or deleted in Google since
        id = m_kontakte.anlegen(person);
    if (id.isEmpty() || gruppe.isEmpty())
        return id;
    const Googlekontaktdienst::Mitgliedschaft m = m_kontakte.mitgliedschaft(id);
    // Only a contact without any group is added, so a grouping made in Google is left as it is.
    if (m.gefunden && m.gruppen.isEmpty())
        m_kontakte.inGruppeAufnehmen(gruppe, id);
    return id;
}

// The three routines of Kalenderabgleich only forward, so exceptions from Google or the database
// pass through to the appointment rules.
void Googleabgleich::neuerTermin(const QString &uid)
{
    GoogleNewEvent(uid);
}

void Googleabgleich::terminAktualisieren(const QString &googleId)
{
    GoogleUpdateEvent(googleId);
}

void Googleabgleich::terminLoeschen(const QString &googleId)
{
    GoogleDeleteEvent(googleId);
}
