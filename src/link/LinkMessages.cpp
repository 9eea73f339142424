#include "LinkMessages.h"

#include <QRegularExpression>
#include <QStringList>
#include <QUdpSocket>

#include <climits>
#include <cstring>

namespace LinkMessages {

std::optional<QString> callText(const QString &rest)
{
    QStringList parts = rest.split(QLatin1Char('\t'), Qt::SkipEmptyParts, Qt::CaseSensitive);
    if (parts.isEmpty())
        return std::nullopt;
    QString name = parts.takeFirst();
    const QString arguments = QLatin1Char('(') + parts.join(QLatin1Char(',')) + QLatin1Char(')');
    name.replace(QStringLiteral("()"), arguments, Qt::CaseSensitive);
    return name;
}

bool isRemoteCall(const QString &callText)
{
    if (callText.size() > maxCallTextLength)
        return false;
    static const QRegularExpression plain(QStringLiteral(
        "^(?:switchToOrbits\\(\\)|switchOffOrbits\\(\\)|hideAllAnimations\\((?:true|false)?\\)"
        "|controlButtons\\.(?:resetButton|yellowSignalButton|standingStartButton|rollingStartButton)"
        "\\.doClick\\((?:true|false)\\))\\z"));
    static const QRegularExpression marquee(QStringLiteral("^showMarqueeText\\(\"([\\s\\S]*)\"\\)\\z"));
    static const QRegularExpression simple(QStringLiteral(
        "^showSimpleText\\(\"([\\s\\S]*)\"(?:,(?:true|false)(?:,(\\d{1,4}(?:\\.\\d+)?)(?:,(?:true|false))?)?)?\\)\\z"));
    if (plain.match(callText).hasMatch())
        return true;
    const auto m = marquee.match(callText);
    if (m.hasMatch())
        return m.capturedLength(1) <= maxRemoteTextLength;
    const auto s = simple.match(callText);
    if (!s.hasMatch() || s.capturedLength(1) > maxRemoteTextLength)
        return false;
    if (s.capturedLength(2) == 0)
        return true;
    const double size = s.captured(2).toDouble();
    return size >= minFontSize && size <= maxFontSize;
}

std::optional<int> brightness(const QByteArray &text)
{
    const int prefix = int(std::strlen(brightPrefix));
    if (!text.startsWith(brightPrefix))
        return std::nullopt;
    const char *p = text.constData() + prefix;
    const char *end = text.constData() + text.size();
    while (p < end && (*p == ' ' || (*p >= '\t' && *p <= '\r')))
        ++p;
    bool negative = false;
    if (p < end && (*p == '+' || *p == '-'))
        negative = *p++ == '-';
    if (p == end || *p < '0' || *p > '9')
        return std::nullopt;
    qint64 value = 0;
    for (; p < end && *p >= '0' && *p <= '9'; ++p) {
        value = value * 10 + (*p - '0');
        if (value > qint64(INT_MAX) + 1)
            return std::nullopt;
    }
    if (negative)
        value = -value;
    if (value < INT_MIN || value > INT_MAX)
        return std::nullopt;
    return int(value);
}

QString datagramText(const char *data, qint64 size)
{
    const void *zero = std::memchr(data, 0, size_t(size));
    const qint64 length = zero ? static_cast<const char *>(zero) - data : size;
    return QString::fromUtf8(data, int(length));
}

std::optional<QString> readDatagram(QUdpSocket &socket, char *buffer, qint64 bufferSize,
                                    QHostAddress *sender)
{
    const qint64 size = socket.readDatagram(buffer, bufferSize - 1, sender);
    if (size <= 0)
        return std::nullopt;
    buffer[size] = 0;
    return datagramText(buffer, size);
}

} // namespace LinkMessages
