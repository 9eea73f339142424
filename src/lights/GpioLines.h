#pragma once

#include <QStringList>
#include <QVector>

#include "GpioLine.h"

// The push-buttons' lines from the configuration text of GpioPlatform (chip and lines) over the
// board's defaults.
class GpioLines
{
public:
    // `defaults` are sysfs numbers in button order. With a chip, plain numbers are offsets on
    // it. Entries that make no sense are left out, each with a line in `errors`.
    static QVector<GpioLine> parse(const QVector<GpioLine> &defaults, const QString &chip,
                                   const QString &lines, QStringList *errors);
};
