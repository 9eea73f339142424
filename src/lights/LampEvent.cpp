/*
 * Builds each LampEvent's one-line text: the kind's name, taken from a table indexed by the enum
 * value, then whatever that kind carries (red, hold or start), then the origin's record text.
 */
#include "LampEvent.h"

#include <iterator>

namespace {

// Each kind's name in logs and tests, in the order of LampEvent::Kind.
constexpr const char *kindNames[] = {
    "lamp-test", "lamp-test-end", "standing", "rolling", "red",
    "lights-out", "reset", "yellow-on", "yellow-off", "ignored",
};
// The build fails when a kind is added without a name, since describe indexes the table by kind.
static_assert(std::size(kindNames) == LampEvent::StartIgnored + 1, "a name for each kind");

} // namespace

QString LampEvent::describe() const
{
    QString text = QLatin1String(kindNames[kind]);
    if (kind == RedLit)
        text += QLatin1Char(' ') + QString::number(red);
    else if (kind == LightsOut)
        text += QLatin1Char(' ') + QString::number(holdMs);
    else if (kind == StartIgnored)
        text += rolling ? QLatin1String(" rolling") : QLatin1String(" standing");
    return text + QLatin1Char(' ') + origin.recordText();
}
