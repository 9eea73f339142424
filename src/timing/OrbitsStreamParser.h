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

    const RunData &runData() const { return m_runData; }
    bool hasRunData() const { return m_hasRunData; }
    const QString &runMode() const { return m_runMode; }
    int pendingLineSize() const { return m_line.size(); }

private:
    void appendToLine(const char *data, qsizetype size);
    // Passings ($J) and race positions ($G), kept out of the heartbeat path.
    Q_NEVER_INLINE void followLaps(char tag, const char *const *start, const char *const *stop,
                                    int count);

    QByteArray m_line;
    bool m_discarding = false;
    QString m_runMode = QStringLiteral("undefined");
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
        const char *stop = lf ? lf : end;
        const char *text = stop;
        if (lf && text > data && text[-1] == '\r')
            --text;
        if (lf && m_line.isEmpty() && !m_discarding
            && !std::memchr(data, '\r', size_t(text - data))) {
            // A whole line in this read: parse it where it stands.
            if (text > data && *data == '$' && text - data <= maxLineLength
                && parseRecord(data, text - data))
                onRunData(m_runData);
        } else {
            appendToLine(data, stop - data);
            if (lf) {
                if (!m_discarding && !m_line.isEmpty() && m_line.at(0) == '$'
                    && parseRecord(m_line.constData(), m_line.size()))
                    onRunData(m_runData);
                m_line.clear();
                m_discarding = false;
            }
        }
        data = lf ? lf + 1 : end;
    }
}
