#include "OrbitsStreamParser.h"

#include <array>
#include <climits>

namespace {

const QString sixBlanks = QStringLiteral("      ");
const QString finish = QStringLiteral("FINISH");
const QString noTime = QStringLiteral("00:00:00");

// The time to go is "00:00:00": inline, since every heartbeat record of a timed run asks.
bool isNoTime(const QString &time)
{
    return time.size() == 8 && std::memcmp(time.constData(), u"00:00:00", 8 * sizeof(char16_t)) == 0;
}

// Writes the Latin-1 text of a field without its double quotes into `out`, reusing its buffer.
void assignUnquoted(QString &out, const char *begin, const char *end)
{
    int n = 0;
    for (const char *p = begin; p < end; ++p)
        n += *p != '"';
    out.resize(n);
    QChar *dst = out.data();
    for (const char *p = begin; p < end; ++p) {
        if (*p != '"')
            *dst++ = QLatin1Char(*p);
    }
}

// Latin-1 text of a field without its double quotes.
QString unquoted(const char *begin, const char *end)
{
    if (!std::memchr(begin, '"', size_t(end - begin)))
        return QString::fromLatin1(begin, int(end - begin));
    QByteArray bytes(begin, int(end - begin));
    bytes.replace('"', QByteArray());
    return QString::fromLatin1(bytes);
}

bool isBlank(char c)
{
    return c == ' ' || (c >= '\t' && c <= '\r');
}

// A signed 32-bit decimal integer, blanks around it allowed; false when the text is not one.
// Inlined: the heartbeat path reads its laps through it.
Q_ALWAYS_INLINE bool parseInt32(const char *begin, const char *end, int &out)
{
    while (begin < end && isBlank(*begin))
        ++begin;
    while (end > begin && isBlank(end[-1]))
        --end;
    bool negative = false;
    if (begin < end && (*begin == '+' || *begin == '-'))
        negative = *begin++ == '-';
    if (begin == end)
        return false;
    qint64 value = 0;
    for (; begin < end; ++begin) {
        if (*begin < '0' || *begin > '9')
            return false;
        value = value * 10 + (*begin - '0');
        if (value > qint64(INT_MAX) + 1)
            return false;
    }
    if (negative)
        value = -value;
    if (value < INT_MIN || value > INT_MAX)
        return false;
    out = int(value);
    return true;
}

// A signed 32-bit decimal integer, blanks around it allowed; 0 when the text is not one.
int toInt32(const char *begin, const char *end)
{
    int value = 0;
    return parseInt32(begin, end, value) ? value : 0;
}

int digitOf(char c)
{
    return c >= '0' && c <= '9' ? c - '0' : -1;
}

int digitOf(QChar c)
{
    return c.unicode() >= '0' && c.unicode() <= '9' ? c.unicode() - '0' : -1;
}

// "H:MM:SS" with an optional fraction of up to three digits ("HH:MM:SS.mmm"), in
// milliseconds; -1 when the text is not such a time.
template<typename Char>
qint64 clockMs(const Char *p, const Char *end)
{
    qint64 hours = 0;
    int hourDigits = 0;
    for (; p < end && digitOf(*p) >= 0; ++p) {
        if (++hourDigits > 6)
            return -1;
        hours = hours * 10 + digitOf(*p);
    }
    if (hourDigits == 0)
        return -1;
    int sixties[2] = {};
    for (int &part : sixties) {
        if (end - p < 3 || *p != QLatin1Char(':') || digitOf(p[1]) < 0 || digitOf(p[2]) < 0)
            return -1;
        part = digitOf(p[1]) * 10 + digitOf(p[2]);
        if (part > 59)
            return -1;
        p += 3;
    }
    int ms = 0;
    if (p < end && *p == QLatin1Char('.')) {
        ++p;
        int scale = 100;
        const Char *first = p;
        for (; p < end && digitOf(*p) >= 0; ++p, scale /= 10) {
            if (p - first == 3)
                return -1;
            ms += digitOf(*p) * scale;
        }
        if (p == first)
            return -1;
    }
    if (p != end)
        return -1;
    return ((hours * 60 + sixties[0]) * 60 + sixties[1]) * 1000 + ms;
}

// A time field in double quotes (or without them).
qint64 quotedClockMs(const char *begin, const char *end)
{
    if (end - begin >= 2 && *begin == '"' && end[-1] == '"') {
        ++begin;
        --end;
    }
    return clockMs(begin, end);
}

// A registration number without its double quotes. Usually it only stands between two, and
// then the bytes are not copied: the result lives no longer than the line.
QByteArray registration(const char *begin, const char *end)
{
    if (end - begin >= 2 && *begin == '"' && end[-1] == '"'
        && !std::memchr(begin + 1, '"', size_t(end - begin - 2)))
        return QByteArray::fromRawData(begin + 1, int(end - begin - 2));
    QByteArray bytes(begin, int(end - begin));
    bytes.replace('"', QByteArray());
    return bytes;
}

} // namespace

