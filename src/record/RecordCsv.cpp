/*
 * Turns race-record rows into CSV text. line() lays out one row's sixteen cells in the order
 * header() names them, and document() joins the header with every line. field() guards each
 * free-text cell. A negative number means unset and gives an empty cell, and every line ends with
 * CRLF.
 */
#include "RecordCsv.h"

#include <QStringList>

namespace {

const QLatin1String lineEnd("\r\n");

} // namespace

QString RecordCsv::header()
{
    return QStringLiteral("time,epoch_ms,source,kind,detail,hold_ms,feed_time_of_day,feed_elapsed,flag,run_name,gantry_ms,"
                          "feed_age_ms,unit_connected,yellow,host,program")
           + lineEnd;
}

QString RecordCsv::line(const RecordRow &row)
{
    // The cell order must match header() one for one. A negative hold, gantry, feed age, unit or
    // yellow value gives an empty cell: holdMs -1 writes nothing between two commas.
    const QStringList fields{
        row.isoTime(),
        QString::number(row.epochMs),
        field(row.source),
        field(row.kind),
        field(row.detail),
        row.holdMs >= 0 ? QString::number(row.holdMs) : QString(),
        field(row.feedTimeOfDay),
        field(row.feedElapsed),
        field(row.flag),
        field(row.runName),
        row.gantryMs >= 0 ? QString::number(row.gantryMs) : QString(),
        row.feedAgeMs >= 0 ? QString::number(row.feedAgeMs) : QString(),
        row.unitConnected >= 0 ? QString::number(row.unitConnected) : QString(),
        row.yellow >= 0 ? QString::number(row.yellow) : QString(),
        field(row.host),
        field(row.program),
    };
    return fields.join(QLatin1Char(',')) + lineEnd;
}

QString RecordCsv::document(const QVector<RecordRow> &rows)
{
    QString text = header();
    for (const RecordRow &row : rows)
        text += line(row);
    return text;
}

QString RecordCsv::field(const QString &source)
{
    static const QString special = QStringLiteral(",\"\r\n");
    static const QString formula = QStringLiteral("=+-@");
    // A spreadsheet runs a cell that begins like a formula: the apostrophe makes it text.
    const QString text = !source.isEmpty() && formula.contains(source.at(0)) ? QLatin1Char('\'') + source : source;
    bool quote = false;
    for (const QChar c : text) {
        if (special.contains(c)) {
            quote = true;
            break;
        }
    }
    if (!quote)
        return text;
    // Inner quotes are doubled before the whole text is wrapped: say "hi" becomes "say ""hi""".
    QString quoted = text;
    quoted.replace(QLatin1Char('"'), QStringLiteral("\"\""));
    return QLatin1Char('"') + quoted + QLatin1Char('"');
}
