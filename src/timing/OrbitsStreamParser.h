#pragma once

#include <QByteArray>
#include <QString>

#include <cstring>

#include "LastLapTracker.h"
#include "RunData.h"

// Turns the timing software's byte stream into run data: LF ends a line, CR is dropped
// anywhere, bytes are ISO 8859-1. Knows nothing of sockets, so it can be fed from anywhere.
class OrbitsStreamParser
{
public:
    // A line longer than this is dropped up to its LF, so a stream without line ends cannot
    // grow memory.
    static constexpr int maxLineLength = 64 * 1024;

    // Feeds bytes; calls onRunData(const RunData &) after each heartbeat record.
    template<typename OnRunData>
    void feed(const char *data, qsizetype size, OnRunData &&onRunData);

    // Handles one complete line that starts with '$'. Returns true when it was a heartbeat
    // record and the run data changed. Passings ($J) and race positions ($G) feed the last-lap
    // call of a timed run.
    bool parseRecord(const char *line, qsizetype size);

    // Drops a partial line, e.g. when the connection it came from is gone.
    void clearLine();
    // A new connection or source: what was known of the run is not known of the next stream,
    // as after "$B".
    void newRun();

    const RunData &runData() const { return m_runData; }
    bool hasRunData() const { return m_hasRunData; }
    const QString &runMode() const { return m_runMode; }
    // The last run announced ($B) and how many have been: the announcement itself is not
    // run data, but the race record wants the run's name. A reset ($I) ends the run: no name.
    const QString &runName() const { return m_runName; }
    quint64 runsAnnounced() const { return m_runsAnnounced; }
    quint64 resets() const { return m_resets; }
    // The name the last $B gave, even when a reset came after it.
    const QString &announcedName() const { return m_announcedName; }
    // Whether the last of the two was a reset.
    bool lastWasReset() const { return m_lastWasReset; }
    int pendingLineSize() const { return m_line.size(); }

private:
    // The line rule, for a complete line without its CRs: a record is a line that starts with
    // '$' and is not too long. Returns true when the run data changed.
    bool takeLine(const char *line, qsizetype size);
    void appendToLine(const char *data, qsizetype size);
    // Passings ($J) and race positions ($G), kept out of the heartbeat path.
    Q_NEVER_INLINE void followLaps(char tag, const char *const *start, const char *const *stop,
                                    int count);

    QByteArray m_line;
    bool m_discarding = false;
    bool m_finished = false;
    QString m_runMode = QStringLiteral("undefined");
    QString m_runName;
    QString m_announcedName;
    quint64 m_runsAnnounced = 0;
    quint64 m_resets = 0;
    bool m_lastWasReset = false;
    RunData m_runData;
    bool m_hasRunData = false;
    QByteArray m_lastFlagBytes;
    QString m_lastFlag;
    LastLapTracker m_lastLapTracker;
};

template<typename OnRunData>
void OrbitsStreamParser::feed(const char *data, qsizetype size, OnRunData &&onRunData)
{
    const char *end = data + size;
    while (data < end) {
        const char *lf = static_cast<const char *>(std::memchr(data, '\n', size_t(end - data)));
        if (!lf) {
            appendToLine(data, end - data);
            return;
        }
        const char *text = lf;
        if (text > data && text[-1] == '\r')
            --text;
        bool changed;
        if (m_line.isEmpty() && !m_discarding && !std::memchr(data, '\r', size_t(text - data))) {
            // The whole line is in this read and needs no cleaning: take it where it stands.
            changed = takeLine(data, text - data);
        } else {
            appendToLine(data, lf - data);
            // A dropped line has left the buffer empty.
            changed = takeLine(m_line.constData(), m_line.size());
            m_line.clear();
            m_discarding = false;
        }
        if (changed)
            onRunData(m_runData);
        data = lf + 1;
    }
}

inline bool OrbitsStreamParser::takeLine(const char *line, qsizetype size)
{
    return size > 0 && size <= maxLineLength && *line == '$' && parseRecord(line, size);
}
