/*
 * Tests the rules for tasks in the Notizen table: the priority texts, creating a task and saving
 * one. The database cases open a dataset on the table, let the rule functions work on it and check
 * both the dataset's state and the stored rows. They run on both engines through shared data rows.
 */
#include "../core/hauptdatenbank.h"
#include "correspondence/aufgaben/aufgabenregeln.h"
#include "platform/db/dataset.h"
#include "platform/db/values.h"

#include <QtTest>

using namespace Qt::StringLiterals;
using kalvero::db::DatasetState;
using kalvero::db::TableDataset;

class TestAufgabenregeln : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        kalvero::test::prepareEnvironment();
    }

    void texte_data()
    {
        // Held as a QVariant because a stored priority can be null. Null and values outside the
        // list, such as 7, give an empty text.
        QTest::addColumn<QVariant>("prioritaet");
        QTest::addColumn<QString>("text");
        QTest::newRow("lowest") << QVariant(0) << u"Sehr niedrig"_s;
        QTest::newRow("normal") << QVariant(2) << u"Normal"_s;
        QTest::newRow("highest") << QVariant(4) << u"Sehr hoch"_s;
        QTest::newRow("outside the list") << QVariant(7) << QString();
        QTest::newRow("no value") << QVariant() << QString();
    }
    void texte()
    {
        QFETCH(QVariant, prioritaet);
        QTEST(aufgabeText(aufgabePrioritaeten(), prioritaet), "text");
    }

    // Called by the _data slots below. Qt Test does not run a slot whose name ends in _data as a
    // test.
    void engines_data()
    {
        QTest::addColumn<bool>("postgres");
        QTest::newRow("sqlite") << false;
        QTest::newRow("postgres") << true;
    }

    // The first task in an empty table leaves the placeholder and the task due a day later;
    // the second adds no further placeholder.
    void ersteAufgabe_data()
    {
        engines_data();
    }
    void ersteAufgabe()
    {
        KALVERO_ENGINE_ROW();
        const auto db = neueHauptdatenbank(postgres);
        TableDataset aufgaben(db);
        aufgaben.setTableName(u"Notizen"_s);
        aufgaben.open();
        const QDateTime jetzt(QDate(2026, 3, 10), QTime(14, 37, 12));
        // Posts the row itself: the state below is Browse again and both rows are already in the
        // table.
        neueAufgabe(aufgaben, jetzt);

        QCOMPARE(db->scalar(u"SELECT COUNT(*) FROM Notizen"_s).toInt(), 2);
        // The column name is quoted because KEY is an SQL keyword; PostgreSQL then also takes its
        // case literally.
        QCOMPARE(db->scalar(u"SELECT COUNT(*) FROM Notizen WHERE \"key\" = :key AND DueDate IS NULL AND"
                            " Complete IS NULL AND Subject IS NULL AND Priority IS NULL"_s,
                       { { u"key"_s, aufgabePlatzhalterKey } })
                     .toInt(),
            1);
        QCOMPARE(aufgaben.state(), DatasetState::Browse);
        // The dataset has to stand on the new task, not on the placeholder created with it.
        QVERIFY(aufgaben.value(u"Key"_s).toString() != aufgabePlatzhalterKey);
        QCOMPARE(aufgaben.value(u"DueDate"_s).toDateTime(), jetzt.addDays(1));
        QCOMPARE(aufgaben.value(u"CreationDate"_s).toDateTime(), jetzt);
        QCOMPARE(aufgabeText(aufgabePrioritaeten(), aufgaben.value(u"Priority"_s)), u"Normal"_s);
        QCOMPARE(aufgaben.value(u"Complete"_s).toBool(), false);
        QCOMPARE(aufgaben.value(u"Project"_s).toInt(), 0);

        neueAufgabe(aufgaben, jetzt.addSecs(60));
        QCOMPARE(db->scalar(u"SELECT COUNT(*) FROM Notizen"_s).toInt(), 3);
        QCOMPARE(db->scalar(u"SELECT COUNT(*) FROM Notizen WHERE \"key\" = :key"_s,
                       { { u"key"_s, aufgabePlatzhalterKey } })
                     .toInt(),
            1);
    }

    // A save that fails says why and keeps the user's values in edit instead of losing them.
    void speichernScheitert_data()
    {
        engines_data();
    }
    void speichernScheitert()
    {
        KALVERO_ENGINE_ROW();
        const auto db = neueHauptdatenbank(postgres);
        TableDataset aufgaben(db);
        aufgaben.setTableName(u"Notizen"_s);
        aufgaben.open();
        neueAufgabe(aufgaben, QDateTime(QDate(2026, 3, 10), QTime(9, 0)));
        // Nothing is being edited here, and that counts as success: an empty text means no error.
        QCOMPARE(aufgabeSpeichern(aufgaben), QString());

        aufgaben.edit();
        // The 101 characters are what makes the save fail, on both engines alike.
        aufgaben.setValue(u"Subject"_s, QString(101, u'x'));
        const QString meldung = aufgabeSpeichern(aufgaben);
        QVERIFY2(meldung.startsWith(u"Die Aufgabe konnte nicht gespeichert werden"_s), qPrintable(meldung));
        QCOMPARE(aufgaben.state(), DatasetState::Edit);
        QCOMPARE(aufgaben.value(u"Subject"_s).toString().size(), 101);

        // No second edit() is needed, since the failed save left the dataset in edit.
        aufgaben.setValue(u"Subject"_s, u"Rückruf Müller"_s);
        QCOMPARE(aufgabeSpeichern(aufgaben), QString());
        // The placeholder has no Subject, so the condition leaves just the task.
        QCOMPARE(db->scalar(u"SELECT Subject FROM Notizen WHERE Subject IS NOT NULL"_s).toString(),
            u"Rückruf Müller"_s);
    }
};

QTEST_GUILESS_MAIN(TestAufgabenregeln)
#include "tst_aufgabenregeln.moc"
