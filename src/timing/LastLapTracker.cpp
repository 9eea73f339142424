#include "LastLapTracker.h"

void LastLapTracker::passing(const QByteArray &registration, qint64 lapMs)
{
    const auto known = m_lapMs.find(registration);
    if (known != m_lapMs.end())
        known.value() = lapMs;
    else if (m_lapMs.size() < maxCars && registration.size() <= maxRegistrationLength)
        m_lapMs.insert(QByteArray(registration.constData(), registration.size()), lapMs);
}

void LastLapTracker::leaderPosition(int laps, const QByteArray &registration, qint64 timeToGoMs)
{
    // Timing software corrects itself with position-1 records of fewer or equal laps: those
    // are no crossings and leave the highest count alone.
    if (m_hasLeaderCrossing && laps <= m_leaderLaps)
        return;
    m_hasLeaderCrossing = true;
    m_leaderLaps = laps;
    if (m_lastLap || m_begun || timeToGoMs <= 0)
        return;
    const auto lap = m_lapMs.constFind(registration);
    if (lap != m_lapMs.constEnd() && timeToGoMs < lap.value())
        m_begun = true;
}

void LastLapTracker::endRun()
{
    m_lapMs.clear();
    m_leaderLaps = 0;
    m_hasLeaderCrossing = false;
    m_begun = false;
    m_lastLap = false;
}
