#include "ActionOrigin.h"

#include <iterator>

namespace {

// Each kind as the race record stores it, in the order of ActionOrigin::Kind: a phone's presses
// as the record has always named them (with the session), the feed as it names its own rows.
constexpr const char *recordNames[] = {
    "key", "screen", "push-button", "unit push-button", "link", "телефон",
    "start-up", "adopted from the gantry", "feed",
};
static_assert(std::size(recordNames) == ActionOrigin::Feed + 1, "a name for each kind");

} // namespace

ActionOrigin ActionOrigin::fromNumber(int kind, const QString &phoneSession)
{
    if ((kind < Key || kind > StartUp) && kind != Feed)
        return ActionOrigin(Screen);
    return ActionOrigin(Kind(kind), kind == Phone ? phoneSession : QString());
}

QString ActionOrigin::recordText() const
{
    const QString name = QString::fromUtf8(recordNames[kind]);
    return kind == Phone ? name + QLatin1Char(' ') + phoneSession : name;
}
