#include "OrbitsStreamParser.h"

#include <array>

namespace {

const QString sixBlanks = QStringLiteral("      ");
const QString finish = QStringLiteral("FINISH");
const QString noTime = QStringLiteral("00:00:00");

// Latin-1 text of a field without its double quotes.
QString unquoted(const char *begin, const char *end)
{
    if (!std::memchr(begin, '"', size_t(end - begin)))
        return QString::fromLatin1(begin, int(end - begin));
    QByteArray bytes(begin, int(end - begin));
    bytes.replace('"', QByteArray());
    return QString::fromLatin1(bytes);
}

} // namespace

void OrbitsStreamParser::appendToLine(const char *data, qsizetype size)
{
    if (m_discarding)
        return;
    for (const char *p = data, *end = data + size; p < end; ++p) {
        if (*p == '\r')
            continue;
        if (m_line.size() >= maxLineLength) {
            m_line.clear();
            m_discarding = true;
            return;
        }
        m_line.append(*p);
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

    bool ok = false;
    int laps = QByteArray::fromRawData(start[1], int(stop[1] - start[1])).toInt(&ok, 10);
    if (!ok)
        laps = 0;
    const QString flag = unquoted(start[5], stop[5]).toUpper();
    QString timeToGo = unquoted(start[2], stop[2]);

    if (flag != sixBlanks && flag != finish && m_runMode == QLatin1String("undefined")) {
        if (laps < 9999)
            m_runMode = QStringLiteral("LAPS");
        else if (timeToGo != noTime)
            m_runMode = QStringLiteral("TIMETOGO");
        else
            m_runMode = QStringLiteral("ELAPSEDTIME");
    }

    m_runData.remainingLaps = laps;
    m_runData.remainingTime = std::move(timeToGo);
    m_runData.timeOfDay = unquoted(start[3], stop[3]);
    m_runData.elapsedTime = unquoted(start[4], stop[4]);
    m_runData.flagState = flag;
    m_runData.runMode = m_runMode;
    m_hasRunData = true;
    return true;
}
