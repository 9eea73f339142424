/*
 * Hands out one SystemClock, built on the first call, for the whole program.
 */
#include "Clock.h"

#include "SystemClock.h"

Clock &Clock::system()
{
    static SystemClock clock;
    return clock;
}
