#include "LampEvent.h"

QString LampEvent::describe() const
{
    QString text;
    switch (kind) {
    case LampTestStarted:
        text = QStringLiteral("lamp-test");
        break;
    case LampTestEnded:
        text = QStringLiteral("lamp-test-end");
        break;
    case StandingStart:
        text = QStringLiteral("standing");
        break;
    case RollingStart:
        text = QStringLiteral("rolling");
        break;
    case RedLit:
        text = QStringLiteral("red %1").arg(red);
        break;
    case LightsOut:
        text = QStringLiteral("lights-out %1").arg(holdMs);
        break;
    case Reset:
        text = QStringLiteral("reset");
        break;
    case YellowOn:
        text = QStringLiteral("yellow-on");
        break;
    case YellowOff:
        text = QStringLiteral("yellow-off");
        break;
    case StartIgnored:
        text = rolling ? QStringLiteral("ignored rolling") : QStringLiteral("ignored standing");
        break;
    }
    return text + QLatin1Char(' ') + origin.recordText();
}
