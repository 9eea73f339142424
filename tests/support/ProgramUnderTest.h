#pragma once

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRegularExpression>
#include <QString>
#include <QTemporaryDir>
#include <QUdpSocket>

#include <unistd.h>

// What tests and benchmarks need to run the real programs and look at them from outside.
namespace ProgramUnderTest {

// Offscreen, with settings, data (the race record), cache and runtime folders of its own
// under `dir`.
inline QProcessEnvironment environment(const QTemporaryDir &dir)
{
    for (const char *sub : {"config/Orvenna", "data", "cache", "runtime"})
        QDir().mkpath(dir.filePath(sub));
    QFile::setPermissions(dir.filePath("runtime"), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("XDG_CONFIG_HOME", dir.filePath("config"));
    env.insert("XDG_DATA_HOME", dir.filePath("data"));
    env.insert("XDG_CACHE_HOME", dir.filePath("cache"));
    env.insert("XDG_RUNTIME_DIR", dir.filePath("runtime"));
    env.insert("QT_QPA_PLATFORM", "offscreen");
    env.insert("QT_QUICK_BACKEND", "software");
    return env;
}

// A board with the four push-button pins, all released, under `dir`/board.
inline QString makeBoard(const QTemporaryDir &dir)
{
    const QString root = dir.filePath("board");
    QDir().mkpath(root + "/sys/class/gpio");
    QFile(root + "/sys/class/gpio/export").open(QIODevice::WriteOnly);
    for (const char *pin : {"2", "3", "4", "15"}) {
        QDir().mkpath(QStringLiteral("%1/sys/class/gpio/gpio%2").arg(root, pin));
        QFile value(QStringLiteral("%1/sys/class/gpio/gpio%2/value").arg(root, pin));
        value.open(QIODevice::WriteOnly);
        value.write("1\n");
    }
    return root;
}

inline qint64 rssKiB(qint64 pid)
{
    QFile status(QStringLiteral("/proc/%1/status").arg(pid));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray &line : status.readAll().split('\n'))
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').value(0).toLongLong();
    return 0;
}

// Whether a resident size is the program's own, so that an absolute bound on it holds: not under
// the sanitizers (shadow memory, quarantine) nor under an emulator (LUMETRA_EMULATED, set by
// scripts/test-arm64.sh: the emulator's translated code counts as the program's memory).
// Bounds on growth hold everywhere.
inline bool residentSizeIsTheProgramsOwn()
{
    return qEnvironmentVariableIsEmpty("LUMETRA_SANITIZERS") && qEnvironmentVariableIsEmpty("LUMETRA_EMULATED");
}

// CPU seconds (user and system) of a process so far.
inline double cpuSeconds(qint64 pid)
{
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return 0;
    const QByteArray text = stat.readAll();
    const QList<QByteArray> fields = text.mid(text.lastIndexOf(')') + 2).split(' ');
    return (fields.value(11).toDouble() + fields.value(12).toDouble()) / double(sysconf(_SC_CLK_TCK));
}

// A process that has ended; a zombie waiting for its reaper has ended too.
inline bool processGone(qint64 pid)
{
    QFile status(QStringLiteral("/proc/%1/status").arg(pid));
    return !status.open(QIODevice::ReadOnly) || status.readAll().contains("\nState:\tZ");
}

// Ends a program: SIGTERM, and SIGKILL when it is still there after `graceMs`.
inline void stop(QProcess &process, int graceMs = 5000)
{
    if (process.state() == QProcess::NotRunning)
        return;
    process.terminate();
    if (!process.waitForFinished(graceMs)) {
        process.kill();
        process.waitForFinished();
    }
}

// A UDP port on loopback that is free at the moment.
inline quint16 freeUdpPort()
{
    QUdpSocket probe;
    probe.bind(QHostAddress(QHostAddress::LocalHost), 0);
    return probe.localPort();
}

// Starts timing-replay on a free loopback port; returns the port it reports, 0 on failure.
inline quint16 startReplay(QProcess &replay, const QString &program, const QStringList &args)
{
    replay.start(program, QStringList{"--port", "0"} + args);
    if (!replay.waitForReadyRead(10000))
        return 0;
    const auto match = QRegularExpression("127\\.0\\.0\\.1:(\\d+)").match(QString::fromLocal8Bit(replay.readLine()));
    return match.hasMatch() ? quint16(match.captured(1).toUInt()) : 0;
}

} // namespace ProgramUnderTest
