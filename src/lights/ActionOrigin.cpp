#include "ActionOrigin.h"

ActionOrigin ActionOrigin::fromNumber(int kind, const QString &phoneSession)
{
    if ((kind < Key || kind > StartUp) && kind != Feed)
        return ActionOrigin(Screen);
    return ActionOrigin(Kind(kind), kind == Phone ? phoneSession : QString());
}

QString ActionOrigin::recordText() const
{
    switch (kind) {
    case Key:
        return QStringLiteral("key");
    case Screen:
        return QStringLiteral("screen");
    case PushButton:
        return QStringLiteral("push-button");
    case UnitPushButton:
        return QStringLiteral("unit push-button");
    case Link:
        return QStringLiteral("link");
    case Phone:
        // As the record has always named a phone's presses.
        return QStringLiteral("телефон ") + phoneSession;
    case StartUp:
        return QStringLiteral("start-up");
    case Gantry:
        return QStringLiteral("adopted from the gantry");
    case Feed:
        // As the record names the feed's own rows (run, flag).
        return QStringLiteral("feed");
    }
    return QString();
}
