/*
 * Gives the program's clock its readings and timers: nowMs reads one QElapsedTimer, and each timer
 * is a ClockTimer driving a QTimer it parents, which takes the single-shot setting and timer type
 * only when armed and whose timeout is relayed as the ClockTimer's own.
 */
#include "SystemClock.h"

#include <QElapsedTimer>
#include <QTimer>

#include "ClockTimer.h"

namespace {

class SystemClockTimer : public ClockTimer
{
  public:
    explicit SystemClockTimer(QObject *parent)
        : ClockTimer(parent)
        , m_timer(this)
    {
        connect(&m_timer, &QTimer::timeout, this, &ClockTimer::timeout);
    }

    void stop() override
    {
        m_timer.stop();
    }
    bool isActive() const override
    {
        return m_timer.isActive();
    }
    int remainingTime() const override
    {
        return m_timer.remainingTime();
    }

  protected:
    void arm(int ms) override
    {
        m_timer.setSingleShot(isSingleShot());
        m_timer.setTimerType(timerType());
        m_timer.start(ms);
    }

  private:
    QTimer m_timer;
};

} // namespace

qint64 SystemClock::nowMs() const
{
    // Started on the first call, so readings count from it.
    static const QElapsedTimer since = [] {
        QElapsedTimer timer;
        timer.start();
        return timer;
    }();
    return since.elapsed();
}

ClockTimer *SystemClock::createTimer(QObject *parent)
{
    return new SystemClockTimer(parent);
}
