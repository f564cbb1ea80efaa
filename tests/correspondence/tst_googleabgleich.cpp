/*
 * Runs the exchange of appointments and contacts with Google against a fake server and a new
 * database. A test puts events, persons, tokens or an error into the server, starts the exchange
 * directly or through the data module, dashboard or calendar window, and then compares the tables
 * with what the server received. Googlefixture connects these parts and fixes the clock, so the
 * time windows can be checked to the day. Stored tokens and those the server accepts must agree,
 * or a call leads to a refresh or to the consent page. Browser handler, calendar object and GF are
 * shared by the whole process and are reset by scope guards.
 */
#include "../core/programmfixturen.h"
#include "contacts/googleexport.h"
#include "core/common/gf.h"
#include "core/common/messagesink.h"
#include "core/common/programmwerte.h"
#include "core/common/tokenablage.h"
#include "core/mainwindow/dashboard.h"
#include "core/mainwindow/fensterregister.h"
#include "core/google/googleabgleich.h"
#include "correspondence/kalender/terminkalender.h"
#include "googleattrappe.h"
#include "platform/app/installationsettings.h"
#include "platform/db/dataset.h"
#include "platform/db/values.h"
#include "platform/net/httptransfer.h"
#include "termintabelle.h"

#include <QAction>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QSignalSpy>
#include <QTabWidget>
#include <QUrlQuery>
#include <QtTest>

using namespace Qt::StringLiterals;
using kalvero::db::Connection;
using kalvero::db::ColumnType;
using kalvero::db::fromDb;
using kalvero::test::Googleattrappe;

namespace {

// The fixture sets its clock to this moment, and the dates of the tests are counted from it. heute
// is derived from it and has to stay below it, since constants of a file are initialised in order.
const QDateTime jetzt(QDate(2026, 12, 18), QTime(10, 0));
const QDate heute = jetzt.date();

// Counts days from heute: tag(3, 10) is 21.12.2026 at 10:00, tag(-40) lies in the past and tag(7,
// 0) is midnight. The hour must be 0 to 23, or the time is invalid.
QDateTime tag(int tageAbHeute, int stunde = 9)
{
    return QDateTime(heute.addDays(tageAbHeute), QTime(stunde, 0));
}

// Counts all appointments unless another counting statement is given.
int zeilen(Connection &db, const QString &sql = u"SELECT COUNT(*) FROM TermineNeu"_s)
{
    return db.scalar(sql).toInt();
}

// Returns an empty map when no row has this event id, which the tests use as proof that a row is
// absent. The values are picked by position, so the column list and the indexes 0 to 9 have to
// change together. Dates and flags go through fromDb to compare alike on both engines.
QVariantMap zeileMitGoogleId(Connection &db, const QString &googleId)
{
    QSqlQuery q = db.exec(u"SELECT Betreff, Beginn, Ende, BeginnDatum, GoogleStatus, AllDayEventOutlook, TerminNotiz,"
                          " TerminArt, Color, LastModificationTime FROM TermineNeu WHERE GoogleID = :id"_s,
        { { u"id"_s, googleId } });
    if (!q.next())
        return {};
    return { { u"Betreff"_s, q.value(0) }, { u"Beginn"_s, fromDb(q.value(1), ColumnType::DateTime) },
        { u"Ende"_s, fromDb(q.value(2), ColumnType::DateTime) },
        { u"BeginnDatum"_s, fromDb(q.value(3), ColumnType::DateTime) }, { u"GoogleStatus"_s, q.value(4) },
        { u"AllDayEventOutlook"_s, fromDb(q.value(5), ColumnType::Bool) }, { u"TerminNotiz"_s, q.value(6) },
        { u"TerminArt"_s, q.value(7).toInt() }, { u"Color"_s, q.value(8).toInt() },
        { u"LastModificationTime"_s, fromDb(q.value(9), ColumnType::DateTime) } };
}

// Null as long as no import has stored a time. The column holds UTC without a mark for it, so
// expected values are built from the UTC date and time without a zone.
QDateTime letzteSynchronisation(Connection &db)
{
    return fromDb(db.scalar(u"SELECT GoogleLastUpdateUTC FROM GoogleSettings"_s), ColumnType::DateTime).toDateTime();
}

// The requests of the fake server whose text starts with the prefix.
QStringList anfragenMit(const Googleattrappe &server, const QString &anfang)
{
    QStringList treffer;
    // The texts begin with method and path, and the query follows. One prefix therefore finds the
    // requests for all pages of a list, in the order of anfragen().
    for (const QString &a : server.anfragen())
        if (a.startsWith(anfang))
            treffer << a;
    return treffer;
}

// The Google routines on a new main database of the engine against the fake server, with
// stored tokens that the server accepts, a chosen calendar "kalender1" and the sync on.
struct Googlefixture
{
    // The initialisers follow the order of declaration, which matters here: the folder exists
    // before the token stores that build their paths from it, and google is declared last, so it
    // is destroyed before the stores, the database and the server it works with.
    explicit Googlefixture(bool postgres)
        : modul(postgres)
        , uhr(jetzt)
        , sink(meldungen)
        , ordner(kalvero::test::freshDir(u"google"_s) + u'/')
        , kalendertokens(ordner + u"google.ini"_s, u"tokens"_s)
        , kontakttokens(ordner + u"googlecontacts.ini"_s, u"tokens"_s)
    {
        // Program-wide and therefore possibly left over from an earlier test; each fixture starts
        // with the flag down.
        pw().googleimportaktiv = false;
        // Calendar and contacts have separate stores. Both get the same pair, so a test that needs
        // a refresh or a consent changes either the server's tokens or the stored ones.
        for (Tokenablage *t : { &kalendertokens, &kontakttokens }) {
            t->schreiben(u"access"_s, u"zugriff-1"_s);
            t->schreiben(u"refresh"_s, u"erneuerung-1"_s);
        }
        server.kalenderHinzufuegen(u"kalender1"_s, u"Beratung"_s);
        // The row names no time of a last change, so a first synchronisation counts as one that
        // has never run. The flag is bound through toDb to get the engine's own form of true.
        modul.db().exec(u"INSERT INTO GoogleSettings (GoogleAppKey, GoogleCalendarID, GoogleSync)"
                        " VALUES ('Kalvero', 'kalender1', :an)"_s,
            { { u"an"_s, modul.db().toDb(true) } });
        // The connection is handed over as a function and asked for when it is called. That
        // function captures this, so a fixture must stay where it was built and cannot be copied
        // or moved.
        google = std::make_unique<Googleabgleich>([this] { return modul.dm.ADOConnection1; }, kalendertokens,
            kontakttokens, adressen(), Googleclient { u"client-1"_s, u"geheim-1"_s });
    }

