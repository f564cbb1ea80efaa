#pragma once

#include <condition_variable>
#include <deque>
#include <functional>
#include <future>
#include <mutex>
#include <thread>
#include <type_traits>

namespace kalvero::server {

// One thread that runs the jobs given to it one after the other. A database
// transaction of the remote-database endpoint spans several HTTP requests,
// which arrive on any worker thread, while its connection may only be used by
// the thread that opened it: the transaction's work runs here instead.
class SerialExecutor
{
public:
    SerialExecutor();
    // Runs the jobs still queued, then ends the thread.
    ~SerialExecutor();
    SerialExecutor(const SerialExecutor &) = delete;
    SerialExecutor &operator=(const SerialExecutor &) = delete;

    // Runs job on the executor's thread and waits for its result; an exception
    // of the job is rethrown here.
    template <typename Job> auto run(Job &&job) -> std::invoke_result_t<Job>
    {
        std::packaged_task<std::invoke_result_t<Job>()> task(std::forward<Job>(job));
        auto result = task.get_future();
        post([&task] { task(); });
        return result.get();
    }

private:
    void post(std::function<void()> job);
    void loop();

    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::deque<std::function<void()>> m_jobs;
    bool m_stopping = false;
    std::thread m_thread;
};

} // namespace kalvero::server
