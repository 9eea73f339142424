/*
 * Builds and reads the link's datagram texts. A datagram is read as UTF-8 text up to its first
 * zero byte, and any bytes after that byte are its mark.
 */
#include "LinkMessages.h"

#include <QStringList>

#include <climits>
#include <cstring>

namespace LinkMessages {

std::optional<QString> callText(const QString &rest)
{
    // "setScore()\t3\t5" gives the name "setScore()" and the arguments "(3,5)", so the result is
    // "setScore(3,5)". A name without "()" loses its arguments, and a rest of only tabs gives no
    // call.
    QStringList parts = rest.split(QLatin1Char('\t'), Qt::SkipEmptyParts, Qt::CaseSensitive);
    if (parts.isEmpty())
        return std::nullopt;
    QString name = parts.takeFirst();
    const QString arguments = QLatin1Char('(') + parts.join(QLatin1Char(',')) + QLatin1Char(')');
    name.replace(QStringLiteral("()"), arguments, Qt::CaseSensitive);
    return name;
}

std::optional<int> brightness(const QByteArray &text)
{
    const int prefix = int(std::strlen(brightPrefix));
    if (!text.startsWith(brightPrefix))
        return std::nullopt;
    const char *p = text.constData() + prefix;
    const char *end = text.constData() + text.size();
    // Skips spaces and the bytes from tab to carriage return.
    while (p < end && (*p == ' ' || (*p >= '\t' && *p <= '\r')))
        ++p;
    bool negative = false;
    if (p < end && (*p == '+' || *p == '-'))
        negative = *p++ == '-';
    // A digit must follow the sign, so "BRIGHT:-x" and "BRIGHT:" give none.
    if (p == end || *p < '0' || *p > '9')
        return std::nullopt;
    qint64 value = 0;
    for (; p < end && *p >= '0' && *p <= '9'; ++p) {
        value = value * 10 + (*p - '0');
        // The limit INT_MAX + 1 admits the magnitude of INT_MIN, and it is checked after each
        // digit, so the qint64 never overflows.
        if (value > qint64(INT_MAX) + 1)
            return std::nullopt;
    }
    if (negative)
        value = -value;
    // "-2147483648" passes here, while "2147483648" is refused.
    if (value < INT_MIN || value > INT_MAX)
        return std::nullopt;
    return int(value);
}

QByteArray datagramMark(const char *data, qint64 size)
{
    const void *zero = std::memchr(data, 0, size_t(size));
    if (!zero)
        return QByteArray();
    // For "A\0push-button", at is 2; the mark keeps any later zero bytes.
    const qint64 at = static_cast<const char *>(zero) - data + 1;
    return QByteArray(data + at, int(size - at));
}

QString roleName(UnitRole role)
{
    return role == UnitRole::Panel ? QStringLiteral("panel") : QStringLiteral("gantry");
}

std::optional<UnitRole> roleNamed(const QString &name)
{
    for (const UnitRole role : {UnitRole::Gantry, UnitRole::Panel}) {
        if (name == roleName(role))
            return role;
    }
    return std::nullopt;
}

QByteArray presence(const QString &type, UnitRole role)
{
    QByteArray datagram(presenceText);
    if (!type.isEmpty())
        datagram += ':' + type.toUtf8();
    // The zero byte goes into the datagram, so that the mark follows the text.
    if (role == UnitRole::Panel)
        datagram += '\0' + QByteArray(panelRoleMark);
    return datagram;
}

std::optional<Presence> readPresence(const QString &text, const QByteArray &mark)
{
    if (!text.startsWith(QLatin1String(presenceText)))
        return std::nullopt;
    Presence presence;
    // The size of the array includes its terminator, so this skips the presence text and one
    // separator of any kind; a bare presence gives an empty type.
    presence.type = text.mid(int(sizeof(presenceText)) - 1 + 1);
    // Only an exact panel mark makes a panel.
    presence.role = mark == panelRoleMark ? UnitRole::Panel : UnitRole::Gantry;
    return presence;
}

QString datagramText(const char *data, qint64 size)
{
    const void *zero = std::memchr(data, 0, size_t(size));
    const qint64 length = zero ? static_cast<const char *>(zero) - data : size;
    return QString::fromUtf8(data, int(length));
}

} // namespace LinkMessages

bool LinkMessages::isLinkText(const QByteArray &datagram)
{
    // Only the start is compared, whatever follows.
    return datagram.startsWith(presenceText) || datagram.startsWith(funcPrefix) || datagram.startsWith(brightPrefix)
           || datagram.startsWith(frameHeader);
}
