#pragma once

#include <QString>
#include <QVector>

#include "RecordRow.h"

// The race record as CSV for the stewards: UTF-8, a header row, one row an action, CRLF line
// ends, a field quoted when it holds a comma, a quote or a line end (RFC 4180), and a text that
// begins with =, +, - or @ after an apostrophe, so that a spreadsheet does not run it as a
// formula. The columns are described in the stewards' guide, docs/stewards.md.
class RecordCsv
{
public:
    static QString header();
    static QString line(const RecordRow &row);
    static QString document(const QVector<RecordRow> &rows);
    static QString field(const QString &text);
};