    // Filled by position: consent page, token, calendar and contacts, all pointing to the fake
    // server.
    Googleadressen adressen() const
    {
        return { server.anmeldung(), server.token(), server.kalender(), server.kontakte() };
    }

    Connection &db()
    {
        return modul.db();
    }

    // Declared first and so destroyed last, after the objects that may still talk to it.
    Googleattrappe server;
    Datenmodul modul;
    FesteUhr uhr;
    RecordingMessageSink meldungen;
    ScopedMessageSink sink;
    QString ordner;
    Tokenablage kalendertokens;
    Tokenablage kontakttokens;
    // Created in the constructor's body, once tokens, settings row and calendar are in place.
    std::unique_ptr<Googleabgleich> google;
};

} // namespace

class TestGoogleabgleich : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        kalvero::test::prepareEnvironment();
    }

    // Qt Test does not run this as a test, because its name ends in _data. The tests that differ
    // only by engine call it from their own _data slots.
    void engines_data()
    {
        KALVERO_ENGINE_ROWS();
    }

    // From when changed events are asked: the last imported change, unless there is none or
    // it lies more than 90 days back; then the last 15 days.
    void aenderungenSeit_data()
    {
        // The rows with 89 and 100 days lie on both sides of the limit of 90. The fallback is
        // local midnight of 03.12.2026 expressed in UTC, while a usable last change comes back
        // untouched, including its 08:30.
        QTest::addColumn<QDateTime>("letzte");
        QTest::addColumn<QDateTime>("erwartet");
        const QDateTime vor15 = QDateTime(heute.addDays(-15), QTime(0, 0)).toUTC();
        const QDateTime vor10(heute.addDays(-10), QTime(8, 30), Qt::UTC);
        const QDateTime vor89(heute.addDays(-89), QTime(8, 30), Qt::UTC);
        QTest::newRow("nie") << QDateTime() << vor15;
        QTest::newRow("100 Tage alt") << QDateTime(heute.addDays(-100), QTime(8, 30), Qt::UTC) << vor15;
        QTest::newRow("89 Tage alt") << vor89 << vor89;
        QTest::newRow("10 Tage alt") << vor10 << vor10;
    }
    void aenderungenSeit()
    {
        QFETCH(QDateTime, letzte);
        // The test slot has the same name and would hide the free function without the leading
        // colons.
        QTEST(::aenderungenSeit(letzte, heute), "erwartet");
    }

    // The synchronisation of a settings row whose last change is 100 days old asks for the
    // changes of the last 15 days, stores them with their change time and remembers the latest;
    // a run that imports nothing leaves that time as it was.
    void synchronisationMitAenderungszeit_data()
    {
        engines_data();
    }
    void synchronisationMitAenderungszeit()
    {
        KALVERO_ENGINE_ROW();
        Googlefixture f(postgres);
        const QDateTime alt(heute.addDays(-100), QTime(12, 0));
        f.db().exec(u"UPDATE GoogleSettings SET GoogleLastUpdateUTC = :t"_s, { { u"t"_s, f.db().toDb(alt) } });
        // Changed on 16.12., inside the 15 days asked for. The second event was changed 20 days
        // ago, lies outside and must not become a row.
        const QDateTime geaendert(heute.addDays(-2), QTime(7, 15), Qt::UTC);
        f.server.terminHinzufuegen(u"kalender1"_s, f.server.termin(u"e1"_s, tag(3, 10), tag(3, 11), geaendert));
        f.server.terminHinzufuegen(u"kalender1"_s,
            f.server.termin(u"e2"_s, tag(4, 10), tag(4, 11), QDateTime(heute.addDays(-20), QTime(7, 0), Qt::UTC)));

        f.google->GoogleSyncCalendaritems();

        const QStringList abrufe = anfragenMit(f.server, u"GET /calendar/v3/calendars/kalender1/events"_s);
        QCOMPARE(abrufe.size(), 1);
        // The lower limit is local midnight converted to UTC. The request must carry it with
        // milliseconds and the letter Z, so the format is part of the check.
        const QDateTime seit = QDateTime(heute.addDays(-15), QTime(0, 0)).toUTC();
        QVERIFY2(abrufe.first().contains(u"updatedMin="_s + seit.toString(u"yyyy-MM-ddTHH:mm:ss.zzzZ"_s)),
            qPrintable(abrufe.first()));
        QCOMPARE(zeilen(f.db()), 1);
        const QVariantMap e1 = zeileMitGoogleId(f.db(), u"e1"_s);
        QCOMPARE(e1.value(u"Beginn"_s).toDateTime(), tag(3, 10));
        // The day is stored a second time on its own, at midnight, beside the full start at 10:00.
        QCOMPARE(e1.value(u"BeginnDatum"_s).toDateTime(), tag(3, 0));
        // The appointment keeps the change time in local time, whereas the settings row keeps the
        // same moment in UTC. Mixing up the two would shift the next request by the zone's offset.
        QCOMPARE(e1.value(u"LastModificationTime"_s).toDateTime(), geaendert.toLocalTime());
        QCOMPARE(e1.value(u"TerminArt"_s).toInt(), 0);
        QCOMPARE(e1.value(u"Color"_s).toInt(), 16777215);
        QCOMPARE(e1.value(u"TerminNotiz"_s).toString(), u" "_s);
        const QDateTime gespeichert(geaendert.date(), geaendert.time());
        QCOMPARE(letzteSynchronisation(f.db()), gespeichert);

        // Nothing changed since the stored time: no event is imported and the time stays.
        const QDateTime spaeter(heute.addDays(-1), QTime(8, 0));
        // The stored time is now 17.12. at 08:00, after the change of the event on the 16th, so
        // the server has nothing newer to offer.
        f.db().exec(u"UPDATE GoogleSettings SET GoogleLastUpdateUTC = :t"_s, { { u"t"_s, f.db().toDb(spaeter) } });
        // A local subject that an unwanted import would overwrite; it makes such an import visible
        // although the number of rows would stay the same.
        f.db().exec(u"UPDATE TermineNeu SET Betreff = 'lokal'"_s);
        f.google->GoogleSyncCalendaritems();
        QCOMPARE(letzteSynchronisation(f.db()), spaeter);
        QCOMPARE(zeileMitGoogleId(f.db(), u"e1"_s).value(u"Betreff"_s).toString(), u"lokal"_s);
    }

    // Cancelled events delete their row when there is one and change nothing else; occurrences
    // of recurring events are never imported; the status and the all-day flag are taken over.
    void abgesagteUndWiederkehrende_data()
    {
        engines_data();
    }
    void abgesagteUndWiederkehrende()
    {
        KALVERO_ENGINE_ROW();
        Googlefixture f(postgres);
        terminAnlegen(f.db(), { { u"TerminArt"_s, 0 }, { u"Beginn"_s, tag(1) }, { u"Ende"_s, tag(1, 10) },
                                  { u"Betreff"_s, u"wird abgesagt"_s }, { u"GoogleID"_s, u"weg"_s } });
        // It begins 40 days ago, inside the 60 days of the import window, and has no event id. An
        // import that cleared its window before filling it would delete this row.
        terminAnlegen(f.db(), { { u"TerminArt"_s, 1 }, { u"Beginn"_s, tag(-40) }, { u"Ende"_s, tag(-40, 10) },
                                  { u"Betreff"_s, u"WV bleibt"_s } });
        const QDateTime geaendert(heute, QTime(6, 0), Qt::UTC);
        QJsonObject abgesagt = f.server.termin(u"weg"_s, tag(1), tag(1, 10), geaendert);
        abgesagt.insert(u"status"_s, u"cancelled"_s);
        // Cancelled like the first event, but no row carries its id, so there is nothing to delete
        // and nothing may be added.
        QJsonObject unbekannt = f.server.termin(u"unbekannt"_s, tag(2), tag(2, 10), geaendert);
        unbekannt.insert(u"status"_s, u"cancelled"_s);
        QJsonObject serie = f.server.termin(u"serie_20261220"_s, tag(2), tag(2, 10), geaendert);
        // In Google's data this field marks a single occurrence and names the series it belongs
        // to.
        serie.insert(u"recurringEventId"_s, u"serie"_s);
        QJsonObject vorlaeufig = f.server.termin(u"vorl"_s, tag(5, 14), tag(5, 15), geaendert, u"Essen"_s);
        vorlaeufig.insert(u"status"_s, u"tentative"_s);
        vorlaeufig.insert(u"description"_s, u"Zeile 1\nZeile 2"_s);
        vorlaeufig.insert(u"location"_s, u"Düsseldorf"_s);
        QJsonObject ganztags = f.server.termin(u"urlaub"_s, tag(7), tag(7), geaendert, u"Urlaub"_s);
        // An all-day event has a date where others have a dateTime, so both objects are replaced
        // as a whole. Google's end date is the first day after the event: 25.12. to 27.12. covers
        // two days.
        ganztags.insert(u"start"_s, QJsonObject { { u"date"_s, heute.addDays(7).toString(Qt::ISODate) } });
        ganztags.insert(u"end"_s, QJsonObject { { u"date"_s, heute.addDays(9).toString(Qt::ISODate) } });
        for (const QJsonObject &t : { abgesagt, unbekannt, serie, vorlaeufig, ganztags })
            f.server.terminHinzufuegen(u"kalender1"_s, t);

        f.google->GoogleFillCalendaritems();

        // Two rows before, one deleted by the cancellation, two added for the tentative and the
        // all-day event. The unknown cancellation and the occurrence leave no trace.
        QCOMPARE(zeilen(f.db()), 3);
        QVERIFY(zeileMitGoogleId(f.db(), u"weg"_s).isEmpty());
        QVERIFY(zeileMitGoogleId(f.db(), u"serie_20261220"_s).isEmpty());
        QCOMPARE(zeilen(f.db(), u"SELECT COUNT(*) FROM TermineNeu WHERE Betreff = 'WV bleibt'"_s), 1);
        const QVariantMap v = zeileMitGoogleId(f.db(), u"vorl"_s);
        QCOMPARE(v.value(u"GoogleStatus"_s).toString(), u"tentative"_s);
        QCOMPARE(v.value(u"TerminNotiz"_s).toString(), u"Zeile 1\nZeile 2"_s);
        QCOMPARE(v.value(u"Beginn"_s).toDateTime(), tag(5, 14));
        const QVariantMap u = zeileMitGoogleId(f.db(), u"urlaub"_s);
        QCOMPARE(u.value(u"AllDayEventOutlook"_s).toBool(), true);
        QCOMPARE(u.value(u"Beginn"_s).toDateTime(), tag(7, 0));
        // The end is stored as Google sends it, the day after the last one at midnight.
        QCOMPARE(u.value(u"Ende"_s).toDateTime(), tag(9, 0));
        // The import has to lower the flag again when it is done.
        QCOMPARE(pw().googleimportaktiv, false);
        // The window of the import: 60 days back, 1095 ahead.
        const QString abruf = anfragenMit(f.server, u"GET /calendar/v3/calendars/kalender1/events"_s).first();
        // Sixty days back is 19.10.2026 and 1095 days ahead is 17.12.2029, both taken at local
        // midnight and then converted to UTC.
        QVERIFY2(abruf.contains(u"timeMin="_s + QDateTime(heute.addDays(-60), QTime(0, 0)).toUTC().toString(u"yyyy-MM-ddTHH:mm:ss.zzzZ"_s)),
            qPrintable(abruf));
        QVERIFY2(abruf.contains(u"timeMax="_s + QDateTime(heute.addDays(1095), QTime(0, 0)).toUTC().toString(u"yyyy-MM-ddTHH:mm:ss.zzzZ"_s)),
            qPrintable(abruf));
    }

    // 600 events come in three pages of at most 250; all are stored. A second import updates
    // the same rows instead of adding new ones.
    void alleSeitenWerdenGelesen_data()
    {
        engines_data();
    }
    void alleSeitenWerdenGelesen()
    {
        KALVERO_ENGINE_ROW();
        Googlefixture f(postgres);
        const QDateTime geaendert(heute, QTime(6, 0), Qt::UTC);
        // The remainders keep days and hours valid: days run from 0 to 299, starts from 8 to 17
        // and ends from 9 to 18. Events 300 apart, such as t0 and t300, get the same times, so
        // only the id tells them apart.
        for (int i = 0; i < 600; ++i)
            f.server.terminHinzufuegen(u"kalender1"_s,
                f.server.termin(u"t%1"_s.arg(i), tag(i % 300, 8 + i % 10), tag(i % 300, 9 + i % 10), geaendert,
                    u"Termin %1"_s.arg(i)));
        f.google->GoogleFillCalendaritems();
        // 600 events make pages of 250, 250 and 100. The count is taken before the second import,
        // which would add its own requests.
        QCOMPARE(anfragenMit(f.server, u"GET /calendar/v3/calendars/kalender1/events"_s).size(), 3);
        QCOMPARE(zeilen(f.db()), 600);
        QCOMPARE(zeileMitGoogleId(f.db(), u"t599"_s).value(u"Betreff"_s).toString(), u"Termin 599"_s);
        f.google->GoogleFillCalendaritems();
        // The rows are found again by their event id; without that the table would now hold 1200.
        QCOMPARE(zeilen(f.db()), 600);
    }

    // An event that its row cannot hold (an id longer than the column, which PostgreSQL
    // refuses) is left out; the events before and after it are stored.
    void zeileOhnePlatzWirdAusgelassen_data()
    {
        engines_data();
    }
    void zeileOhnePlatzWirdAusgelassen()
    {
        KALVERO_ENGINE_ROW();
        Googlefixture f(postgres);
        const QDateTime geaendert(heute, QTime(6, 0), Qt::UTC);
        // The long id stands between two ordinary ones. In PostgreSQL a failed statement makes a
        // surrounding transaction unusable until it is rolled back, so the event after it shows
        // that the failure stays with its own row. SQLite does not enforce column lengths, which
        // is why nothing is checked about the long id itself.
        for (const QString &id : { u"vorher"_s, QString(300, u'x'), u"nachher"_s })
            f.server.terminHinzufuegen(u"kalender1"_s, f.server.termin(id, tag(1), tag(1, 10), geaendert));
        f.google->GoogleSyncCalendaritems();
        QVERIFY(!zeileMitGoogleId(f.db(), u"vorher"_s).isEmpty());
        QVERIFY(!zeileMitGoogleId(f.db(), u"nachher"_s).isEmpty());
        // The remembered time moves on although one event was left out.
        QCOMPARE(letzteSynchronisation(f.db()), QDateTime(geaendert.date(), geaendert.time()));
    }

    // A server error on the second page: the error reaches the caller in German and no row and
    // no setting has changed.
    void fehlerMittenImAbgleich_data()
    {
        engines_data();
    }
    void fehlerMittenImAbgleich()
    {
        KALVERO_ENGINE_ROW();
        Googlefixture f(postgres);
        // A row for an event of the first page, which the server will offer with the subject
        // "neu".
        terminAnlegen(f.db(), { { u"TerminArt"_s, 0 }, { u"Beginn"_s, tag(1) }, { u"Ende"_s, tag(1, 10) },
                                  { u"Betreff"_s, u"alt"_s }, { u"GoogleID"_s, u"t1"_s } });
        const QDateTime geaendert(heute, QTime(6, 0), Qt::UTC);
        // 300 events need two pages, so 250 have already arrived when the second page fails.
        for (int i = 0; i < 300; ++i)
            f.server.terminHinzufuegen(
                u"kalender1"_s, f.server.termin(u"t%1"_s.arg(i), tag(1), tag(1, 10), geaendert, u"neu"_s));
        f.server.fehlerBeiSeite(2);
        // Both ways of importing have to behave alike: by change time and by time window. The
        // wrapper type gives the two lambdas a common type, which the list needs.
        for (const auto &lauf : { std::function<void()>([&] { f.google->GoogleSyncCalendaritems(); }),
                 std::function<void()>([&] { f.google->GoogleFillCalendaritems(); }) }) {
            try {
                lauf();
                // Reached only when no error came; QFAIL leaves the test, so the checks below rest
                // on a run that really failed.
                QFAIL("no error");
            } catch (const Googlefehler &fehler) {
                QVERIFY2(fehler.message().startsWith(u"Google antwortet nicht wie erwartet"_s),
                    qPrintable(fehler.message()));
                QCOMPARE(fehler.status(), 500);
            }
            // The error applies to one request and is then used up, so it has to be set again for
            // the second run.
            f.server.fehlerBeiSeite(2);
        }
        // Had the first page been written before the second was read, there would be 250 rows and
        // t1 would be called "neu".
        QCOMPARE(zeilen(f.db()), 1);
        QCOMPARE(zeileMitGoogleId(f.db(), u"t1"_s).value(u"Betreff"_s).toString(), u"alt"_s);
        QVERIFY(letzteSynchronisation(f.db()).isNull());
    }

    // The synchronisation pushes plain appointments without a Google event that began less than
    // 30 days ago and have a subject, in the order of their start; the others stay home.
    void pushAuswahl_data()
    {
        engines_data();
    }
    void pushAuswahl()
    {
        KALVERO_ENGINE_ROW();
        Googlefixture f(postgres);
        // Makes a row that differs from its neighbours in kind, day and subject, and returns its
        // key.
        const auto anlegen = [&](int art, int tage, const QString &betreff) {
            return terminAnlegen(f.db(), { { u"TerminArt"_s, art }, { u"Beginn"_s, tag(tage, 10) },
                                             { u"Ende"_s, tag(tage, 11) }, { u"Betreff"_s, betreff },
                                             { u"AllDayEventOutlook"_s, false }, { u"TerminNotiz"_s, u"Notiz"_s } });
        };
        // Counted from 18.12., 29 days back is 19.11. and still goes out, while 31 days back is
        // 17.11. and stays. The row without a subject and the follow-up lie in the future, so they
        // are held back for their own reason and not by age.
        const QString vor29 = anlegen(0, -29, u"vor 29 Tagen"_s);
        const QString vor31 = anlegen(0, -31, u"vor 31 Tagen"_s);
        const QString ohneBetreff = anlegen(0, 2, QString());
        const QString wiedervorlage = anlegen(1, 3, u"WV"_s);
        const QString morgen = anlegen(0, 1, u"morgen"_s);

        f.google->GoogleSyncCalendaritems();

        // The test has put no event on the server, so what is found here was sent by the
        // synchronisation.
        const QList<QJsonObject> gesendet = f.server.termine(u"kalender1"_s);
        QCOMPARE(gesendet.size(), 2);
        QCOMPARE(gesendet[0].value(u"summary"_s).toString(), u"vor 29 Tagen"_s);
        QCOMPARE(gesendet[1].value(u"summary"_s).toString(), u"morgen"_s);
        QCOMPARE(gesendet[1].value(u"description"_s).toString(), u"Notiz"_s);
        // The text carries an offset from UTC. QDateTime compares moments, so the check holds in
        // any time zone of the machine.
        QCOMPARE(QDateTime::fromString(gesendet[1].value(u"start"_s).toObject().value(u"dateTime"_s).toString(),
                     Qt::ISODate),
            tag(1, 10));
        // The fake server numbers new events as they arrive, so neu1 and neu2 confirm the order of
        // sending. The stored id also marks the row as already having an event.
        QCOMPARE(gespeicherteGoogleId(f.db(), vor29), u"neu1"_s);
        QCOMPARE(gespeicherteGoogleId(f.db(), morgen), u"neu2"_s);
        for (const QString &uid : { vor31, ohneBetreff, wiedervorlage })
            QCOMPARE(gespeicherteGoogleId(f.db(), uid), QString());
    }

    // Through the data module: saving a plain appointment creates its event, the next save
    // updates it, deleting the row deletes it; a follow-up with an event id deletes it too.
    void regelnDesDatenmoduls_data()
    {
        engines_data();
    }
    void regelnDesDatenmoduls()
    {
        KALVERO_ENGINE_ROW();
        Googlefixture f(postgres);
        // The data module reaches Google through this shared pointer. The guard below is declared
        // after the fixture and so clears it before google is destroyed.
        setzeGoogleKalender(f.google.get());
        const auto zurueck = qScopeGuard([] { setzeGoogleKalender(nullptr); });
        kalvero::db::Dataset &t = *f.modul.dm.tableTermine;
        t.open();
        t.append();
        t.setValue(u"Beginn"_s, tag(2, 10));
        t.setValue(u"Ende"_s, tag(2, 11));
        t.setValue(u"Betreff"_s, u"Jahresgespräch"_s);
        t.post();
        // Read after the post, because the test sets no key of its own.
        const QString uid = t.value(u"UID"_s).toString();
        QCOMPARE(gespeicherteGoogleId(f.db(), uid), u"neu1"_s);
        // The event id was checked in the table, not in the dataset. requery() reads the row
        // again, so that the next save can know the id, and locate() goes back to the row by its
        // key.
        t.requery();
        QVERIFY(t.locate(u"UID"_s, uid));
        t.edit();
        t.setValue(u"Betreff"_s, u"Jahresgespräch verschoben"_s);
        t.post();
        // Had the second save created another event, the first one would still carry the old
        // subject.
        QCOMPARE(f.server.termine(u"kalender1"_s).first().value(u"summary"_s).toString(), u"Jahresgespräch verschoben"_s);
        t.remove();
        // The fake server keeps a deleted event and marks it cancelled.
        QCOMPARE(f.server.termine(u"kalender1"_s).first().value(u"status"_s).toString(), u"cancelled"_s);
        QVERIFY2(f.meldungen.entries().isEmpty(), qPrintable(f.meldungen.texts().join(u'\n')));
    }

    // A refused access token is refreshed with the stored refresh token; the new token is
    // stored protected, never in clear, and appears in no message.
    void tokenWirdErneuert()
    {
        Googlefixture f(false);
        // Only the access token no longer matches; the refresh token is still the stored one.
        f.server.setzeTokens(u"zugriff-neu"_s, u"erneuerung-1"_s); // the stored one has expired
        QVERIFY(f.google->GoogleConnect());
        // One token request of this kind and no other: the renewal needs no consent.
        QCOMPARE(f.server.tokenabrufe(), QStringList { u"refresh_token"_s });
        // Taken from the server after the connect, so the comparison uses the token that is valid
        // now.
        const QString neu = f.server.zugriffstoken();
        QCOMPARE(f.kalendertokens.lesen(u"access"_s), neu);
        // lesen() gives the token back in clear, so the file itself is read to see that neither
        // token stands in it as plain text.
        QFile datei(f.kalendertokens.datei());
        QVERIFY(datei.open(QIODevice::ReadOnly));
        const QByteArray inhalt = datei.readAll();
        QVERIFY(!inhalt.contains(neu.toUtf8()));
        QVERIFY(!inhalt.contains("erneuerung-1"));
        // Connecting also fetches the list of calendars; Beratung is the name the fixture gave the
        // calendar on the server.
        QCOMPARE(f.db().scalar(u"SELECT Summary FROM GoogleCalendars WHERE ID = 'kalender1'"_s).toString(), u"Beratung"_s);

        // A withdrawn refresh token: the error names no token.
        f.server.setzeTokens(u"zugriff-x"_s, u"erneuerung-x"_s);
        try {
            f.google->GoogleFillCalendars();
            QFAIL("no error");
        } catch (const Googlefehler &fehler) {
            QCOMPARE(fehler.status(), 401);
            QVERIFY(!fehler.message().contains(neu));
            QVERIFY(!fehler.message().contains(u"erneuerung"_s));
        }
    }

    // Without tokens the consent opens in the browser with a loopback address; Google's
    // answer there brings the tokens, stores them and fills the calendar list.
    void zustimmungImBrowser()
    {
        Googlefixture f(false);
        // With both tokens empty there is nothing to renew, and the consent is the way left.
        f.kalendertokens.schreiben(u"access"_s, QString());
        f.kalendertokens.schreiben(u"refresh"_s, QString());
        QUrl geoeffnet;
        // Records the address instead of opening a real browser. The handler refers to a local
        // variable, so the guard must take it out before the test ends.
        Googlezugang::setzeBrowser([&](const QUrl &adresse) { geoeffnet = adresse; });
        const auto zurueck = qScopeGuard([] { Googlezugang::setzeBrowser({}); });
        // Created before the connect, as a spy counts signals from its creation on.
        QSignalSpy verbunden(f.google.get(), &Googleabgleich::kalenderVerbunden);

        // False means "not yet": the call does not wait for the user. The connection comes later
        // and is announced by kalenderVerbunden.
        QVERIFY(!f.google->GoogleConnect());
        QVERIFY(!f.google->googlekalenderverbunden());
        const QUrlQuery abfrage(geoeffnet);
        QCOMPARE(geoeffnet.toString(QUrl::RemoveQuery), f.server.anmeldung());
        QCOMPARE(abfrage.queryItemValue(u"client_id"_s), u"client-1"_s);
        // With offline access Google also hands out a refresh token, which later renewals without
        // a browser depend on.
        QCOMPARE(abfrage.queryItemValue(u"access_type"_s), u"offline"_s);
        // The value is percent-encoded inside the query and has to be decoded to be usable as an
        // address. It leads to a listener on this machine.
        const QUrl zurueckAdresse(abfrage.queryItemValue(u"redirect_uri"_s, QUrl::FullyDecoded));
        QCOMPARE(zurueckAdresse.host(), u"127.0.0.1"_s);

        // The browser follows Google's redirect back to the program.
        QUrl antwort(zurueckAdresse);
        // The state from the request is sent back unchanged; it ties the answer to this consent.
        antwort.setQuery(u"code=4/abc&state="_s + abfrage.queryItemValue(u"state"_s));
        QByteArray seite;
        kalvero::net::HttpRequest r;
        r.url = antwort.toString();
        kalvero::net::httpGet(r, &seite);
        // The exchange may already have ended inside the request's own event loop.
        QVERIFY(!verbunden.isEmpty() || verbunden.wait(10000));
        QVERIFY(f.google->googlekalenderverbunden());
        // The code was exchanged for tokens; a renewal would have asked for refresh_token instead.
        QVERIFY(f.server.tokenabrufe().contains(u"authorization_code"_s));
        QCOMPARE(f.kalendertokens.lesen(u"access"_s), f.server.zugriffstoken());
        QCOMPARE(f.db().scalar(u"SELECT COUNT(*) FROM GoogleCalendars"_s).toInt(), 1);
    }

    // A consent refused in the browser (or any error Google sends back) is told in German, asks
    // no token, and the next connect opens the consent page again instead of waiting.
    void zustimmungAbgelehnt_data()
    {
        // antwort is the query that comes back from the consent page. A refusal has a text of its
        // own, while for other errors the description is decoded and appended: Scope%20unbekannt
        // becomes "Scope unbekannt".
        QTest::addColumn<QString>("antwort");
        QTest::addColumn<QString>("meldung");
        QTest::newRow("refused") << u"error=access_denied"_s
                                 << u"Die Verbindung mit Google wurde im Browser abgelehnt."_s;
        QTest::newRow("other error") << u"error=invalid_scope&error_description=Scope%20unbekannt"_s
                                     << u"Google hat die Anmeldung nicht erteilt: Scope unbekannt"_s;
    }
    void zustimmungAbgelehnt()
    {
        QFETCH(QString, antwort);
        QFETCH(QString, meldung);
        Googlefixture f(false);
        f.kalendertokens.schreiben(u"access"_s, QString());
        f.kalendertokens.schreiben(u"refresh"_s, QString());
        // A list and not a single address, because the test counts how often the page is opened.
        QList<QUrl> geoeffnet;
        Googlezugang::setzeBrowser([&](const QUrl &adresse) { geoeffnet << adresse; });
        const auto zurueck = qScopeGuard([] { Googlezugang::setzeBrowser({}); });
        // GoogleConnect has long returned when the answer comes, so the error arrives as a signal
        // and not as an exception.
        QSignalSpy fehler(f.google.get(), &Googleabgleich::fehler);

        QVERIFY(!f.google->GoogleConnect());
        QCOMPARE(geoeffnet.size(), 1);
        const QUrlQuery abfrage(geoeffnet.first());
        QUrl rueckweg(abfrage.queryItemValue(u"redirect_uri"_s, QUrl::FullyDecoded));
        rueckweg.setQuery(antwort + u"&state="_s + abfrage.queryItemValue(u"state"_s));
        QByteArray seite;
        kalvero::net::HttpRequest r;
        // Fully encoded, so that the %20 of the description reaches the listener as it was
        // written.
        r.url = rueckweg.toString(QUrl::FullyEncoded);
        kalvero::net::httpGet(r, &seite);
        // The signal may come during the request or shortly after it, so the count is tried again
        // for up to ten seconds.
        QTRY_COMPARE_WITH_TIMEOUT(fehler.size(), 1, 10000);
        QCOMPARE(fehler.first().first().toString(), meldung);
        QVERIFY(!f.google->googlekalenderverbunden());
        QVERIFY(f.server.tokenabrufe().isEmpty());

        // A refusal must end the first attempt completely. If it were still regarded as waiting
        // for an answer, no second page would open.
        QVERIFY(!f.google->GoogleConnect());
        QCOMPARE(geoeffnet.size(), 2);
    }

    // No consent without the installation's client, and no token to an unencrypted address
    // other than this machine; nothing is sent then.
    void anmeldungWirdVerweigert_data()
    {
        // An empty adresse keeps the fake server's address and at the same time selects the case
        // without tokens.
        QTest::addColumn<QString>("client");
        QTest::addColumn<QString>("adresse");
        QTest::addColumn<QString>("meldung");
        QTest::newRow("ohne Client") << QString() << QString() << u"fehlt die Client-ID"_s;
        QTest::newRow("unverschlüsselt") << u"client-1"_s << u"http://kalender.example/calendar/v3"_s
                                         << u"ist nicht verschlüsselt (HTTPS)"_s;
    }
    void anmeldungWirdVerweigert()
    {
        QFETCH(QString, client);
        QFETCH(QString, adresse);
        QFETCH(QString, meldung);
        Googlefixture f(false);
        // Each case needs its own start. Without a token the connect would have to ask for
        // consent, which needs the client. With a token it would go straight to the calendar
        // address, where the encryption is checked.
        f.kalendertokens.schreiben(u"access"_s, adresse.isEmpty() ? QString() : u"zugriff-1"_s);
        f.kalendertokens.schreiben(u"refresh"_s, QString());
        Googleadressen adressen = f.adressen();
        if (!adresse.isEmpty())
            adressen.kalender = adresse;
        // Built apart from the fixture's object, which received its addresses and client when it
        // was created. Token stores and database are shared.
        Googleabgleich google([&f] { return f.modul.dm.ADOConnection1; }, f.kalendertokens, f.kontakttokens, adressen,
            Googleclient { client, QString() });
        QUrl geoeffnet;
        Googlezugang::setzeBrowser([&](const QUrl &url) { geoeffnet = url; });
        const auto zurueck = qScopeGuard([] { Googlezugang::setzeBrowser({}); });
        try {
            // Both refusals are thrown to the caller at once, unlike an error that comes back from
            // the consent page.
            google.GoogleConnect();
            QFAIL("no error");
        } catch (const Googlefehler &fehler) {
            QVERIFY2(fehler.message().contains(meldung), qPrintable(fehler.message()));
        }
        QVERIFY(geoeffnet.isEmpty());
        // Not even a token request has gone out.
        QVERIFY(f.server.anfragen().isEmpty());
    }

    // What of a contact goes to Google Contacts.
    void kontaktFelder_data()
    {
        // The date 1.1.1900 stands for "no birthday" just like an invalid date, and the day after
        // it is the first that is passed on. The expected number of mails starts at 1 although the
        // test sets no first address.
        QTest::addColumn<QString>("email2");
        QTest::addColumn<QDate>("geburt");
        QTest::addColumn<int>("mails");
        QTest::addColumn<bool>("geburtstag");
        QTest::newRow("eine Adresse, 1.1.1900") << QString() << QDate(1900, 1, 1) << 1 << false;
        QTest::newRow("zwei Adressen, 2.1.1900") << u"b@firma.de"_s << QDate(1900, 1, 2) << 2 << true;
        QTest::newRow("ohne Geburtsdatum") << QString() << QDate() << 1 << false;
    }
    void kontaktFelder()
    {
        QFETCH(QString, email2);
        QFETCH(QDate, geburt);
        Googlekontaktdaten k;
        k.vorname = u"Hans"_s;
        k.nachname = u"Müller"_s;
        k.titel = u"Dr."_s;
        k.geburtsdatum = geburt;
        k.email2 = email2;
        k.telefonPrivat = u"0211 1"_s;
        k.telefax = u"0211 2"_s;
        k.telefonAuto = u"0171 3"_s;
        // Works on the plain data alone, without server or database, so the fields can be checked
        // in the result directly.
        const QJsonObject p = googlePerson(k);
        const QJsonArray mails = p.value(u"emailAddresses"_s).toArray();
        QTEST(int(mails.size()), "mails");
        if (mails.size() == 2)
            QCOMPARE(mails[1].toObject().value(u"type"_s).toString(), u"work"_s);
        QTEST(p.contains(u"birthdays"_s), "geburtstag");
        QCOMPARE(p.value(u"names"_s).toArray().first().toObject().value(u"honorificPrefix"_s).toString(), u"Dr."_s);
        // One address entry is present although none was filled in, whereas a web page that is not
        // set leaves no urls at all.
        QCOMPARE(p.value(u"addresses"_s).toArray().size(), 1);
        QVERIFY(!p.contains(u"urls"_s));
        QStringList arten;
        for (const QJsonValue &n : p.value(u"phoneNumbers"_s).toArray())
            arten << n.toObject().value(u"type"_s).toString();
        // Fixes both the order and the mapping: the private number becomes main, the fax homeFax
        // and the car phone workMobile.
        QCOMPARE(arten, (QStringList { u"main"_s, u"homeFax"_s, u"workMobile"_s }));
    }

    // The contact window's export: a new contact is created and keeps its id; the next export
    // updates the same Google contact; a contact outside every group joins "My Contacts".
    void kontaktExport_data()
    {
        engines_data();
    }
    void kontaktExport()
    {
        KALVERO_ENGINE_ROW();
        Googlefixture f(postgres);
        // The group has to be known to the server before the export, since the last part of the
        // test adds a contact to it.
        f.server.gruppeHinzufuegen(u"contactGroups/myContacts"_s, u"myContacts"_s, u"Meine Kontakte"_s);
        f.db().exec(u"INSERT INTO stamm (Referenz, Kundennummer, Vorname, Nachname, Email, Internet, TelefonMobil)"
                    " VALUES (7, 'K-7', 'Hans', 'Müller', 'h@mueller.de', 'mueller.de', '0171 1')"_s);
        kalvero::db::Dataset &stamm = *f.modul.dm.tablestamm;
        stamm.open();
        // The export takes the row on which the dataset stands, so it is placed on contact 7
        // first.
        QVERIFY(stamm.locate(u"Referenz"_s, 7.0));
        QCOMPARE(kontaktNachGoogle(*f.google, stamm), Googleexport::Uebertragen);
        // Read from the table, not from the dataset: the id has to be stored, or the next export
        // would create the person again.
        const QString id = f.db().scalar(u"SELECT GoogleID FROM stamm WHERE Referenz = 7"_s).toString();
        QCOMPARE(id, u"people/c1"_s);
        QCOMPARE(f.db().scalar(u"SELECT DisplayName FROM GoogleContactGroups"_s).toString(), u"Meine Kontakte"_s);
        QJsonObject person = f.server.personen().first();
        QCOMPARE(person.value(u"urls"_s).toArray().first().toObject().value(u"type"_s).toString(), u"homePage"_s);

        // Changed in the table alone. googlekontaktspeichern gets nothing but the key and must
        // read the new name itself.
        f.db().exec(u"UPDATE stamm SET Nachname = 'Müller-Lüdenscheidt' WHERE Referenz = 7"_s);
        QCOMPARE(f.google->googlekontaktspeichern(u"7"_s), id);
        // Still one person, so the second export changed the first one instead of adding another.
        QCOMPARE(f.server.personen().size(), 1);
        person = f.server.personen().first();
        QCOMPARE(person.value(u"names"_s).toArray().first().toObject().value(u"familyName"_s).toString(),
            u"Müller-Lüdenscheidt"_s);

        // A contact that Google holds outside every group is added to "My Contacts".
        f.server.personOhneGruppe(u"people/frei"_s);
        // Points the contact to a person that belongs to no group on the server.
        f.db().exec(u"UPDATE stamm SET GoogleID = 'people/frei' WHERE Referenz = 7"_s);
        QCOMPARE(f.google->googlekontaktspeichern(u"7"_s), u"people/frei"_s);
        // Counted over the whole test: the two exports before needed no such request, this one
        // needed exactly one.
        QCOMPARE(anfragenMit(f.server, u"POST /v1/contactGroups/myContacts/members:modify"_s).size(), 1);
        // An empty key gives an empty id, and so does a text that merely begins with a number. The
        // key must be a number as a whole.
        QCOMPARE(f.google->googlekontaktspeichern(QString()), QString());
        QCOMPARE(f.google->googlekontaktspeichern(u"7 OR 1=1"_s), QString());
    }

    // The dashboard's refresh runs the synchronisation when it is switched on. A failure goes
    // once to the log, names no token and opens no message box or browser.
    void dashboardSynchronisiert()
    {
        Googlefixture f(false);
        const QString ordner = kalvero::test::freshDir(u"programm_dashboard"_s) + u'/';
        // The dashboard works with gf.google(), not with the fixture's object, so the addresses
        // and the client have to be written into the program folder that gf is given.
        kalvero::InstallationSettings installation(ordner);
        installation.setValue(u"GoogleTokenadresse"_s, f.server.token());
        installation.setValue(u"GoogleKalenderadresse"_s, f.server.kalender());
        installation.setValue(u"GoogleClientID"_s, u"client-1"_s);
        TGF gf(ordner);
        GF = &gf;
        // gf has its own token store in this folder; the one of the fixture is not used here.
        gf.googleTokens().schreiben(u"access"_s, u"zugriff-1"_s);
        gf.googleTokens().schreiben(u"refresh"_s, u"erneuerung-1"_s);
        // The dashboard finds the routine by this name. NichtErfragen keeps a run without a user
        // from opening the consent page.
        fensterregister().registrierenAblauf(u"GoogleSyncCalendaritems"_s,
            [&gf] { gf.google().GoogleSyncCalendaritems(Googleabgleich::Zustimmung::NichtErfragen); });
        QUrl geoeffnet;
        Googlezugang::setzeBrowser([&](const QUrl &adresse) { geoeffnet = adresse; });
        // Runs before gf is destroyed, which matters because the registered routine refers to gf.
        const auto zurueck = qScopeGuard([] {
            fensterregister().entfernen(u"GoogleSyncCalendaritems"_s);
            Googlezugang::setzeBrowser({});
            GF = nullptr;
        });
        f.server.terminHinzufuegen(u"kalender1"_s,
            f.server.termin(u"e1"_s, tag(1, 10), tag(1, 11), QDateTime(heute, QTime(6, 0), Qt::UTC)));
        TDashboard dashboard;
        // The tokens still match, so the refresh imports the one event.
        dashboard.actAktualisierenExecute();
        QCOMPARE(zeilen(f.db()), 1);

        // From now on access and refresh token are both refused, so each run must fail. Two runs
        // follow to show that a repeated failure is not logged again.
        f.server.setzeTokens(u"zugriff-neu"_s, u"erneuerung-neu"_s);
        dashboard.actAktualisierenExecute();
        dashboard.actAktualisierenExecute();
        QString protokoll;
        for (const QFileInfo &datei : QDir(ordner + u"log"_s).entryInfoList(QDir::Files)) {
            QFile d(datei.filePath());
            QVERIFY(d.open(QIODevice::ReadOnly));
            protokoll += QString::fromUtf8(d.readAll());
        }
        QCOMPARE(protokoll.count(u"Google-Synchronisation"_s), 1);
        // The beginnings match old and new tokens alike, and the last text covers the client's
        // secret from the fixture.
        for (const QString &geheim : { u"zugriff-"_s, u"erneuerung-"_s, u"geheim"_s })
            QVERIFY2(!protokoll.contains(geheim), qPrintable(protokoll));
        QVERIFY(geoeffnet.isEmpty());
        QVERIFY2(f.meldungen.entries().isEmpty(), qPrintable(f.meldungen.texts().join(u'\n')));
    }

    // The calendar window's Google page: both buttons work; the import refuses without a
    // calendar or with the sync off; a failing import shows the error and changes nothing.
    void kalenderfenster_data()
    {
        engines_data();
    }
    void kalenderfenster()
    {
        KALVERO_ENGINE_ROW();
        Googlefixture f(postgres);
        // The window takes its Google settings from the program folder through GF, so the folder
        // is filled before gf is created. All four addresses are set to the fake server, which
        // keeps the test off the network.
        pw().programmpfad = kalvero::test::freshDir(u"programm"_s) + u'/';
        kalvero::InstallationSettings installation(pw().programmpfad);
        installation.setValue(u"GoogleAnmeldeadresse"_s, f.server.anmeldung());
        installation.setValue(u"GoogleTokenadresse"_s, f.server.token());
        installation.setValue(u"GoogleKalenderadresse"_s, f.server.kalender());
        installation.setValue(u"GoogleKontakteadresse"_s, f.server.kontakte());
        installation.setValue(u"GoogleClientID"_s, u"client-1"_s);
        TGF gf(pw().programmpfad);
        GF = &gf;
        const auto ohneGf = qScopeGuard([] { GF = nullptr; });
        gf.googleTokens().schreiben(u"access"_s, u"zugriff-1"_s);
        f.server.terminHinzufuegen(u"kalender1"_s,
            f.server.termin(u"e1"_s, tag(1, 10), tag(1, 11), QDateTime(heute, QTime(6, 0), Qt::UTC)));
        // Declared after gf and its guard, so the window is closed and destroyed while GF is still
        // set.
        TTerminkalender fenster;
        fenster.show();
        fenster.seiten()->setCurrentIndex(TTerminkalender::SeiteGoogle);
        QAction *verbinden = fenster.findChild<QAction *>(u"actGoogleVerbinden"_s);
        QAction *abgleichen = fenster.findChild<QAction *>(u"actGoogleSynchronisieren"_s);
        // The pointers are tested before they are used, so an action that was not found fails the
        // check instead of crashing.
        QVERIFY(verbinden && verbinden->isEnabled() && abgleichen && abgleichen->isEnabled());
        // Pictures for the eye when KALVERO_SCREENSHOTS names a folder.
        const QString bilder = postgres ? QString() : qEnvironmentVariable("KALVERO_SCREENSHOTS");
        // Taken for SQLite only: bilder is empty in the PostgreSQL run, which would otherwise
        // overwrite the same files.
        if (!bilder.isEmpty())
            fenster.grab().save(bilder + u"/google_leer.png"_s);

        // The stored tokens are valid, so connecting needs no consent, shows no message and fills
        // the calendar list.
        verbinden->trigger();
        QVERIFY2(f.meldungen.entries().isEmpty(), qPrintable(f.meldungen.texts().join(u'\n')));
        QCOMPARE(f.db().scalar(u"SELECT COUNT(*) FROM GoogleCalendars"_s).toInt(), 1);

        // The two conditions are tested one at a time. First the calendar is chosen and the sync
        // is off, then the sync is on and the calendar empty, so each message can be traced to one
        // cause.
        f.db().exec(u"UPDATE GoogleSettings SET GoogleSync = :aus"_s, { { u"aus"_s, f.db().toDb(false) } });
        abgleichen->trigger();
        QCOMPARE(f.meldungen.texts().last(), u"Synchronisation ist noch nicht aktiviert"_s);
        f.db().exec(u"UPDATE GoogleSettings SET GoogleSync = :an, GoogleCalendarID = ''"_s,
            { { u"an"_s, f.db().toDb(true) } });
        abgleichen->trigger();
        QCOMPARE(f.meldungen.texts().last(), u"GoogleCalendar ist noch nicht ausgewählt"_s);
        QCOMPARE(zeilen(f.db()), 0);

        f.db().exec(u"UPDATE GoogleSettings SET GoogleCalendarID = 'kalender1'"_s);
        // With both conditions met, the very first page fails. The error is used up by that one
        // request.
        f.server.fehlerBeiSeite(1);
        // The two refusals have already left messages, so the new one is counted from here.
        const int vorher = f.meldungen.entries().size();
        abgleichen->trigger();
        QCOMPARE(f.meldungen.entries().size(), vorher + 1);
        QVERIFY2(f.meldungen.texts().last().contains(u"Google antwortet nicht wie erwartet"_s),
            qPrintable(f.meldungen.texts().last()));
        QCOMPARE(zeilen(f.db()), 0);

        // The same click works now that the error is spent. The number of messages stays, and the
        // event arrives, so the failed run has not blocked the next one.
        abgleichen->trigger();
        QCOMPARE(f.meldungen.entries().size(), vorher + 1);
        QCOMPARE(zeilen(f.db()), 1);
        if (!bilder.isEmpty())
            fenster.grab().save(bilder + u"/google_verbunden.png"_s);
    }
};

// The window and the dashboard are widgets, so the generated main() needs the full application
// object; the include below brings in the moc code for the class in this source file.
QTEST_MAIN(TestGoogleabgleich)
#include "tst_googleabgleich.moc"
