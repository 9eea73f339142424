#include "GpioLines.h"

#include <algorithm>

namespace {

// A number, CHIP:OFFSET, CHIP:NAME or a bare name.
GpioLine lineFrom(const QString &button, const QString &value, const QString &chip)
{
    GpioLine line;
    line.button = button;
    QString where = chip;
    QString what = value;
    // A path has colons only in odd cases; the last colon separates the line.
    const int colon = value.lastIndexOf(QLatin1Char(':'));
    if (colon > 0) {
        where = value.left(colon);
        what = value.mid(colon + 1);
    }
    bool isNumber = false;
    const int number = what.toInt(&isNumber);
    if (isNumber && number >= 0) {
        if (where.isEmpty()) {
            line.number = number;
        } else {
            line.chip = where;
            line.offset = number;
        }
    } else {
        line.chip = where;
        line.name = what;
    }
    return line;
}

} // namespace

QVector<GpioLine> GpioLines::parse(const QVector<GpioLine> &defaults, const QString &chip,
                                   const QString &lines, QStringList *errors)
{
    QVector<GpioLine> result = defaults;
    // A chip alone takes the default numbers as offsets on it.
    if (!chip.isEmpty()) {
        for (GpioLine &line : result) {
            if (line.number >= 0) {
                line.chip = chip;
                line.offset = line.number;
                line.number = -1;
            }
        }
    }
    QStringList buttons;
    for (const GpioLine &line : defaults)
        buttons << line.button;
    for (const QString &entry : lines.split(QLatin1Char(','), Qt::SkipEmptyParts)) {
        const int equals = entry.indexOf(QLatin1Char('='));
        const QString button = entry.left(equals).trimmed();
        const QString value = equals < 0 ? QString() : entry.mid(equals + 1).trimmed();
        auto it = std::find_if(result.begin(), result.end(),
                               [&button](const GpioLine &line) { return line.button == button; });
        if (equals < 0 || value.isEmpty() || it == result.end()) {
            errors->append(QStringLiteral("Push-buttons: \"%1\" in LUMETRA_GPIO_LINES is not "
                                          "BUTTON=LINE with a button of %2")
                               .arg(entry.trimmed(), buttons.join(QStringLiteral(", "))));
            continue;
        }
        *it = lineFrom(button, value, chip);
    }
    return result;
}
