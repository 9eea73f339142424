#pragma once

#include <QObject>

// A timer made by a Clock, used as a QTimer is: repeating unless made single-shot, restarted by
// start() when it runs, timeout() each time it falls due.
class ClockTimer : public QObject
{
    Q_OBJECT

  public:
    using QObject::QObject;

    // Starts, or starts again, with the interval given, which stays.
    void start(int ms);
    // Starts, or starts again, with the interval set.
    void start();
    virtual void stop() = 0;
    virtual bool isActive() const = 0;
    // Milliseconds until it falls due (0 when overdue), -1 while stopped.
    virtual int remainingTime() const = 0;

    // Changing it while running starts the timer again.
    void setInterval(int ms);
    int interval() const
    {
        return m_intervalMs;
    }
    void setSingleShot(bool singleShot)
    {
        m_singleShot = singleShot;
    }
    bool isSingleShot() const
    {
        return m_singleShot;
    }
    // How exactly a real timer keeps its interval (as QTimer's); a manual clock keeps it exactly.
    void setTimerType(Qt::TimerType type)
    {
        m_timerType = type;
    }
    Qt::TimerType timerType() const
    {
        return m_timerType;
    }

  signals:
    void timeout();

  protected:
    // Runs the timer from now on for the interval, replacing any run in progress.
    virtual void arm(int ms) = 0;

  private:
    int m_intervalMs = 0;
    bool m_singleShot = false;
    Qt::TimerType m_timerType = Qt::CoarseTimer;
};
