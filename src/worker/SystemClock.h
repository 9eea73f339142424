#pragma once

#include "Clock.h"

// The machine's monotonic clock, with QTimer behind each timer. Clock::system() is the one in use.
class SystemClock : public Clock
{
  public:
    qint64 nowMs() const override;
    ClockTimer *createTimer(QObject *parent = nullptr) override;
};
