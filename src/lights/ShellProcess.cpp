#include "ShellProcess.h"

#include <csignal>
#include <unistd.h>

ShellProcess::ShellProcess(QObject *parent)
    : QProcess(parent)
{
}

ShellProcess::~ShellProcess()
{
    if (state() != QProcess::NotRunning) {
        killGroup();
        waitForFinished();
    }
}

void ShellProcess::startScript(const QString &script)
{
    start(QStringLiteral("sh"), {QStringLiteral("-c"), script}, QIODevice::ReadWrite);
}

void ShellProcess::killGroup()
{
    const qint64 pid = processId();
    if (pid > 0)
        ::kill(-pid_t(pid), SIGKILL);
    kill();
}

void ShellProcess::setupChildProcess()
{
    ::setpgid(0, 0);
}
