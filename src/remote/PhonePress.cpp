#include "PhonePress.h"

PhonePress::PhonePress(const QByteArray &seen, const QByteArray &age, qint64 nowMs)
{
    bool seenOk = false;
    bool ageOk = false;
    const qint64 seenMs = seen.toLongLong(&seenOk);
    const qint64 ageMs = age.toLongLong(&ageOk);
    // An event from the future was sent by no clock of ours (a program before a reboot).
    if (!seenOk || !ageOk || ageMs < 0 || seenMs > nowMs)
        return;
    // A tap after the read is a phone clock running fast: it counts as now.
    m_tapMs = qMin(seenMs + ageMs, nowMs);
    m_read = ageMs > freshMs ? Verdict::StaleState : Verdict::Fresh;
}

PhonePress::Verdict PhonePress::verdict(qint64 nowMs) const
{
    if (m_read != Verdict::Fresh)
        return m_read;
    return nowMs - m_tapMs > freshMs ? Verdict::Late : Verdict::Fresh;
}
