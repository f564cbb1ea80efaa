#include "core/common/fehlergrenze.h"
#include "core/common/messagesink.h"
#include "platform/app/error.h"
#include "platform/db/errors.h"

#include <QPushButton>
#include <QtTest>
#include <functional>

using namespace Qt::StringLiterals;

using Wurf = std::function<void()>;
Q_DECLARE_METATYPE(Wurf)

// The program's application object as the net under every event handler: what a slot or
// a timer throws is shown as its German message and the program goes on.
class TestFehlergrenze : public QObject
{
    Q_OBJECT

private slots:
    void fehlerImHandler_data()
    {
        QTest::addColumn<Wurf>("wurf");
        QTest::addColumn<QStringList>("gezeigt");
        QTest::newRow("rule") << Wurf([] { throw kalvero::Error(u"Bitte geben Sie ein Datum ein."_s); })
                              << QStringList { u"Bitte geben Sie ein Datum ein."_s };
        QTest::newRow("engine") << Wurf([] {
            throw kalvero::db::DbError(u"Der Datensatz konnte nicht gespeichert werden."_s, u"INSERT"_s);
        }) << QStringList { u"Der Datensatz konnte nicht gespeichert werden."_s };
        QTest::newRow("input") << Wurf([] { throw kalvero::db::ValidationError(u"Kein gültiges Datum."_s); })
                               << QStringList { u"Kein gültiges Datum."_s };
        QTest::newRow("unknown type") << Wurf([] { throw 42; }) << QStringList { unbekannterFehlerText() };
        QTest::newRow("silent abort") << Wurf([] { kalvero::db::abort(); }) << QStringList {};
    }
    void fehlerImHandler()
    {
        QFETCH(Wurf, wurf);
        RecordingMessageSink meldungenSink;
        ScopedMessageSink sink(meldungenSink);
        QPushButton knopf(u"Speichern"_s);
        int geklickt = 0;
        connect(&knopf, &QPushButton::clicked, this, [&] {
            ++geklickt;
            wurf();
        });
        knopf.show();
        QTest::mouseClick(&knopf, Qt::LeftButton);
        QCOMPARE(geklickt, 1);
        // Shown after the event, not inside the handler that failed.
        QVERIFY(meldungenSink.texts().isEmpty());
        QCoreApplication::processEvents();
        QTEST(meldungenSink.texts(), "gezeigt");
        // The program goes on: the next click is handled as the first.
        QTest::mouseClick(&knopf, Qt::LeftButton);
        QCoreApplication::processEvents();
        QCOMPARE(geklickt, 2);
    }

    // An error that comes back with every event (a timer, a repaint) is shown once until the
    // user has seen it, then again when it comes back after that.
    void wiederholterFehlerEinmal()
    {
        RecordingMessageSink meldungenSink;
        ScopedMessageSink sink(meldungenSink);
        QPushButton knopf(u"Aktualisieren"_s);
        connect(&knopf, &QPushButton::clicked, this,
            [] { throw kalvero::Error(u"Die Verbindung zur Datenbank ist unterbrochen."_s); });
        knopf.show();
        for (int mal = 0; mal < 3; ++mal)
            QTest::mouseClick(&knopf, Qt::LeftButton);
        QCoreApplication::processEvents();
        QCOMPARE(meldungenSink.texts(), QStringList { u"Die Verbindung zur Datenbank ist unterbrochen."_s });
        QTest::mouseClick(&knopf, Qt::LeftButton);
        QCoreApplication::processEvents();
        QCOMPARE(meldungenSink.texts().size(), 2);
    }
};

int main(int argc, char **argv)
{
    Anwendung anwendung(argc, argv);
    TestFehlergrenze test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_fehlergrenze.moc"
