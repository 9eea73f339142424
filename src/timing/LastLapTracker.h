#pragma once

#include <QByteArray>
#include <QHash>

// When the last lap of a timed run begins. The run ends when the leader first crosses the line
// after the time has run out, so the last lap is the one the leader begins at the crossing
// where less than one of his laps remains.
class LastLapTracker
{
public:
    // A field is a few dozen cars with short numbers. Beyond these bounds a passing is not
    // kept, so that a stream of made-up cars cannot grow memory.
    static constexpr int maxCars = 1000;
    static constexpr int maxRegistrationLength = 32;

    // A passing: the lap a car has just completed, in milliseconds. The registration number
    // may borrow its bytes; it is copied when kept (see maxCars).
    void passing(const QByteArray &registration, qint64 lapMs);

    // A race position 1 with whole laps completed. timeToGoMs is the time to go of the latest
    // heartbeat record, negative when there was none or it was not a time.
    void leaderPosition(int laps, const QByteArray &registration, qint64 timeToGoMs);

    // A heartbeat record; timeUp: a live flag and no time left in a timed run. Returns whether
    // the record carries the last lap.
    bool heartbeat(bool timeUp)
    {
        m_lastLap = m_lastLap || m_begun || timeUp;
        m_begun = false;
        return m_lastLap;
    }

    // "$B" or "$I": the run is over.
    void endRun();

    bool lastLap() const { return m_lastLap; }
    int knownCars() const { return int(m_lapMs.size()); }

private:
    QHash<QByteArray, qint64> m_lapMs;
    int m_leaderLaps = 0;
    bool m_hasLeaderCrossing = false;
    // Begun at a leader crossing: the next heartbeat record carries it.
    bool m_begun = false;
    bool m_lastLap = false;
};
