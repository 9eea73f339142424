#pragma once

#include <QElapsedTimer>

#include "GpioAccess.h"
#include "OperatorButton.h"

// A GPIO access whose lines the test sets: levels and edges at times the test chooses, on a
// clock the test moves (or the real one, for the timer's own tests).
class FakeGpio : public GpioAccess
{
public:
    explicit FakeGpio(Hold hold = {5 * msNs, 20 * msNs})
        : m_hold(hold)
    {
    }

    static constexpr qint64 msNs = 1000000;

    void prepare(const QVector<GpioLine> &lines) override
    {
        m_lines = lines;
        emit prepared();
    }
    Hold hold() const override { return m_hold; }
    qint64 nowNs() const override { return m_realClock ? m_clock.nsecsElapsed() : m_nowNs; }
    bool polled() const override { return false; }
    QString describe() const override { return QStringLiteral("a fake"); }
    QStringList lineIds() const override
    {
        QStringList ids;
        for (const GpioLine &line : m_lines)
            ids << line.text();
        return ids;
    }

    void setNowMs(qint64 ms) { m_nowNs = ms * msNs; }
    void useRealClock()
    {
        m_realClock = true;
        m_clock.start();
    }

    // The line seen at `low` now (its first read or an edge).
    void level(int index, bool low) { emit observed(index, low, nowNs()); }
    // An edge that happened at `ms`, delivered now.
    void levelAt(int index, bool low, qint64 ms) { emit observed(index, low, ms * msNs); }
    void fail(const QString &text) { emit failed(text); }

private:
    Hold m_hold;
    qint64 m_nowNs = 0;
    bool m_realClock = false;
    QElapsedTimer m_clock;
    QVector<GpioLine> m_lines;
};

// The four buttons on lines 0 to 3, in button order.
inline QVector<GpioLine> fourLines()
{
    QVector<GpioLine> lines;
    int number = 0;
    for (const QString &name : OperatorButton::names()) {
        GpioLine line;
        line.button = name;
        line.number = number++;
        lines << line;
    }
    return lines;
}
