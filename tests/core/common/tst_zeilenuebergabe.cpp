#include "core/common/zeilenuebergabe.h"

#include <QThread>
#include <QtTest>
#include <atomic>
#include <future>
#include <stdexcept>

class TestZeilenuebergabe : public QObject
{
    Q_OBJECT

private slots:
    // Many batches' worth of rows arrive whole, in order, on a thread other than the reader's.
    void alleZeilenInReihenfolge()
    {
        QList<QVariantList> geschrieben;
        Qt::HANDLE schreiber = nullptr;
        Zeilenuebergabe uebergabe([&](const QVariantList &zeile) {
            geschrieben << zeile;
            schreiber = QThread::currentThreadId();
        });
        QList<QVariantList> abgegeben;
        for (int i = 0; i < 5000; ++i) {
            abgegeben.append({ i, QStringLiteral("Müller %1").arg(i), QDate(1970, 1, 1).addDays(i) });
            uebergabe.abgeben(abgegeben.last());
        }
        uebergabe.beenden();
        QCOMPARE(geschrieben, abgegeben);
        QVERIFY(schreiber != QThread::currentThreadId());
    }

    // A failing writer stops the hand-over; its exception reaches the reader, no later row is
    // written.
    void fehlerDesSchreibers_data()
    {
        QTest::addColumn<int>("zeilen");
        QTest::addColumn<int>("fehlerBei");
        QTest::newRow("while rows are still handed over") << 20000 << 300;
        QTest::newRow("in the last batch") << 100 << 99;
    }

    void fehlerDesSchreibers()
    {
        QFETCH(int, zeilen);
        QFETCH(int, fehlerBei);
        int geschrieben = 0;
        Zeilenuebergabe uebergabe([&](const QVariantList &zeile) {
            if (zeile.at(0).toInt() == fehlerBei)
                throw std::runtime_error("Datenträger voll");
            ++geschrieben;
        });
        try {
            for (int i = 0; i < zeilen; ++i)
                uebergabe.abgeben({ i });
            uebergabe.beenden();
            QFAIL("the writer's error was lost");
        } catch (const std::runtime_error &fehler) {
            QCOMPARE(QByteArray(fehler.what()), QByteArray("Datenträger voll"));
        }
        QCOMPARE(geschrieben, fehlerBei);
    }

    // A reader that gives up (an error of its own) leaves without waiting for the rest: the
    // writer ends after the batch it is on, and what was not handed over is dropped.
    void abbruchOhneBeenden()
    {
        std::promise<void> angefangen;
        std::promise<void> weiter;
        std::shared_future<void> freigabe = weiter.get_future().share();
        std::atomic<int> geschrieben = 0;
        {
            Zeilenuebergabe uebergabe([&](const QVariantList &) {
                if (geschrieben == 0) {
                    angefangen.set_value();
                    freigabe.wait();
                }
                ++geschrieben;
            });
            for (int i = 0; i < 2000; ++i) // fewer than the batches that may wait
                uebergabe.abgeben({ i });
            angefangen.get_future().wait();
            weiter.set_value();
        }
        QVERIFY(geschrieben >= 256);
        QVERIFY(geschrieben < 2000);
    }
};

QTEST_GUILESS_MAIN(TestZeilenuebergabe)
#include "tst_zeilenuebergabe.moc"
