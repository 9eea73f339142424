#pragma once

#include <QProcess>
#include <QTimer>

// A shell run in a process group of its own, so that a tool it started and that hangs goes
// with it when the shell is stopped. A script that runs longer than its wait is killed, so that
// a tool that hangs never holds what waits for it.
class ShellProcess : public QProcess
{
    Q_OBJECT

public:
    explicit ShellProcess(QObject *parent = nullptr);
    ~ShellProcess() override;

    // waitMs negative: no limit.
    void startScript(const QString &script, int waitMs = -1);
    // A path as a script word: quoted only where the shell would split or expand it, so that
    // the real paths give the scripts exactly as the board expects them.
    static QString quoted(const QString &path);
    // SIGKILL to the whole group; finished() follows as for any crash.
    void killGroup();

signals:
    // The script has finished, could not be started, or was killed after its wait: once a run.
    void ended();

protected:
    void setupChildProcess() override;

private:
    void end();

    QTimer m_waitTimer;
};
