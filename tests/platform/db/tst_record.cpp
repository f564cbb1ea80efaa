#include "platform/db/record.h"

#include <QtTest>

using namespace Qt::StringLiterals;
using kalvero::db::ColumnType;
using kalvero::db::Record;

namespace {

const QList<ColumnType> typen { ColumnType::Text, ColumnType::DateTime, ColumnType::Bool, ColumnType::Long,
    ColumnType::Currency };

// A stored row as SQLite returns it, one field short: the last field (a calculated one) has no column.
QVariantList gespeichert()
{
    return { u"Müller"_s, u"2024-02-29 13:45:00"_s, 1, u"42"_s };
}

} // namespace

class TestRecord : public QObject
{
    Q_OBJECT

private slots:
    // Each value comes in the field's type when read, as fromDb() gives it; a field past the
    // stored values is a null of its type.
    void wertBeimLesen_data()
    {
        QTest::addColumn<int>("feld");
        QTest::addColumn<QVariant>("erwartet");
        QTest::newRow("text") << 0 << QVariant(u"Müller"_s);
        QTest::newRow("date from its stored text")
            << 1 << QVariant(QDateTime(QDate(2024, 2, 29), QTime(13, 45)));
        QTest::newRow("yes/no from 0/1") << 2 << QVariant(true);
        QTest::newRow("whole number from text") << 3 << QVariant(qlonglong(42));
        QTest::newRow("field without a stored value") << 4 << QVariant(QMetaType(QMetaType::Double));
    }
    void wertBeimLesen()
    {
        QFETCH(int, feld);
        QFETCH(QVariant, erwartet);
        const Record satz(typen, gespeichert());
        QCOMPARE(satz.size(), typen.size());
        QCOMPARE(satz.at(feld).metaType(), erwartet.metaType());
        QCOMPARE(satz.at(feld).isNull(), erwartet.isNull());
        QCOMPARE(satz.at(feld), erwartet);
    }

    // A copy (the values an edit began with) compares field by field with the record that is
    // changed: what was set differs, what was set back to the same value or left alone does not,
    // whether it was read or not.
    void vergleichMitKopie_data()
    {
        QTest::addColumn<int>("feld");
        QTest::addColumn<QVariant>("neu");
        QTest::addColumn<bool>("lesenVorher");
        QTest::addColumn<bool>("gleich");
        QTest::newRow("left alone") << 1 << QVariant() << false << true;
        QTest::newRow("left alone, read before") << 1 << QVariant() << true << true;
        QTest::newRow("set to another text") << 0 << QVariant(u"Meier"_s) << false << false;
        QTest::newRow("set to the same date")
            << 1 << QVariant(QDateTime(QDate(2024, 2, 29), QTime(13, 45))) << false << true;
        QTest::newRow("set to null") << 3 << QVariant(QMetaType(QMetaType::LongLong)) << true << false;
        QTest::newRow("null field set to a value") << 4 << QVariant(1.5) << false << false;
    }
    void vergleichMitKopie()
    {
        QFETCH(int, feld);
        QFETCH(QVariant, neu);
        QFETCH(bool, lesenVorher);
        QFETCH(bool, gleich);
        Record satz(typen, gespeichert());
        if (lesenVorher)
            satz.at(feld);
        const Record vorher = satz;
        if (neu.isValid())
            satz.set(feld, neu);
        QCOMPARE(satz.same(feld, vorher), gleich);
        QCOMPARE(vorher.same(feld, satz), gleich);
        // The copy keeps its own values.
        QCOMPARE(vorher.at(feld), Record(typen, gespeichert()).at(feld));
    }

    // Two records read from different stored rows with equal values are equal.
    void gleicheWerteAusVerschiedenenZeilen()
    {
        const Record a(typen, gespeichert());
        const Record b(typen, gespeichert());
        for (qsizetype feld = 0; feld < typen.size(); ++feld)
            QVERIFY(a.same(feld, b));
        const Record c(typen, { u"Schmidt"_s, u"2024-02-29 13:45:00"_s, 0, u"42"_s });
        QVERIFY(!a.same(0, c));
        QVERIFY(a.same(1, c));
        QVERIFY(!a.same(2, c));
    }
};

QTEST_GUILESS_MAIN(TestRecord)
#include "tst_record.moc"
