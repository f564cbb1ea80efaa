#include "../core/hauptdatenbank.h"
#include "correspondence/kalender/planereintrag.h"
#include "correspondence/kalender/terminauswahl.h"
#include "platform/db/dataset.h"
#include "platform/db/values.h"

#include <QtTest>

using namespace Qt::StringLiterals;
using kalvero::db::Connection;
using kalvero::db::QueryDataset;

namespace {

// The day the planner shows first in these tests: Tuesday 10 March 2026.
const QDate auswahlTag(2026, 3, 10);

QDateTime auswahlUm(const QDate &tag, int stunde, int minute = 0)
{
    return QDateTime(tag, QTime(stunde, minute));
}

QString auswahlTermin(Connection &db, const QVariantMap &werte)
{
    const QString uid = kalvero::db::newGuid();
    QStringList spalten { u"UID"_s };
    QStringList platz { u":UID"_s };
    QVariantMap parameter { { u"UID"_s, uid } };
    for (auto it = werte.cbegin(); it != werte.cend(); ++it) {
        spalten << it.key();
        platz << u':' + it.key();
        parameter.insert(it.key(), kalvero::db::toDb(it.value(), db.dialect()));
    }
    db.exec(
        u"INSERT INTO TermineNeu (%1) VALUES (%2)"_s.arg(spalten.join(u','), platz.join(u',')), parameter);
    return uid;
}

// The UIDs the selection reads, in its order.
QStringList auswahlLesen(const std::shared_ptr<Connection> &db, const Terminauswahl &auswahl)
{
    QueryDataset q(db);
    q.setSql(auswahl.sql);
    for (auto it = auswahl.parameter.cbegin(); it != auswahl.parameter.cend(); ++it)
        q.setParam(it.key(), it.value());
    q.setSort(u"Beginn"_s);
    q.open();
    QStringList uids;
    for (q.first(); !q.eof(); q.next())
        uids << q.value(u"UID"_s).toString();
    return uids;
}

void beideMaschinen(const std::function<void(const char *engine, bool postgres)> &zeilen)
{
    for (const bool postgres : { false, true })
        zeilen(postgres ? "postgres" : "sqlite", postgres);
}

} // namespace

