/*
 * Runs a script under `sh -c` in a process group of its own, with an optional single-shot timer
 * that kills the whole group when the wait runs out. A normal finish and a failed start both go
 * through end(), which stops the timer and emits ended().
 */
#include "ShellProcess.h"

#include <csignal>
#include <unistd.h>

ShellProcess::ShellProcess(QObject *parent)
    : QProcess(parent)
{
    m_waitTimer.setSingleShot(true);
    connect(&m_waitTimer, &QTimer::timeout, this, &ShellProcess::killGroup);
    connect(this, QOverload<int, QProcess::ExitStatus>::of(&QProcess::finished), this, &ShellProcess::end);
    connect(this, &QProcess::errorOccurred, this, [this](QProcess::ProcessError error) {
        if (error == QProcess::FailedToStart)
            end();
    });
}

ShellProcess::~ShellProcess()
{
    if (state() != QProcess::NotRunning) {
        killGroup();
        waitForFinished();
    }
}

void ShellProcess::startScript(const QString &script, int waitMs)
{
    if (waitMs >= 0)
        m_waitTimer.start(waitMs);
    start(QStringLiteral("sh"), {QStringLiteral("-c"), script}, QIODevice::ReadWrite);
}

void ShellProcess::end()
{
    m_waitTimer.stop();
    emit ended();
}

void ShellProcess::killGroup()
{
    const qint64 pid = processId();
    // The negative pid addresses the group, whose id is the shell's pid because setupChildProcess
    // called setpgid(0, 0) in the child before exec.
    if (pid > 0)
        ::kill(-pid_t(pid), SIGKILL);
    kill();
}

void ShellProcess::setupChildProcess()
{
    ::setpgid(0, 0);
}

QString ShellProcess::quoted(const QString &path)
{
    static const QString safe = QStringLiteral("/._-+:,@%");
    for (const QChar c : path) {
        // Any character outside letters, digits and this set quotes the whole path, and each '
        // inside becomes '\'' (close, escaped quote, reopen): "a b" gives 'a b'.
        if (!c.isLetterOrNumber() && !safe.contains(c)) {
            QString quoted = path;
            quoted.replace(QLatin1Char('\''), QStringLiteral("'\\''"));
            return QLatin1Char('\'') + quoted + QLatin1Char('\'');
        }
    }
    return path;
}
