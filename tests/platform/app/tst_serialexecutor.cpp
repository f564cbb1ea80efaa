#include "platform/app/serialexecutor.h"

#include <QtTest>
#include <algorithm>
#include <stdexcept>
#include <thread>
#include <vector>

using kalvero::SerialExecutor;

class TestSerialExecutor : public QObject
{
    Q_OBJECT

private slots:
    // Posted jobs run in the order given, all on one thread other than the caller's.
    void postedJobsRunInOrderOnOneThread()
    {
        std::vector<int> order;
        std::vector<std::thread::id> threads;
        SerialExecutor executor;
        std::vector<std::future<int>> results;
        for (int i = 0; i < 20; ++i)
            results.push_back(executor.post([&order, &threads, i] {
                order.push_back(i);
                threads.push_back(std::this_thread::get_id());
                return i * i;
            }));
        for (int i = 0; i < 20; ++i)
            QCOMPARE(results[i].get(), i * i);
        QCOMPARE(order.size(), 20u);
        QVERIFY(std::is_sorted(order.begin(), order.end()));
        QCOMPARE(std::count(threads.begin(), threads.end(), threads.front()), 20);
        QVERIFY(threads.front() != std::this_thread::get_id());
    }

    // What a job throws reaches whoever waits for it; the executor runs on.
    void exceptionReachesTheCaller()
    {
        SerialExecutor executor;
        auto failed = executor.post([]() -> int { throw std::runtime_error("kaputt"); });
        QVERIFY_THROWS_EXCEPTION(std::runtime_error, failed.get());
        QVERIFY_THROWS_EXCEPTION(std::runtime_error, executor.run([] { throw std::runtime_error("kaputt"); }));
        QCOMPARE(executor.run([] { return 7; }), 7);
    }

    // Jobs still queued when the executor is destroyed run before it ends.
    void queuedJobsRunAtDestruction()
    {
        std::promise<void> release;
        std::vector<int> done;
        {
            SerialExecutor executor;
            executor.post([gate = release.get_future()]() mutable { gate.wait(); });
            for (int i = 0; i < 3; ++i)
                executor.post([&done, i] { done.push_back(i); });
            release.set_value();
        }
        QCOMPARE(done, (std::vector<int> { 0, 1, 2 }));
    }
};

QTEST_GUILESS_MAIN(TestSerialExecutor)
#include "tst_serialexecutor.moc"
