/*
 * Splits the product version at its dots and requires exactly two parts, the first of which parses
 * as an integer.
 */
#include "platform/version.h"

#include <QtTest>

class TestVersion : public QObject
{
    Q_OBJECT
private slots:
    void productVersionIsDotted()
    {
        const QStringList parts = kalvero::productVersion().split(QLatin1Char('.'));
        QCOMPARE(parts.size(), 2);
        bool ok = false;
        parts.at(0).toInt(&ok);
        QVERIFY(ok);
    }
};

QTEST_GUILESS_MAIN(TestVersion)
#include "tst_version.moc"
