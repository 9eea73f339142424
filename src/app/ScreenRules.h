#pragma once

#include <QObject>
#include <QString>

// The rules the screen shows, kept where the program applies them and published to QML (the
// singleton Rules, import Lumetra 1.0): the timing feed's address, the laps-to-go count and the
// panel's brightness steps. How often a refused remote call is logged is RefusalLog's.
class ScreenRules : public QObject
{
    Q_OBJECT
    Q_PROPERTY(int minBrightness READ minBrightness CONSTANT)
    Q_PROPERTY(int maxBrightness READ maxBrightness CONSTANT)

public:
    using QObject::QObject;

    int minBrightness() const;
    int maxBrightness() const;

    // host[:port] or [IPv6 address][:port], the port 1 to 65535, as the feed takes it.
    Q_INVOKABLE bool addressValid(const QString &text) const;
    // Whether a laps-to-go figure is a count to show (not the feed's no-limit mark).
    Q_INVOKABLE bool isLapCount(double laps) const;
};
