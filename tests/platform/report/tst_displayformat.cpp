#include "platform/report/displayformat.h"

#include <QtTest>

using namespace Qt::StringLiterals;
using kalvero::report::DisplayFormat;

class TestDisplayFormat : public QObject
{
    Q_OBJECT

private slots:
    void formats_data()
    {
        QTest::addColumn<QString>("pattern");
        QTest::addColumn<QVariant>("value");
        QTest::addColumn<QString>("expected");
        QTest::newRow("money with grouping")
            << u"#,##0.00 €"_s << QVariant(1234567.891) << u"1.234.567,89 €"_s;
        QTest::newRow("negative money") << u"#,##0.00 €"_s << QVariant(-1234.5) << u"-1.234,50 €"_s;
        QTest::newRow("half away from zero") << u"0.00"_s << QVariant(2.675) << u"2,68"_s;
        QTest::newRow("negative half away from zero") << u"0.00"_s << QVariant(-2.675) << u"-2,68"_s;
        QTest::newRow("no minus for a rounded zero") << u"0.00"_s << QVariant(-0.001) << u"0,00"_s;
        QTest::newRow("optional decimals") << u"#,##0.##"_s << QVariant(1500.5) << u"1.500,5"_s;
        QTest::newRow("whole number") << u"#,##0"_s << QVariant(999.5) << u"1.000"_s;
        QTest::newRow("leading zeros") << u"000"_s << QVariant(7) << u"007"_s;
        QTest::newRow("negative section") << u"#,##0.00;(#,##0.00)"_s << QVariant(-5) << u"(5,00)"_s;
        QTest::newRow("zero section") << u"0.00;-0.00;'–'"_s << QVariant(0.0) << u"–"_s;
        QTest::newRow("percent stays literal") << u"0.0 %"_s << QVariant(19) << u"19,0 %"_s;
        QTest::newRow("number held as text") << u"#,##0.00"_s << QVariant(u"1234.5"_s) << u"1.234,50"_s;
        QTest::newRow("text that is no number") << u"#,##0.00"_s << QVariant(u"n. v."_s) << u"n. v."_s;
        QTest::newRow("date") << u"dd.MM.yyyy"_s << QVariant(QDate(2024, 3, 5)) << u"05.03.2024"_s;
        QTest::newRow("date with month name")
            << u"d. MMMM yyyy"_s << QVariant(QDate(2024, 3, 5)) << u"5. März 2024"_s;
        QTest::newRow("date held as text")
            << u"dd.MM.yyyy"_s << QVariant(u"2024-03-05 14:30:00"_s) << u"05.03.2024"_s;
        QTest::newRow("yes no") << u"ja;nein"_s << QVariant(false) << u"nein"_s;
        QTest::newRow("default double") << QString() << QVariant(12.5) << u"12,5"_s;
        QTest::newRow("default large double") << QString() << QVariant(1234567.0) << u"1234567"_s;
        QTest::newRow("default date time at midnight")
            << QString() << QVariant(QDateTime(QDate(2024, 3, 5), QTime(0, 0))) << u"05.03.2024"_s;
        QTest::newRow("default date time")
            << QString() << QVariant(QDateTime(QDate(2024, 3, 5), QTime(9, 15))) << u"05.03.2024 09:15"_s;
        QTest::newRow("default null") << QString() << QVariant() << QString();
        QTest::newRow("default bytes print nothing")
            << QString() << QVariant(QByteArray("\x89PNG")) << QString();
    }

    void formats()
    {
        QFETCH(QString, pattern);
        QFETCH(QVariant, value);
        QFETCH(QString, expected);
        QCOMPARE(DisplayFormat(pattern).apply(value), expected);
    }
};

QTEST_GUILESS_MAIN(TestDisplayFormat)
#include "tst_displayformat.moc"
