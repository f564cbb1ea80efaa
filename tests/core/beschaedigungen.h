#pragma once

#include "dbadmin/databasechecker.h"
#include "dbadmin/kontaktsuchindex.h"
#include "dbadmin/reparaturmarke.h"
#include "hauptdatenbank.h"
#include "platform/db/sqlitefile.h"

#include <QFile>
#include <QRandomGenerator>
#include <QSet>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QtTest>
#include <functional>

// Damaged main databases for the repair paths: a main database with 40 000 contacts (skewed
// German surnames, one name about 12 %), and the kinds of damage a disk or a crash leaves.
namespace kalvero::test {

inline constexpr qint64 seitengroesse = 4096;

// The file of the main database with the contacts, made once per test program; each test
// takes a copy.
inline QString grosseHauptdatenbank()
{
    static QTemporaryDir ordner;
    static const QString datei = [] {
        const QString pfad = ordner.filePath(QStringLiteral("persdat.db"));
        QFile::copy(sqliteHauptvorlage(), pfad);
        auto db = db::Connection::openSqlite(pfad, QStringLiteral("grosseHauptdatenbank"));
        // Written in one statement with the contacts' triggers set aside, and the search tables
        // built afterwards in one pass: row by row the triggers would take minutes.
        QStringList trigger;
        for (QSqlQuery q = db->exec(QStringLiteral(
                 "SELECT sql FROM sqlite_master WHERE type = 'trigger' AND tbl_name = 'stamm'"));
             q.next();)
            trigger << q.value(0).toString();
        db->transaction([&] {
            for (QSqlQuery q = db->exec(QStringLiteral(
                     "SELECT name FROM sqlite_master WHERE type = 'trigger' AND tbl_name = 'stamm'"));
                 q.next();)
                db->exec(QStringLiteral("DROP TRIGGER ") + db->quoteIdentifier(q.value(0).toString()));
            // Every eighth contact is a Müller, the others spread over nine names with numbers.
            db->exec(QStringLiteral(
                "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 40000) "
                "INSERT INTO stamm (Referenz, Nachname, Vorname, Kundennummer, Ort, TelefonPrivat, "
                "Geburtsdatum) "
                "SELECT i, CASE WHEN i % 8 = 0 THEN 'Müller' ELSE "
                "  CASE (i * 7919) % 9 WHEN 0 THEN 'Schmidt' WHEN 1 THEN 'Schneider' WHEN 2 THEN 'Fischer' "
                "  WHEN 3 THEN 'Weber' WHEN 4 THEN 'Meyer' WHEN 5 THEN 'Wagner' WHEN 6 THEN 'Becker' "
                "  WHEN 7 THEN 'Özdemir' ELSE 'Ähren' END || (i % 700) END, "
                "'Vorname' || (i % 300), 'K' || i, 'München', '089 ' || (100000 + i), "
                "date('1950-01-01', '+' || (i % 20000) || ' days') || ' 00:00:00' FROM n"));
            for (const QString &sql : std::as_const(trigger))
                db->exec(sql);
        });
        schema::kontaktsuchindex::neuAufbauen(*db);
        db->exec(QStringLiteral("PRAGMA wal_checkpoint(TRUNCATE)"));
        return pfad;
    }();
    return datei;
}

// The leaf pages of a table and the rows on each, as the engine's page statistics give them.
inline QHash<qint64, qint64> blattseiten(const QString &datei, const QString &tabelle)
{
    QHash<qint64, qint64> seiten;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("blattseiten"));
        db.setDatabaseName(datei);
        db.setConnectOptions(QStringLiteral("QSQLITE_OPEN_READONLY"));
        if (db.open()) {
            QSqlQuery q(db);
            q.prepare(
                QStringLiteral("SELECT pageno, ncell FROM dbstat WHERE name = ? AND pagetype = 'leaf'"));
            q.addBindValue(tabelle);
            q.exec();
            while (q.next())
                seiten.insert(q.value(0).toLongLong(), q.value(1).toLongLong());
        }
        db.close();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("blattseiten"));
    return seiten;
}

// One kind of damage: it changes the file and names the pages it hit.
struct Beschaedigung
{
    QString name;
    std::function<QSet<qint64>(const QString &datei)> anwenden;
};

inline qint64 seitenzahl(const QString &datei)
{
    return QFileInfo(datei).size() / seitengroesse;
}

inline void seiteUeberschreiben(const QString &datei, qint64 seite, char zeichen)
{
    QFile f(datei);
    QVERIFY(f.open(QIODevice::ReadWrite));
    QVERIFY(f.seek((seite - 1) * seitengroesse));
    QCOMPARE(f.write(QByteArray(seitengroesse, zeichen)), seitengroesse);
}

inline const QString innereSeite = QStringLiteral("an inner page of the contacts");

