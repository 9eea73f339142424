/*
 * Runs a fixed set of named worker threads plus one extra refusing thread, all waiting on one
 * mutex and condition variable. enqueue sends each task to the work queue while m_busy is under
 * the limit, and to the refused queue otherwise. m_busy goes up in enqueue and down only after a
 * work task finishes, so the limit counts queued and running tasks together. shutdown sets the
 * flag, wakes every thread and joins them, and threads finish what is queued before they exit.
 */
#include "PhoneConnectionPool.h"

#include <pthread.h>

#include <string>

namespace {

// Set once per thread in run, so refusing() answers for whichever thread calls it.
thread_local bool t_refusing = false;

} // namespace

PhoneConnectionPool::PhoneConnectionPool(int connections)
    : m_connections(connections)
{
    m_threads.reserve(size_t(connections) + 1);
    for (int i = 0; i < connections; ++i)
        m_threads.emplace_back([this, i] { run(m_work, false, i); });
    // The single refusing thread serves m_refused in order, so refused connections are answered
    // one at a time.
    m_threads.emplace_back([this] { run(m_refused, true, 0); });
}

PhoneConnectionPool::~PhoneConnectionPool()
{
    shutdown();
}

bool PhoneConnectionPool::refusing()
{
    return t_refusing;
}

void PhoneConnectionPool::enqueue(std::function<void()> fn)
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        // Counted from here, so that a burst of connections cannot all slip into the queue.
        if (m_busy < m_connections) {
            ++m_busy;
            m_work.tasks.push_back(std::move(fn));
        } else {
            m_refused.tasks.push_back(std::move(fn));
        }
    }
    // notify_all because both kinds of thread wait on m_ready, and one woken thread might serve
    // the other queue.
    m_ready.notify_all();
}

void PhoneConnectionPool::shutdown()
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        // A second call, such as the destructor's after an explicit shutdown, finds the threads
        // already joined and returns.
        if (m_shutdown && m_threads.empty())
            return;
        m_shutdown = true;
    }
    m_ready.notify_all();
    for (std::thread &thread : m_threads)
        thread.join();
    m_threads.clear();
}

void PhoneConnectionPool::run(Queue &queue, bool refuser, int number)
{
    const std::string name = refuser ? std::string("phone-refuse") : "phone-http-" + std::to_string(number);
    pthread_setname_np(pthread_self(), name.c_str());
    t_refusing = refuser;
    for (;;) {
        std::function<void()> task;
        {
            std::unique_lock<std::mutex> lock(m_mutex);
            m_ready.wait(lock, [&] { return m_shutdown || !queue.tasks.empty(); });
            // Connections accepted before the end are still answered and closed.
            if (queue.tasks.empty())
                return;
            task = std::move(queue.tasks.front());
            queue.tasks.pop_front();
        }
        task();
        // Refused tasks were never counted in m_busy, so only work threads give a slot back.
        if (!refuser) {
            std::lock_guard<std::mutex> lock(m_mutex);
            --m_busy;
        }
    }
}
