#pragma once

#include <QProcess>

// A shell run in a process group of its own, so that a tool it started and that hangs goes
// with it when the shell is stopped.
class ShellProcess : public QProcess
{
    Q_OBJECT

public:
    explicit ShellProcess(QObject *parent = nullptr);
    ~ShellProcess() override;

    void startScript(const QString &script);
    // SIGKILL to the whole group; finished() follows as for any crash.
    void killGroup();

protected:
    void setupChildProcess() override;
};
