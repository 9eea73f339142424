#pragma once

#include <httplib.h>

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

// The HTTP server's threads: one a connection, at most `connections` at once (a live page
// holds one for as long as it is open). A connection beyond those is still answered, by a
// thread of its own that only refuses ("refusing()" is true there), so it neither waits nor
// queues. Every thread is named; shutdown joins them all.
class PhoneConnectionPool : public httplib::TaskQueue
{
public:
    explicit PhoneConnectionPool(int connections);
    ~PhoneConnectionPool() override;

    void enqueue(std::function<void()> fn) override;
    void shutdown() override;

    // True on the thread that answers the connections beyond the limit.
    static bool refusing();

private:
    struct Queue
    {
        std::deque<std::function<void()>> tasks;
    };

    void run(Queue &queue, bool refuser, int number);

    const int m_connections;
    std::mutex m_mutex;
    std::condition_variable m_ready;
    Queue m_work;
    Queue m_refused;
    int m_busy = 0;
    bool m_shutdown = false;
    std::vector<std::thread> m_threads;
};
