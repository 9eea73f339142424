#pragma once

#include <QString>

// Where the board's operating system keeps what the push-buttons need. The defaults are the
// real locations on the board; tests point them at a temporary tree.
struct GpioPlatform
{
    QString releaseFile = QStringLiteral("/etc/armbian-release");
    QString gpioTool = QStringLiteral("/usr/local/bin/gpio");
    QString sysfsRoot = QStringLiteral("/sys/class/gpio");
};
