#pragma once

#include <atomic>

// Bounds how many call texts wait for the screen at once. The rate limits bound each source, but
// forged sources share the screen: while it is busy (a long text being fitted, a slow board), the
// link drops what would wait beyond `limit` instead of queueing it without end. Above the burst
// one source may send, so the operator's or the unit's own calls never meet it. The link thread
// adds, the screen's thread takes.
class CallBacklog
{
public:
    static constexpr int limit = 64;

    // Whether one more call may wait; if so it counts as waiting until taken().
    bool tryAdd()
    {
        if (m_waiting.fetch_add(1, std::memory_order_relaxed) >= limit) {
            m_waiting.fetch_sub(1, std::memory_order_relaxed);
            return false;
        }
        return true;
    }

    void taken() { m_waiting.fetch_sub(1, std::memory_order_relaxed); }

private:
    std::atomic<int> m_waiting{0};
};