void OrbitsStreamParser::appendToLine(const char *data, qsizetype size)
{
    const char *end = data + size;
    while (data < end && !m_discarding) {
        const char *cr = static_cast<const char *>(std::memchr(data, '\r', size_t(end - data)));
        const char *stop = cr ? cr : end;
        if (m_line.size() + (stop - data) > maxLineLength) {
            m_line.clear();
            m_discarding = true;
            return;
        }
        m_line.append(data, int(stop - data));
        data = cr ? cr + 1 : end;
    }
}

void OrbitsStreamParser::newRun()
{
    m_runMode = QStringLiteral("undefined");
    m_lastLapTracker.endRun();
    m_finished = false;
}

void OrbitsStreamParser::clearLine()
{
    m_line.clear();
    m_discarding = false;
}

bool OrbitsStreamParser::parseRecord(const char *line, qsizetype size)
{
    // Fields 0 to 5 and where field 6 would start.
    constexpr int wanted = 6;
    std::array<const char *, wanted + 1> start{};
    std::array<const char *, wanted> stop{};
    const char *end = line + size;
    int count = 0;
    const char *p = line;
    while (count < wanted) {
        const char *comma = static_cast<const char *>(std::memchr(p, ',', size_t(end - p)));
        start[count] = p;
        stop[count] = comma ? comma : end;
        ++count;
        if (!comma)
            break;
        p = comma + 1;
    }

    const qsizetype tagLength = stop[0] - start[0];
    if (tagLength != 2 || line[0] != '$')
        return false;
    const char tag = line[1];
    if (tag == 'B' || tag == 'I') {
        m_runMode = QStringLiteral("undefined");
        m_lastLapTracker.endRun();
        if (tag == 'I') {
            // The timing software's reset ($I, its time and date): no run until the next $B.
            m_runName.clear();
            ++m_resets;
            m_lastWasReset = true;
            return false;
        }
        // Field 2 is the run's description; a comma in it is no separator.
        m_runName = count > 2 ? unquoted(start[2], end) : QString();
        m_announcedName = m_runName;
        ++m_runsAnnounced;
        m_lastWasReset = false;
        return false;
    }
    if (tag == 'J' || tag == 'G') {
        followLaps(tag, start.data(), stop.data(), count);
        return false;
    }
    if (tag != 'F' || count < wanted)
        return false;

    const int laps = toInt32(start[1], stop[1]);
    // The flag rarely changes: reuse the last one when its bytes are the same.
    const int flagSize = int(stop[5] - start[5]);
    if (flagSize != m_lastFlagBytes.size()
        || std::memcmp(start[5], m_lastFlagBytes.constData(), size_t(flagSize)) != 0) {
        m_lastFlagBytes = QByteArray(start[5], flagSize);
        m_lastFlag = unquoted(start[5], stop[5]).toUpper();
    }
    const QString &flag = m_lastFlag;
    assignUnquoted(m_runData.remainingTime, start[2], stop[2]);

    const bool liveFlag = flag != sixBlanks && flag != finish;
    if (flag == finish)
        m_finished = true;
    else if (liveFlag)
        m_finished = false;
    if (liveFlag && m_runMode == QLatin1String("undefined")) {
        if (laps < RunData::noLapLimit)
            m_runMode = QStringLiteral("LAPS");
        else if (m_runData.remainingTime != noTime)
            m_runMode = QStringLiteral("TIMETOGO");
        else
            m_runMode = QStringLiteral("ELAPSEDTIME");
    }

    m_runData.remainingLaps = laps;
    assignUnquoted(m_runData.timeOfDay, start[3], stop[3]);
    assignUnquoted(m_runData.elapsedTime, start[4], stop[4]);
    m_runData.flagState = flag;
    m_runData.runMode = m_runMode;
    // In a timed run the time running out with a live flag starts the last lap at the latest.
    const bool timeUp = liveFlag && !m_lastLapTracker.lastLap()
                        && isNoTime(m_runData.remainingTime)
                        && m_runMode == QLatin1String("TIMETOGO");
    m_runData.lastLap = m_lastLapTracker.heartbeat(timeUp) && !m_finished;
    m_runData.finished = m_finished;
    m_hasRunData = true;
    return true;
}

void OrbitsStreamParser::followLaps(char tag, const char *const *start, const char *const *stop,
                                    int count)
{
    if (tag == 'J') {
        // Passing: registration number, lap time, total time.
        if (count < 4)
            return;
        const qint64 lapMs = quotedClockMs(start[2], stop[2]);
        if (lapMs >= 0 && quotedClockMs(start[3], stop[3]) >= 0)
            m_lastLapTracker.passing(registration(start[1], stop[1]), lapMs);
        return;
    }
    // Race position: position, registration number, laps completed, total time. Only the
    // leader's records can be crossings; without laps (an empty field) there is none.
    int position = 0;
    int laps = 0;
    if (count < 5 || !parseInt32(start[1], stop[1], position) || position != 1
        || !parseInt32(start[3], stop[3], laps) || quotedClockMs(start[4], stop[4]) < 0)
        return;
    const QString &timeToGo = m_runData.remainingTime;
    m_lastLapTracker.leaderPosition(laps, registration(start[2], stop[2]),
                                    clockMs(timeToGo.constData(), timeToGo.constData() + timeToGo.size()));
}
