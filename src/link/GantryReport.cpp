/*
 * Turns a unit's report into the `report` call's arguments and back again. It also derives the
 * content string, so that two ends can compare strips without sending long texts. fromCall reads
 * the arguments by index in the order commandText writes them, so the two must change together.
 */
#include "GantryReport.h"

#include <QCryptographicHash>

#include <algorithm>

int GantryReport::redCount() const
{
    return int(std::count(reds.begin(), reds.end(), true));
}

QString GantryReport::commandText() const
{
    QVariantList arguments{reds[0], reds[1], reds[2], reds[3], yellow, lampTest, heldMs, kind,
                           brightness, senderRunning, senderTook, content};
    // A gantry's report is the one it always was.
    if (panel)
        arguments << true;
    return RemoteVocabulary::commandText(QStringLiteral("report"), arguments);
}

std::optional<GantryReport> GantryReport::fromCall(const RemoteVocabulary::Call &call)
{
    // Another name, or fewer than twelve arguments, is not a report; arguments past the thirteenth
    // are ignored.
    if (call.name != QLatin1String("report") || call.arguments.size() < 12)
        return std::nullopt;
    const QVariantList &a = call.arguments;
    GantryReport report;
    for (int i = 0; i < 4; ++i)
        report.reds[size_t(i)] = a.at(i).toBool();
    report.yellow = a.at(4).toBool();
    report.lampTest = a.at(5).toBool();
    report.heldMs = a.at(6).toInt();
    report.kind = a.at(7).toInt();
    report.brightness = a.at(8).toInt();
    report.senderRunning = a.at(9).toBool();
    report.senderTook = a.at(10).toBool();
    report.content = a.at(11).toString();
    // A kind outside 0..2 refuses the whole report; it is not clamped.
    if (report.kind < None || report.kind > Moving)
        return std::nullopt;
    report.panel = a.size() > 12 && a.at(12).toBool();
    return report;
}

QString GantryReport::contentOf(int kind, const QString &text)
{
    if (kind == None)
        return QString();
    // A static text of 64 characters travels as itself. One of 65 characters, or any moving text,
    // becomes "#" and 16 hex digits.
    if (kind == Static && text.size() <= plainContentLength)
        return text;
    return pictureContent(text.toUtf8());
}

QString GantryReport::pictureContent(const QByteArray &bitmap)
{
    const QByteArray digest = QCryptographicHash::hash(bitmap, QCryptographicHash::Sha256);
    return QLatin1Char('#') + QString::fromLatin1(digest.left(8).toHex());
}

bool GantryReport::sameShow(const GantryReport &other) const
{
    // heldMs and the sender's flags are left out, so reports a moment apart still match while the
    // hold ages.
    return reds == other.reds && yellow == other.yellow && lampTest == other.lampTest && kind == other.kind
           && brightness == other.brightness && content == other.content && panel == other.panel;
}
