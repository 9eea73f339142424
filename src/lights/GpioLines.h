#pragma once

#include <QStringList>
#include <QVector>

#include "GpioLine.h"

// The push-buttons' line settings (chip, lines, confirmation time) checked as a whole over the
// board's defaults. A fault anywhere refuses them all: a button put on a guessed line could send
// another button's command.
class GpioLines
{
public:
    static constexpr int defaultConfirmMs = 5;
    static constexpr int maxConfirmMs = 1000;

    // `defaults` in button order: the board's lines. With a chip, plain numbers are offsets on
    // it. On a fault the lines are empty and `fault` names it.
    static QVector<GpioLine> parse(const QVector<GpioLine> &defaults, const QString &chip,
                                   const QString &lines, QString *fault);
    // LUMETRA_GPIO_CONFIRM_MS: empty is the default; anything but a number of ms in range is a
    // fault (and the default is returned).
    static int confirmMs(const QString &text, QString *fault);
    // What identifies a line as configured: two buttons with the same key share a line.
    static QString key(const GpioLine &line);
};
