/*
 * Builds a board profile from the board query's text. It takes the name after the first '=' and
 * checks whether it is the one known board. That board gets its chip-and-offset lines and classic
 * bases of 32 per bank; any other board gets generic sysfs numbers for the buttons.
 */
#include "BoardProfile.h"

#include <QStringList>

#include <array>

#include "PushButtons.h"

namespace {

constexpr const char *knownBoard = "orangepi-r1plus-lts";

// The Orange Pi R1 Plus LTS (RK3328): four banks of 32 lines, gpio0 to gpio3. Its buttons are
// sysfs GPIO 89, 102, 88 and 100 in the classic numbering.
struct ChipOffset
{
    const char *chip;
    int offset;
};
constexpr std::array<ChipOffset, 4> knownBoardLines{{{"gpio2", 25}, {"gpio3", 6}, {"gpio2", 24}, {"gpio3", 4}}};
constexpr std::array<int, 4> genericNumbers{2, 3, 4, 15};

} // namespace

BoardProfile BoardProfile::fromQuery(const QByteArray &output, const QString &releaseFile)
{
    BoardProfile profile;
    QString board = QString::fromUtf8(output);
    board.remove(QLatin1Char('\n'));
    // Output without '=' gives one part, so no name and the generic profile; "BOARD=" with the
    // known name gives two parts and the known profile.
    const QStringList parts = board.split(QLatin1Char('='), Qt::KeepEmptyParts, Qt::CaseSensitive);
    if (parts.size() > 1)
        profile.m_name = parts.at(1);
    profile.m_known = parts.size() > 1 && parts.at(1) == QLatin1String(knownBoard);
    if (profile.m_known) {
        for (int bank = 0; bank < 4; ++bank)
            profile.m_bases.insert(QStringLiteral("gpio%1").arg(bank), bank * 32);
    }
    if (board.isEmpty())
        profile.m_description = QStringLiteral("not known (no BOARD= line in %1): generic lines").arg(releaseFile);
    else if (profile.m_known)
        profile.m_description = board;
    else
        profile.m_description = board + QStringLiteral(" (not a known board: generic lines)");
    return profile;
}

QVector<GpioLine> BoardProfile::defaultLines() const
{
    QVector<GpioLine> lines;
    // Each button takes the entry of the same index, either from the known board's table or from
    // the generic numbers.
    for (size_t i = 0; i < PushButtons::names.size(); ++i) {
        GpioLine line;
        line.button = QString::fromLatin1(PushButtons::names[i]);
        if (m_known) {
            line.chip = QString::fromLatin1(knownBoardLines[i].chip);
            line.offset = knownBoardLines[i].offset;
        } else {
            line.number = genericNumbers[i];
        }
        lines << line;
    }
    return lines;
}
