#pragma once

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include "GpioPlatform.h"

// A temporary stand-in for the board: release file, a `gpio` tool that logs its calls, and a
// sysfs GPIO tree with value files that the test writes to press and release buttons.
class FakeGpioTree
{
public:
    explicit FakeGpioTree(bool withSysfs = true)
    {
        m_platform.releaseFile = m_dir.filePath(QStringLiteral("armbian-release"));
        m_platform.gpioTool = m_dir.filePath(QStringLiteral("gpio"));
        m_platform.sysfsRoot = m_dir.filePath(QStringLiteral("sys/class/gpio"));
        // No character device: the sysfs files serve. Nothing from the environment.
        m_platform.devRoot = m_dir.filePath(QStringLiteral("dev"));
        m_platform.chip.clear();
        m_platform.lines.clear();
        m_platform.confirm.clear();
        // The once-a-second retries, ten times as often: the same behaviour in less waiting.
        m_platform.retryMs = retryMs;
        m_platform.exportRecord = m_dir.filePath(QStringLiteral("run/lumetra-gpio-exported"));
        QDir().mkpath(m_dir.filePath(QStringLiteral("run")));
        writeFile(m_platform.gpioTool,
                  "#!/bin/sh\necho \"$*\" >> \"$(dirname \"$0\")/gpio.log\"\n");
        QFile::setPermissions(m_platform.gpioTool, QFile::ReadOwner | QFile::WriteOwner
                                                       | QFile::ExeOwner);
        if (withSysfs)
            QDir().mkpath(m_platform.sysfsRoot);
    }

    static constexpr int retryMs = 100;

    const GpioPlatform &platform() const { return m_platform; }
    void setLines(const QString &chip, const QString &lines)
    {
        m_platform.chip = chip;
        m_platform.lines = lines;
    }
    void setConfirm(const QString &confirm) { m_platform.confirm = confirm; }
    // What an earlier run noted as exported.
    void setRecord(const QByteArray &content) { writeFile(m_platform.exportRecord, content); }
    QByteArray record() const { return readFile(m_platform.exportRecord); }
    QString path(const QString &name) const { return m_dir.filePath(name); }

    // A `gpio` tool of the test's own (a shell script body).
    void setGpioTool(const QByteArray &script) { writeFile(m_platform.gpioTool, "#!/bin/sh\n" + script); }

    void setRelease(const QByteArray &content) { writeFile(m_platform.releaseFile, content); }

    void addPins(const QStringList &pins)
    {
        writeFile(m_platform.sysfsRoot + QStringLiteral("/export"), {});
        if (!QFileInfo::exists(m_platform.sysfsRoot + QStringLiteral("/unexport")))
            writeFile(m_platform.sysfsRoot + QStringLiteral("/unexport"), {});
        for (const QString &pin : pins) {
            QDir().mkpath(m_platform.sysfsRoot + QStringLiteral("/gpio") + pin);
            setPin(pin, false);
        }
    }

    // A chip's folder as sysfs shows it (named after its base).
    void addChip(int base, int count, const QByteArray &label)
    {
        const QString folder = m_platform.sysfsRoot + QStringLiteral("/gpiochip") + QString::number(base);
        QDir().mkpath(folder);
        writeFile(folder + QStringLiteral("/base"), QByteArray::number(base) + '\n');
        writeFile(folder + QStringLiteral("/ngpio"), QByteArray::number(count) + '\n');
        writeFile(folder + QStringLiteral("/label"), label + '\n');
    }

    // Writes in place, so that a file the controller holds open sees the new content.
    void setPin(const QString &pin, bool pressed)
    {
        writeFile(m_platform.sysfsRoot + QStringLiteral("/gpio") + pin + QStringLiteral("/value"),
                  pressed ? "0\n" : "1\n");
    }

    // A new file in place of the old one, as when a pin is exported again.
    void replacePin(const QString &pin, bool pressed)
    {
        QFile::remove(valuePath(pin));
        setPin(pin, pressed);
    }

    QString valuePath(const QString &pin) const
    {
        return m_platform.sysfsRoot + QStringLiteral("/gpio") + pin + QStringLiteral("/value");
    }

    // Every number unexported, one a line.
    QByteArray unexported() const { return readFile(m_platform.sysfsRoot + QStringLiteral("/unexport")); }
    QByteArray exported() const { return readFile(m_platform.sysfsRoot + QStringLiteral("/export")); }
    QByteArray gpioLog() const { return readFile(m_dir.filePath(QStringLiteral("gpio.log"))); }

private:
    static void writeFile(const QString &path, const QByteArray &content)
    {
        QFile file(path);
        if (file.open(QIODevice::WriteOnly | QIODevice::Truncate))
            file.write(content);
    }
    static QByteArray readFile(const QString &path)
    {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    QTemporaryDir m_dir;
    GpioPlatform m_platform;
};
