#pragma once

#include <condition_variable>
#include <deque>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <thread>
#include <type_traits>

namespace kalvero {

// One thread that runs the jobs given to it one after the other, in the order given. Used
// where a resource may only be touched by the thread that made it: a database connection
// whose transaction spans several requests, a mail session read while the window repaints.
class SerialExecutor
{
public:
    SerialExecutor();
    // Runs the jobs still queued, then ends the thread.
    ~SerialExecutor();
    SerialExecutor(const SerialExecutor &) = delete;
    SerialExecutor &operator=(const SerialExecutor &) = delete;

    // Queues job and returns at once; the future holds its result, or what it threw, once it
    // has run.
    template <typename Job> auto post(Job job) -> std::future<std::invoke_result_t<Job &>>
    {
        auto task = std::make_shared<std::packaged_task<std::invoke_result_t<Job &>()>>(std::move(job));
        auto result = task->get_future();
        enqueue([task] { (*task)(); });
        return result;
    }

    // Runs job on the executor's thread and waits for its result; an exception of the job is
    // rethrown here.
    template <typename Job> auto run(Job job) -> std::invoke_result_t<Job &>
    {
        return post(std::move(job)).get();
    }

private:
    void enqueue(std::function<void()> job);
    void loop();

    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::deque<std::function<void()>> m_jobs;
    bool m_stopping = false;
    std::thread m_thread; // last: starts once the rest is there
};

} // namespace kalvero
