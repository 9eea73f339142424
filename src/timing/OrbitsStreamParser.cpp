#include "OrbitsStreamParser.h"

#include <array>
#include <climits>

namespace {

const QString sixBlanks = QStringLiteral("      ");
const QString finish = QStringLiteral("FINISH");
const QString noTime = QStringLiteral("00:00:00");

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

// A signed 32-bit decimal integer, blanks around it allowed; 0 when the text is not one.
int toInt32(const char *begin, const char *end)
{
    while (begin < end && isBlank(*begin))
        ++begin;
    while (end > begin && isBlank(end[-1]))
        --end;
    bool negative = false;
    if (begin < end && (*begin == '+' || *begin == '-'))
        negative = *begin++ == '-';
    if (begin == end)
        return 0;
    qint64 value = 0;
    for (; begin < end; ++begin) {
        if (*begin < '0' || *begin > '9')
            return 0;
        value = value * 10 + (*begin - '0');
        if (value > qint64(INT_MAX) + 1)
            return 0;
    }
    if (negative)
        value = -value;
    return value < INT_MIN || value > INT_MAX ? 0 : int(value);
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

    if (flag != sixBlanks && flag != finish && m_runMode == QLatin1String("undefined")) {
        if (laps < 9999)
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
    m_hasRunData = true;
    return true;
}
