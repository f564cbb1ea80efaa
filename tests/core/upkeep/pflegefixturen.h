#pragma once

#include "core/upkeep/pflegeanzeige.h"
#include "platform/db/connection.h"
#include "platform/db/values.h"
#include "testenv.h"

#include <QRegularExpression>
#include <QStringList>
#include <QtTest>

// Records what the upkeep shows in the status bar and writes to the log.
struct Anzeigeprotokoll
{
    QStringList status;
    QStringList protokoll;

    Pflegeanzeige anzeige()
    {
        return { [this](const QString &text) { status.append(text); },
            [this](const QString &text) { protokoll.append(text); } };
    }
};

// A program folder of its own for the running test row, with a trailing slash.
inline QString programmordnerDerZeile()
{
    QString name = QStringLiteral("%1_%2").arg(
        QString::fromLatin1(QTest::currentTestFunction()), QString::fromLatin1(QTest::currentDataTag()));
    name.replace(QRegularExpression(QStringLiteral("[^A-Za-z0-9]+")), QStringLiteral("_"));
    return kalvero::test::freshDir(name) + QLatin1Char('/');
}

// One value of a statement in the program's type for the column type.
inline QVariant wertAls(kalvero::db::Connection &db, const QString &sql, kalvero::db::ColumnType typ,
    const QVariantMap &parameter = {})
{
    return kalvero::db::fromDb(db.scalar(sql, parameter), typ);
}

// The first column of every row of a statement, as text.
inline QStringList spalteAlsText(kalvero::db::Connection &db, const QString &sql)
{
    QStringList werte;
    QSqlQuery abfrage = db.exec(sql);
    while (abfrage.next())
        werte.append(abfrage.value(0).toString());
    return werte;
}