inline QList<Beschaedigung> beschaedigungen()
{
    return {
        { QStringLiteral("one random page in the middle"),
            [](const QString &datei) {
                const qint64 seiten = seitenzahl(datei);
                const qint64 seite = seiten / 3 + QRandomGenerator(7).bounded(seiten / 3);
                seiteUeberschreiben(datei, seite, '\xA5');
                return QSet<qint64> { seite };
            } },
        { innereSeite,
            [](const QString &datei) {
                // The page that leads to the middle leaves of the contacts: the leaves stay whole.
                QSqlDatabase db
                    = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("innen"));
                db.setDatabaseName(datei);
                qint64 seite = 0;
                if (db.open()) {
                    QSqlQuery q(db);
                    q.exec(QStringLiteral("SELECT pageno FROM dbstat WHERE name = 'stamm' AND pagetype = "
                                          "'internal' AND path <> '/' ORDER BY path"));
                    QList<qint64> innen;
                    while (q.next())
                        innen << q.value(0).toLongLong();
                    seite = innen.isEmpty() ? 0 : innen.at(innen.size() / 2);
                }
                db.close();
                db = QSqlDatabase();
                QSqlDatabase::removeDatabase(QStringLiteral("innen"));
                if (seite > 0)
                    seiteUeberschreiben(datei, seite, '\0');
                return QSet<qint64> { seite };
            } },
        { QStringLiteral("torn last 10 %"),
            [](const QString &datei) {
                const qint64 seiten = seitenzahl(datei);
                const qint64 bleiben = seiten * 9 / 10;
                QFile f(datei);
                f.resize(bleiben * seitengroesse);
                QSet<qint64> weg;
                for (qint64 seite = bleiben + 1; seite <= seiten; ++seite)
                    weg.insert(seite);
                return weg;
            } },
        { QStringLiteral("zeroed header page"),
            [](const QString &datei) {
                seiteUeberschreiben(datei, 1, '\0');
                return QSet<qint64> { 1 };
            } },
    };
}

// The contacts on the leaves that the damage left whole.
inline qint64 kontakteUnbeschaedigterSeiten(
    const QHash<qint64, qint64> &blaetter, const QSet<qint64> &getroffen)
{
    qint64 zeilen = 0;
    for (auto it = blaetter.cbegin(); it != blaetter.cend(); ++it) {
        if (!getroffen.contains(it.key()))
            zeilen += it.value();
    }
    return zeilen;
}

// A repaired main database: sound, with at least 99 % of the contacts on the pages the damage
// left whole, its marker cleared so that the connect upgrades it, and complete after that
// upgrade: every table, column and index, the search tables following the contacts.
inline void pruefeReparierteHauptdatenbank(const QString &datei, qint64 erwartet)
{
    QVERIFY(db::sqliteIntegrityProblems(datei).isEmpty());
    auto db = db::Connection::openSqlite(datei, QStringLiteral("repariert"));
    const qint64 kontakte = db->scalar(QStringLiteral("SELECT COUNT(*) FROM stamm")).toLongLong();
    QVERIFY2(kontakte * 100 >= erwartet * 99 && kontakte <= 40000,
        qPrintable(QStringLiteral("%1 of %2 contacts").arg(kontakte).arg(erwartet)));
    QVERIFY(schema::reparaturmarkeGesetzt(*db));
    TDatabaseChecker checker;
    QStringList protokoll;
    checker.setAnzeige({ {}, {}, {}, [&](const QString &text) { protokoll << text; } });
    const UpgradeErgebnis ergebnis = checker.datenbankcheck(*db);
    QVERIFY2(ergebnis.fehlgeschlagen.isEmpty(), qPrintable(protokoll.join(u'\n')));
    QVERIFY(ergebnis.markerGeschrieben);
    const schema::LayoutReport bericht = schema::checkLayout(*db);
    QVERIFY2(bericht.complete(), qPrintable(bericht.description()));
    const auto indizes = [](db::Connection &c) {
        return c.scalar(QStringLiteral("SELECT COUNT(*) FROM sqlite_master WHERE type = 'index'")).toInt();
    };
    QCOMPARE(
        indizes(*db), indizes(*db::Connection::openSqlite(sqliteHauptvorlage(), QStringLiteral("vorlage"))));
    for (const QString &suche : { schema::kontaktsuchindex::tabelle, schema::kontaktsuchindex::teiltabelle })
        QCOMPARE(
            db->scalar(QStringLiteral("SELECT COUNT(*) FROM ") + db->quoteIdentifier(suche)).toLongLong(),
            kontakte);
}

// Data rows "art" for a test over the kinds of damage; the damaged inner page, which only the
// scan of unreached leaves mends, is the routine's own test (each row takes a while).
inline void beschaedigungenAlsZeilen(bool auchInnereSeite = false)
{
    QTest::addColumn<int>("art");
    const QList<Beschaedigung> arten = beschaedigungen();
    for (int i = 0; i < arten.size(); ++i) {
        if (auchInnereSeite || arten.at(i).name != innereSeite)
            QTest::newRow(qPrintable(arten.at(i).name)) << i;
    }
}

} // namespace kalvero::test
