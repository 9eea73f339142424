#include "Clock.h"

#include <QElapsedTimer>
#include <QTimer>

namespace {

class SystemTimer : public Clock::Timer
{
public:
    SystemTimer(bool singleShot, std::function<void()> fire)
    {
        m_timer.setSingleShot(singleShot);
        // A gantry lamp or a link deadline must never come early.
        m_timer.setTimerType(Qt::PreciseTimer);
        QObject::connect(&m_timer, &QTimer::timeout, std::move(fire));
    }

    void start(int ms) override { m_timer.start(ms); }
    void stop() override { m_timer.stop(); }
    bool isActive() const override { return m_timer.isActive(); }

private:
    QTimer m_timer;
};

class SystemClock : public Clock
{
public:
    SystemClock() { m_elapsed.start(); }

    qint64 nowMs() const override { return m_elapsed.elapsed(); }

    std::unique_ptr<Timer> timer(bool singleShot, std::function<void()> fire) override
    {
        return std::make_unique<SystemTimer>(singleShot, std::move(fire));
    }

private:
    QElapsedTimer m_elapsed;
};

} // namespace

Clock &Clock::system()
{
    static SystemClock clock;
    return clock;
}
