/*
 * Keeps the interval here and leaves each start of a run to the subclass's arm().
 */
#include "ClockTimer.h"

void ClockTimer::start(int ms)
{
    m_intervalMs = ms;
    arm(m_intervalMs);
}

void ClockTimer::start()
{
    arm(m_intervalMs);
}

void ClockTimer::setInterval(int ms)
{
    m_intervalMs = ms;
    if (isActive())
        arm(m_intervalMs);
}
