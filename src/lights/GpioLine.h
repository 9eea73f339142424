#pragma once

#include <QString>

// One push-button's line as configured: a GPIO number in sysfs numbering, an offset on a chip,
// or a line name. The GPIO access resolves it to what it can open.
struct GpioLine
{
    QString button;  // the name that buttonPressed carries
    QString chip;    // label ("gpio2"), name ("gpiochip2") or path ("/dev/gpiochip2"); may be empty
    int offset = -1; // on `chip`; -1 when the line is given otherwise
    int number = -1; // sysfs numbering (chip base + offset); -1 when the line is given otherwise
    QString name;    // line name from the device tree; empty when the line is given otherwise

    // For the log: "89", "gpiochip2:25" or "PA6".
    QString text() const
    {
        if (number >= 0)
            return QString::number(number);
        if (offset >= 0)
            return chip + QLatin1Char(':') + QString::number(offset);
        return chip.isEmpty() ? name : chip + QLatin1Char(':') + name;
    }
};