class TestTerminauswahl : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        kalvero::test::prepareEnvironment();
    }

    // One row of a kind, open or done, at a moment relative to the shown day, under the three
    // switches: loaded into the planner or not.
    void tagesansicht_data()
    {
        QTest::addColumn<bool>("postgres");
        QTest::addColumn<int>("art");
        QTest::addColumn<bool>("erledigt");
        QTest::addColumn<QDateTime>("beginn");
        QTest::addColumn<bool>("keineWv");
        QTest::addColumn<bool>("erledigteZeigen");
        QTest::addColumn<bool>("aktivitaeten");
        QTest::addColumn<bool>("geladen");
        const QDate d = auswahlTag;
        beideMaschinen([d](const char *m, bool pg) {
            const auto row = [m, pg](const char *name) {
                return &QTest::newRow(
                    qPrintable(u"%1 %2"_s.arg(QString::fromLatin1(m), QString::fromLatin1(name))));
            };
            *row("appointment on the day")
                << pg << 0 << false << auswahlUm(d, 10) << false << false << false << true;
            *row("3 days before, midnight")
                << pg << 0 << false << auswahlUm(d.addDays(-3), 0) << false << false << false << true;
            *row("4 days before") << pg << 0 << false << auswahlUm(d.addDays(-4), 10) << false << false
                                  << false << false;
            *row("10 days after, midnight")
                << pg << 0 << false << auswahlUm(d.addDays(10), 0) << false << false << false << true;
            *row("10 days after, 09:00")
                << pg << 0 << false << auswahlUm(d.addDays(10), 9) << false << false << false << false;
            *row("service follow-up")
                << pg << 5 << false << auswahlUm(d, 8) << false << false << false << true;
            *row("birthday") << pg << 6 << false << auswahlUm(d, 0) << false << false << false << true;
            *row("holiday") << pg << 4 << false << auswahlUm(d, 0) << false << false << false << false;
            *row("open follow-up") << pg << 1 << false << auswahlUm(d, 7, 30) << false << false << false
                                   << true;
            *row("follow-up done yesterday")
                << pg << 1 << true << auswahlUm(d, 7, 30) << false << false << false << false;
            *row("done follow-up, done ones shown")
                << pg << 1 << true << auswahlUm(d, 7, 30) << false << true << false << true;
            *row("open follow-up, follow-ups off")
                << pg << 1 << false << auswahlUm(d, 7, 30) << true << false << false << false;
            *row("done follow-up, follow-ups off, done shown")
                << pg << 1 << true << auswahlUm(d, 7, 30) << true << true << false << false;
            *row("activity, switch off")
                << pg << 2 << false << auswahlUm(d, 11) << false << false << false << false;
            *row("activity, switch on")
                << pg << 2 << false << auswahlUm(d, 11) << false << false << true << true;
        });
    }
    void tagesansicht()
    {
        QFETCH(bool, postgres);
        QFETCH(int, art);
        QFETCH(bool, erledigt);
        QFETCH(QDateTime, beginn);
        QFETCH(bool, keineWv);
        QFETCH(bool, erledigteZeigen);
        QFETCH(bool, aktivitaeten);
        QFETCH(bool, geladen);
        const auto db = neueHauptdatenbank(postgres);
        const QString uid = auswahlTermin(*db,
            { { u"TerminArt"_s, art }, { u"Beginn"_s, beginn }, { u"Ende"_s, beginn.addSecs(3600) },
                { u"TerminErledigt"_s,
                    erledigt ? QVariant(auswahlUm(auswahlTag.addDays(-1), 0)) : QVariant() } });
        Terminfilter f;
        f.anzeigeWiedervorlagen = keineWv;
        f.erledigteAnzeigen = erledigteZeigen;
        f.aktivitaetenKalender = aktivitaeten;
        QCOMPARE(auswahlLesen(db, tagesansichtAuswahl(f, auswahlTag)).contains(uid), geladen);
    }

    void tagesansichtSortiertNachBeginn()
    {
        const auto db = neueHauptdatenbank(false);
        const QString spaet
            = auswahlTermin(*db, { { u"TerminArt"_s, 0 }, { u"Beginn"_s, auswahlUm(auswahlTag, 15) } });
        const QString frueh
            = auswahlTermin(*db, { { u"TerminArt"_s, 0 }, { u"Beginn"_s, auswahlUm(auswahlTag, 8) } });
        QCOMPARE(auswahlLesen(db, tagesansichtAuswahl({}, auswahlTag)), (QStringList { frueh, spaet }));
    }

    // "Datum von" 1 March to "Datum bis" 10 March: the end day counts only at its midnight.
    void liste_data()
    {
        QTest::addColumn<bool>("postgres");
        QTest::addColumn<QDateTime>("beginn");
        QTest::addColumn<bool>("geladen");
        beideMaschinen([](const char *m, bool pg) {
            const auto row = [m](const char *name) {
                return &QTest::newRow(
                    qPrintable(u"%1 %2"_s.arg(QString::fromLatin1(m), QString::fromLatin1(name))));
            };
            *row("10 March 00:00") << pg << auswahlUm(QDate(2026, 3, 10), 0) << true;
            *row("10 March 09:00") << pg << auswahlUm(QDate(2026, 3, 10), 9) << false;
            *row("1 March 00:00") << pg << auswahlUm(QDate(2026, 3, 1), 0) << true;
            *row("28 February 23:59") << pg << auswahlUm(QDate(2026, 2, 28), 23, 59) << false;
        });
    }
    void liste()
    {
        QFETCH(bool, postgres);
        QFETCH(QDateTime, beginn);
        QFETCH(bool, geladen);
        const auto db = neueHauptdatenbank(postgres);
        // The list shows every kind.
        const QString uid = auswahlTermin(*db, { { u"TerminArt"_s, 4 }, { u"Beginn"_s, beginn } });
        QCOMPARE(
            auswahlLesen(db, listenAuswahl(QDate(2026, 3, 1), QDate(2026, 3, 10))).contains(uid), geladen);
    }

    // Today is 10 March and the planner was moved back: a plain appointment of 90 days ago lies in
    // the planner's range but before the 60 days.
    void rueckwirkend_data()
    {
        QTest::addColumn<bool>("postgres");
        QTest::addColumn<bool>("nur60");
        QTest::addColumn<int>("art");
        QTest::addColumn<bool>("erledigt");
        QTest::addColumn<int>("tageZurueck");
        QTest::addColumn<int>("planerZurueck");
        QTest::addColumn<bool>("geladen");
        beideMaschinen([](const char *m, bool pg) {
            const auto row = [m](const char *name) {
                return &QTest::newRow(
                    qPrintable(u"%1 %2"_s.arg(QString::fromLatin1(m), QString::fromLatin1(name))));
            };
            *row("ticked, 90 days ago") << pg << true << 0 << false << 90 << 88 << false;
            *row("not ticked, 90 days ago") << pg << false << 0 << false << 90 << 88 << true;
            *row("ticked, 59 days ago") << pg << true << 0 << false << 59 << 59 << true;
            *row("done follow-up never") << pg << false << 1 << true << 88 << 88 << false;
            *row("open follow-up") << pg << false << 1 << false << 88 << 88 << true;
        });
    }
    void rueckwirkend()
    {
        QFETCH(bool, postgres);
        QFETCH(bool, nur60);
        QFETCH(int, art);
        QFETCH(bool, erledigt);
        QFETCH(int, tageZurueck);
        QFETCH(int, planerZurueck);
        QFETCH(bool, geladen);
        const auto db = neueHauptdatenbank(postgres);
        const QDate heute = auswahlTag;
        const QString uid = auswahlTermin(*db,
            { { u"TerminArt"_s, art }, { u"Beginn"_s, auswahlUm(heute.addDays(-tageZurueck), 9) },
                { u"TerminErledigt"_s, erledigt ? QVariant(auswahlUm(heute, 0)) : QVariant() } });
        Terminfilter f;
        f.erledigteAnzeigen = true; // not asked by this reload: it shows open follow-ups only
        QCOMPARE(auswahlLesen(db, rueckwirkendAuswahl(f, nur60, heute, heute.addDays(-planerZurueck)))
                     .contains(uid),
            geladen);
    }

    // The month sheet of March 2026 runs from Monday 23 February to Sunday 5 April.
    void monatsblatt_data()
    {
        QTest::addColumn<bool>("postgres");
        QTest::addColumn<QDateTime>("beginn");
        QTest::addColumn<bool>("geladen");
        beideMaschinen([](const char *m, bool pg) {
            const auto row = [m](const char *name) {
                return &QTest::newRow(
                    qPrintable(u"%1 %2"_s.arg(QString::fromLatin1(m), QString::fromLatin1(name))));
            };
            *row("first day of the sheet") << pg << auswahlUm(QDate(2026, 2, 23), 0) << true;
            *row("day before the sheet") << pg << auswahlUm(QDate(2026, 2, 22), 23, 59) << false;
            *row("last day of the sheet, evening") << pg << auswahlUm(QDate(2026, 4, 5), 22) << true;
            *row("day after the sheet") << pg << auswahlUm(QDate(2026, 4, 6), 0) << false;
        });
    }
    void monatsblatt()
    {
        QFETCH(bool, postgres);
        QFETCH(QDateTime, beginn);
        QFETCH(bool, geladen);
        QCOMPARE(monatsblattBeginn(QDate(2026, 3, 17)), QDate(2026, 2, 23));
        const auto db = neueHauptdatenbank(postgres);
        const QString uid = auswahlTermin(*db, { { u"TerminArt"_s, 6 }, { u"Beginn"_s, beginn } });
        QCOMPARE(auswahlLesen(db, monatsAuswahl(QDate(2026, 3, 17))).contains(uid), geladen);
    }

    // Colour, edge, image and link of a planner entry from its row.
    void planereintrag_data()
    {
        QTest::addColumn<int>("art");
        QTest::addColumn<int>("color");
        QTest::addColumn<int>("pfarbe");
        QTest::addColumn<bool>("alarm");
        QTest::addColumn<QVariant>("referenz");
        QTest::addColumn<int>("farbe");
        QTest::addColumn<int>("bild");
        QTest::addColumn<QString>("link");
        QTest::newRow("own colour") << 0 << 255 << 0 << false << QVariant() << 255 << 4 << QString();
        QTest::newRow("staff colour wins")
            << 0 << 255 << 65280 << false << QVariant() << 65280 << 4 << QString();
        QTest::newRow("no colour becomes yellow")
            << 0 << 0 << 65280 << false << QVariant() << 65535 << 4 << QString();
        QTest::newRow("alarm shows image 3")
            << 0 << 255 << 0 << true << QVariant(1234.0) << 255 << 3 << u"1234"_s;
        QTest::newRow("birthday: text only, no image")
            << 6 << 255 << 0 << true << QVariant(7.0) << 255 << -1 << u"7"_s;
    }
    void planereintrag()
    {
        QFETCH(int, art);
        QFETCH(int, color);
        QFETCH(int, pfarbe);
        QFETCH(bool, alarm);
        QFETCH(QVariant, referenz);
        QFETCH(int, farbe);
        QFETCH(int, bild);
        QFETCH(QString, link);
        const auto db = neueHauptdatenbank(false);
        auswahlTermin(*db,
            { { u"TerminArt"_s, art }, { u"Beginn"_s, auswahlUm(auswahlTag, 9) },
                { u"Ende"_s, auswahlUm(auswahlTag, 10) }, { u"Color"_s, color }, { u"PFarbe"_s, pfarbe },
                { u"Alarm"_s, alarm }, { u"Referenz"_s, referenz }, { u"Betreff"_s, u"Beratung"_s } });
        QueryDataset q(db);
        q.setSql(u"SELECT * FROM TermineNeu"_s);
        q.open();
        const Planereintrag e = planereintragAus(q);
        QCOMPARE(e.farbe, farbe);
        QCOMPARE(e.randfarbe, pfarbe);
        QCOMPARE(e.bild, bild);
        QCOMPARE(e.link, link);
        QCOMPARE(planerbeschriftung(e, 0), art == 6 ? u"Beratung"_s : u"09:00-10:00 Beratung"_s);
        QCOMPARE(planerbeschriftung(e, 1), u"Beratung"_s);
    }

    void kontaktlinks()
    {
        QVERIFY(kontaktlink(u"12"_s));
        QVERIFY(!kontaktlink(u"0"_s));
        QVERIFY(!kontaktlink(QString()));
    }
};

QTEST_MAIN(TestTerminauswahl)
#include "tst_terminauswahl.moc"
