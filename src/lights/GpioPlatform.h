#pragma once

#include <QString>
#include <QtGlobal>

// Where the board's operating system keeps what the push-buttons need, and which lines they
// are on. The defaults are the real locations on the board and the environment (see
// docs/technician.md, "Hardware push-buttons"); tests point them at a temporary tree.
struct GpioPlatform
{
    QString releaseFile = QStringLiteral("/etc/armbian-release");
    QString gpioTool = QStringLiteral("/usr/local/bin/gpio");
    QString sysfsRoot = QStringLiteral("/sys/class/gpio");
    // Where the GPIO character devices (gpiochipN) are; without one the sysfs files serve.
    QString devRoot = QStringLiteral("/dev");

    // LUMETRA_GPIO_CHIP: the chip by label ("gpio2"), name ("gpiochip2") or path. With it, plain
    // numbers in `lines` are offsets on this chip; without it they are sysfs GPIO numbers.
    QString chip = qEnvironmentVariable("LUMETRA_GPIO_CHIP");
    // LUMETRA_GPIO_LINES: "reset=89,signal=102,standingStart=88,rollingStart=100"; each value
    // a number, CHIP:OFFSET or a line name. Buttons left out keep the board's default.
    QString lines = qEnvironmentVariable("LUMETRA_GPIO_LINES");
    // LUMETRA_GPIO_CONFIRM_MS: how long a line must stay low after its falling edge before the
    // press counts (character device only; the sysfs poll confirms on its second poll). Checked
    // with the lines; `confirmMs` is what the check made of it.
    QString confirm = qEnvironmentVariable("LUMETRA_GPIO_CONFIRM_MS");
    int confirmMs = 5;
    // How often lines that cannot be had (or value files that cannot be read) are tried again.
    int retryMs = 1000;
    // Where the program notes the sysfs lines it exported, so that a later run releases them
    // even after a crash. A runtime folder: emptied at boot, as the exports are.
    QString exportRecord = qEnvironmentVariableIsEmpty("XDG_RUNTIME_DIR")
                               ? QString()
                               : qEnvironmentVariable("XDG_RUNTIME_DIR") + QStringLiteral("/lumetra-gpio-exported");
};
