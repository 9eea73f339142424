#pragma once

#include <QStringList>
#include <QVector>

#include "RecordRow.h"

// Rows as one line each, for comparing with a table: "<ms after startMs> kind|detail|source|hold_ms".
inline QStringList describe(const QVector<RecordRow> &rows, qint64 startMs)
{
    QStringList lines;
    for (const RecordRow &row : rows) {
        lines << QStringLiteral("%1 %2|%3|%4|%5")
                     .arg(row.epochMs - startMs)
                     .arg(row.kind, row.detail, row.source,
                          row.holdMs >= 0 ? QString::number(row.holdMs) : QString());
    }
    return lines;
}
