/*
 * Cuts a recording into pieces, each stamped with a millisecond offset. If the first non-blank
 * line starts with a digit offset, each line's offset is used. Otherwise time advances one second
 * per line starting with $F. load runs parse over the whole file and returns an error text when
 * the file cannot be opened or yields no pieces.
 */
#include "Recording.h"

#include <QFile>

namespace {

// "<digits> <rest>": the offset, or -1 when the line has none.
qint64 offsetOf(const QByteArray &line, int &restAt)
{
    int i = 0;
    while (i < line.size() && line.at(i) >= '0' && line.at(i) <= '9')
        ++i;
    // The offset must be one to twelve digits followed by a space, which keeps toLongLong far from
    // overflow; "1500 $F" gives restAt 5 and 1500, while "$F" or a bare "1500" give -1.
    if (i == 0 || i > 12 || i >= line.size() || line.at(i) != ' ')
        return -1;
    restAt = i + 1;
    return line.left(i).toLongLong();
}

} // namespace

QString Recording::load(const QString &path, Recording &out)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return QStringLiteral("cannot open %1: %2").arg(path, file.errorString());
    out = parse(file.readAll());
    if (out.pieces.isEmpty())
        return QStringLiteral("%1 holds no records").arg(path);
    return {};
}

Recording Recording::parse(const QByteArray &content)
{
    Recording rec;
    QList<QByteArray> lines = content.split('\n');
    // A final newline leaves an empty last element; dropping it keeps plain mode from adding a
    // stray blank line.
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();

    int restAt = 0;
    for (const QByteArray &line : lines) {
        if (!line.trimmed().isEmpty()) {
            // Only the first non-blank line picks the mode; the restAt it sets is overwritten
            // later.
            rec.timestamped = offsetOf(line, restAt) >= 0;
            break;
        }
    }

    qint64 now = 0;
    QByteArray pending;
    for (const QByteArray &line : lines) {
        if (rec.timestamped) {
            const qint64 at = offsetOf(line, restAt);
            // In timestamped mode, blank lines and lines without an offset are dropped.
            if (at < 0)
                continue;
            rec.pieces.append({at, line.mid(restAt) + '\n'});
            // Tracking the largest offset makes lengthMs follow the latest piece even when offsets
            // go backwards.
            now = qMax(now, at);
        } else {
            pending += line + '\n';
            if (line.startsWith("$F")) {
                rec.pieces.append({now, pending});
                pending.clear();
                // The piece is stamped before the advance, so three $F records give pieces at 0,
                // 1000 and 2000, leaving now at 3000 and lengthMs at 4000.
                now += 1000;
            }
        }
    }
    // Lines after the last $F, or every line when there is none, form a final piece at now.
    if (!pending.isEmpty())
        rec.pieces.append({now, pending});
    rec.lengthMs = now + 1000; // a loop starts again one second after the end
    return rec;
}
