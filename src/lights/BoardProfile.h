#pragma once

#include <QHash>
#include <QString>
#include <QVector>

#include "GpioLine.h"

// What the program knows of the board it runs on: its name from the board query, the
// push-buttons' default lines there, the chips' classic bases and whether the pins need the
// board's `gpio` tool before they are exported through sysfs. The rules of the one known board
// live here, not in the buttons.
class BoardProfile
{
public:
    // From the board query's output ("BOARD=name", the release file's line); any other output
    // gives the generic profile.
    static BoardProfile fromQuery(const QByteArray &output, const QString &releaseFile);

    // The name from the query, or empty.
    QString name() const { return m_name; }
    bool known() const { return m_known; }
    // For the journal's first line: never empty.
    QString description() const { return m_description; }

    // The buttons' lines when the settings name none, in button order. The known board's by chip
    // label and offset, which hold whatever bases the kernel gives; elsewhere sysfs numbers.
    QVector<GpioLine> defaultLines() const;
    // The known board's sysfs fallback needs `gpio mode N in` and `mode N up` before the export.
    bool needsTool() const { return m_known; }
    // A chip's base as the board has always numbered it, for a kernel that does not say it;
    // -1 when the board does not know the chip.
    int classicBase(const QString &chipLabel) const { return m_bases.value(chipLabel, -1); }

private:
    QString m_name;
    QString m_description;
    bool m_known = false;
    QHash<QString, int> m_bases;
};
