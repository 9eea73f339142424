#pragma once

#include <QByteArray>
#include <QtGlobal>

// A tap on the phone page acts now or not at all. The page sends with each press the live
// stream's last event it heard (its id is the program's clock when it was sent) and how long
// before the tap it heard it; so the tap has a time on the program's own clock, whatever the
// phone's clock says. A press is refused when the page's picture was too old at the tap, or when
// the program gets to it too long after the tap (a frozen program, a stalled network). Time spent
// on the way to the page counts against the press: the estimate of the tap is never late.
class PhonePress
{
public:
    static constexpr qint64 freshMs = 1000;

    enum class Verdict {
        Fresh,
        // The page said nothing of what it saw, or nothing this program could have sent.
        NoState,
        // The page's picture was older than freshMs at the tap.
        StaleState,
        // Read or taken more than freshMs after the tap.
        Late,
    };

    // From the page's headers (`seen`: the last event's id, `age`: milliseconds from hearing it
    // to the tap); nowMs is the program's clock when the press is read.
    PhonePress(const QByteArray &seen, const QByteArray &age, qint64 nowMs);

    // When the tap was, on the program's clock.
    qint64 tapMs() const { return m_tapMs; }
    // Whether the press may act at `nowMs`.
    Verdict verdict(qint64 nowMs) const;

private:
    Verdict m_read = Verdict::NoState;
    qint64 m_tapMs = 0;
};
