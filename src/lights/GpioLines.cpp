/*
 * Turns the environment's line settings into the push-buttons' lines. parse starts from the
 * board's defaults in button order and, when a chip is set, moves the plain default numbers onto
 * it. It then replaces each button named in the BUTTON=LINE list with what lineFrom makes of its
 * value. Every entry is checked before the result counts, and a last pass compares keys so that no
 * two buttons share a line; any fault empties the result and names its reason in `fault`.
 * confirmMs checks the confirmation time the same way and falls back to the default.
 */
#include "GpioLines.h"

#include <QRegularExpression>

#include <algorithm>

namespace {

bool isNumber(const QString &text, int *value)
{
    // One to nine digits only, with no sign or space, so at most 999999999, which always fits in
    // an int and cannot overflow toInt.
    static const QRegularExpression digits(QStringLiteral("^[0-9]{1,9}$"));
    if (!digits.match(text).hasMatch())
        return false;
    *value = text.toInt();
    return true;
}

// A number, CHIP:OFFSET, CHIP:NAME or a bare name; false when it is none of them.
bool lineFrom(const QString &value, const QString &chip, GpioLine *line)
{
    QString where = chip;
    QString what = value;
    // A path has colons only in odd cases; the last colon separates the line.
    const int colon = value.lastIndexOf(QLatin1Char(':'));
    // With a colon, the text before the last one is the chip and overrides `chip`: "gpiochip2:25"
    // gives where "gpiochip2" and what "25", while ":25" has no chip and is refused.
    if (colon >= 0) {
        where = value.left(colon).trimmed();
        what = value.mid(colon + 1).trimmed();
        if (where.isEmpty())
            return false;
    }
    if (what.isEmpty())
        return false;
    int number = -1;
    // Digits with no chip anywhere are a sysfs number ("89" gives number 89); with a chip, from
    // the value or the setting, they are an offset on it ("gpio2:25" gives chip gpio2, offset 25).
    if (isNumber(what, &number)) {
        if (where.isEmpty()) {
            line->number = number;
        } else {
            line->chip = where;
            line->offset = number;
        }
        return true;
    }
    // A line name never starts with a digit or a sign: "12a" or "-3" is a mistyped number.
    if (what.at(0).isDigit() || what.at(0) == QLatin1Char('-') || what.at(0) == QLatin1Char('+')
        || what.contains(QLatin1Char(' ')))
        return false;
    // Anything else is a line name, on the chip if one was given; `where` stays empty for a bare
    // "PA6".
    line->chip = where;
    line->name = what;
    return true;
}

} // namespace

QString GpioLines::key(const GpioLine &line)
{
    // Sysfs numbers are compared as they are. Otherwise only "/dev/" is dropped, so
    // "/dev/gpiochip2:25" and "gpiochip2:25" are one line, but "gpio2:25" still gives a different
    // key because labels are not resolved here.
    if (line.number >= 0)
        return QString::number(line.number);
    QString chip = line.chip;
    if (chip.startsWith(QLatin1String("/dev/")))
        chip = chip.mid(5);
    return chip + QLatin1Char(':') + (line.offset >= 0 ? QString::number(line.offset) : line.name);
}

QVector<GpioLine> GpioLines::parse(const QVector<GpioLine> &defaults, const QString &chip,
                                   const QString &lines, QString *fault)
{
    QVector<GpioLine> result = defaults;
    const QString onChip = chip.trimmed();
    // A chip alone takes the default numbers as offsets on it.
    if (!onChip.isEmpty()) {
        // Only lines given by number move; defaults given by offset or name keep their own chip.
        // With chip "gpio2", default number 89 becomes gpio2 offset 89.
        for (GpioLine &line : result) {
            if (line.number >= 0) {
                line.chip = onChip;
                line.offset = line.number;
                line.number = -1;
            }
        }
    }
    QStringList buttons;
    for (const GpioLine &line : defaults)
        buttons << line.button;
    const QString known = buttons.join(QStringLiteral(", "));
    QStringList given;
    for (const QString &raw : lines.split(QLatin1Char(','), Qt::SkipEmptyParts)) {
        const QString entry = raw.trimmed();
        if (entry.isEmpty())
            continue;
        const int equals = entry.indexOf(QLatin1Char('='));
        const QString button = entry.left(equals).trimmed();
        // Without '=' equals is -1, so `button` is the whole entry and `value` is empty; the entry
        // is refused just below.
        const QString value = equals < 0 ? QString() : entry.mid(equals + 1).trimmed();
        auto it = std::find_if(result.begin(), result.end(),
                               [&button](const GpioLine &line) { return line.button == button; });
        if (equals < 0) {
            *fault = QStringLiteral("\"%1\" in LUMETRA_GPIO_LINES is not BUTTON=LINE").arg(entry);
            return {};
        }
        if (it == result.end()) {
            *fault = QStringLiteral("unknown button \"%1\" in LUMETRA_GPIO_LINES (the buttons: %2)").arg(button, known);
            return {};
        }
        // A button named twice is refused rather than letting the later entry win.
        if (given.contains(button)) {
            *fault = QStringLiteral("button %1 given twice in LUMETRA_GPIO_LINES").arg(button);
            return {};
        }
        given << button;
        // A fresh line replaces the default whole, so a name given for a button also drops the
        // default's number or offset.
        GpioLine line;
        line.button = button;
        if (!lineFrom(value, onChip, &line)) {
            *fault = QStringLiteral("\"%1\" in LUMETRA_GPIO_LINES: \"%2\" is not a number, CHIP:OFFSET or a line name")
                         .arg(entry, value);
            return {};
        }
        *it = line;
    }
    // Two buttons on one line: a press would count for both, or for the wrong one.
    for (int i = 0; i < result.size(); ++i) {
        for (int j = i + 1; j < result.size(); ++j) {
            // The check runs after all entries, so a given line that meets another button's
            // default is caught too; the text adds "over the board's default" unless both buttons
            // were given.
            if (key(result.at(i)) == key(result.at(j))) {
                *fault = QStringLiteral("%1 and %2 on the same line %3 (LUMETRA_GPIO_LINES%4)")
                             .arg(result.at(i).button, result.at(j).button, result.at(i).text(),
                                  given.contains(result.at(i).button) && given.contains(result.at(j).button)
                                      ? QString()
                                      : QStringLiteral(" over the board's default"));
                return {};
            }
        }
    }
    return result;
}

int GpioLines::confirmMs(const QString &text, QString *fault)
{
    const QString trimmed = text.trimmed();
    // Empty or only spaces gives the default, with no fault.
    if (trimmed.isEmpty())
        return defaultConfirmMs;
    int ms = -1;
    // isNumber refuses signs, so a negative value is a fault too; "1500" is above maxConfirmMs,
    // which sets a fault and returns the default 5.
    if (!isNumber(trimmed, &ms) || ms > maxConfirmMs) {
        *fault = QStringLiteral("LUMETRA_GPIO_CONFIRM_MS=%1 is not a number of ms from 0 to %2")
                     .arg(text)
                     .arg(maxConfirmMs);
        return defaultConfirmMs;
    }
    return ms;
}
