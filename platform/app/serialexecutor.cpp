/*
 * Callers queue jobs under the mutex; the one worker thread takes them from the front and runs
 * each outside the lock, so a job may queue more.
 */
#include "platform/app/serialexecutor.h"

namespace kalvero {

SerialExecutor::SerialExecutor()
    : m_thread([this] { loop(); })
{ }

SerialExecutor::~SerialExecutor()
{
    {
        const std::lock_guard lock(m_mutex);
        m_stopping = true;
    }
    m_wake.notify_one();
    m_thread.join();
}

void SerialExecutor::enqueue(std::function<void()> job)
{
    {
        const std::lock_guard lock(m_mutex);
        m_jobs.push_back(std::move(job));
    }
    m_wake.notify_one();
}

void SerialExecutor::loop()
{
    for (;;) {
        std::function<void()> job;
        {
            std::unique_lock lock(m_mutex);
            m_wake.wait(lock, [this] { return m_stopping || !m_jobs.empty(); });
            // Empty here means stopping, since the wait ends for no other reason; jobs still
            // queued are run first.
            if (m_jobs.empty())
                return;
            job = std::move(m_jobs.front());
            m_jobs.pop_front();
        }
        job();
    }
}

} // namespace kalvero
