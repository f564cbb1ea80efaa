#pragma once

#include <QFile>
#include <QProcess>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QString>
#include <QStringList>
#include <QtTest>

namespace kalvero::test {

// A small SQLite file in write-ahead mode: a table of contacts with skewed German
// surnames and one of notes.
inline void schreibeBeispieldatenbank(const QString &datei, int zeilen = 3000)
{
    static const QStringList namen
        = { QStringLiteral("Müller"), QStringLiteral("Müller"), QStringLiteral("Müller"),
              QStringLiteral("Schmidt"), QStringLiteral("Schmidt"), QStringLiteral("Schneider"),
              QStringLiteral("Fischer"), QStringLiteral("Weiß"), QStringLiteral("Größer") };
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("beispiel"));
        db.setDatabaseName(datei);
        QVERIFY(db.open());
        QSqlQuery q(db);
        QVERIFY(q.exec(QStringLiteral("PRAGMA journal_mode=WAL")));
        QVERIFY(q.exec(QStringLiteral("PRAGMA wal_autocheckpoint=0")));
        QVERIFY(q.exec(QStringLiteral("CREATE TABLE stamm (nr INTEGER PRIMARY KEY, name TEXT, notiz TEXT)")));
        QVERIFY(q.exec(QStringLiteral("CREATE TABLE notizen (nr INTEGER PRIMARY KEY, text TEXT)")));
        QVERIFY(db.transaction());
        QVERIFY(q.prepare(QStringLiteral("INSERT INTO stamm (name, notiz) VALUES (?, ?)")));
        for (int i = 0; i < zeilen; ++i) {
            q.addBindValue(namen.at(i % namen.size()) + QString::number(i));
            q.addBindValue(QString(200, QChar(u'a' + i % 26)));
            QVERIFY(q.exec());
        }
        QVERIFY(q.exec(QStringLiteral("INSERT INTO notizen (text) VALUES ('leer'), ('')")));
        QVERIFY(db.commit());
        db.close();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("beispiel"));
}

// Overwrites one page of the file (4096 bytes from the page's start) with garbage.
inline void beschaedigeSeite(const QString &datei, int seite)
{
    QFile f(datei);
    QVERIFY(f.open(QIODevice::ReadWrite));
    QVERIFY(f.seek(qint64(seite - 1) * 4096));
    QCOMPARE(f.write(QByteArray(4096, '\xA5')), qint64(4096));
}

inline QByteArray dateiinhalt(const QString &datei)
{
    QFile f(datei);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// The sqlite3 program with the file open after a first read: another program that
// holds the database, as long as the object lives.
class FremdesProgramm
{
public:
    explicit FremdesProgramm(const QString &datei)
    {
        m_prozess.start(QStringLiteral("sqlite3"), { datei });
        if (!m_prozess.waitForStarted())
            QFAIL("sqlite3 does not start");
        m_prozess.write("SELECT count(*) FROM sqlite_schema;\n");
        if (!m_prozess.waitForReadyRead(10000))
            QFAIL("sqlite3 does not answer");
    }
    ~FremdesProgramm()
    {
        m_prozess.closeWriteChannel();
        m_prozess.waitForFinished(10000);
    }
    FremdesProgramm(const FremdesProgramm &) = delete;
    FremdesProgramm &operator=(const FremdesProgramm &) = delete;

private:
    QProcess m_prozess;
};

} // namespace kalvero::test
