#include "PanelSender.h"

#include <QElapsedTimer>
#include <QProcess>
#include <QThread>

#include <csignal>
#include <unistd.h>

namespace {

// Leads a process group of its own, so that the sender's children end with it.
class GroupLeaderProcess : public QProcess
{
protected:
    void setupChildProcess() override { ::setpgid(0, 0); }
};

// Never a group number of 0 or 1: those would reach ourselves or every process.
bool groupAlive(qint64 group)
{
    return group > 1 && ::kill(pid_t(-group), 0) == 0;
}

} // namespace

PanelSender::PanelSender(QObject *parent)
    : QObject(parent)
    , m_process(std::make_unique<GroupLeaderProcess>())
{
    m_process->setStandardOutputFile(QProcess::nullDevice());
    m_process->setProcessChannelMode(QProcess::ForwardedErrorChannel);
    connect(m_process.get(), &QProcess::errorOccurred, this, [this](QProcess::ProcessError error) {
        if (error != QProcess::FailedToStart)
            return;
        // The child that failed has gone, and with it its group: the number is free for any
        // process by the time the program ends. No finished() follows to forget it.
        m_group = 0;
        qWarning("Panel sender %s not started: %s", qPrintable(m_process->program()),
                 qPrintable(m_process->errorString()));
        emit runningChanged(false);
    });
    connect(m_process.get(), QOverload<int, QProcess::ExitStatus>::of(&QProcess::finished), this,
            [this](int code, QProcess::ExitStatus status) {
                if (m_stopping)
                    return;
                // What the sender left of its group goes with it now, while the group's number
                // is still its own: later the number may belong to somebody else.
                if (m_group > 1)
                    ::kill(pid_t(-m_group), SIGKILL);
                m_group = 0;
                emit runningChanged(false);
                if (status == QProcess::CrashExit)
                    qWarning("Panel sender %s ended by a signal", qPrintable(m_process->program()));
                else
                    qWarning("Panel sender %s ended with exit code %d",
                             qPrintable(m_process->program()), code);
            });
}

PanelSender::~PanelSender()
{
    stop();
}

void PanelSender::start(const QString &program)
{
    m_process->start(program, {}, QIODevice::ReadWrite);
    // The child makes itself the leader of a group with its own number; a sender that failed
    // at once has none.
    m_group = m_process->state() == QProcess::NotRunning ? 0 : m_process->processId();
    emit runningChanged(m_group != 0);
}

void PanelSender::stop()
{
    if (m_stopping)
        return;
    m_stopping = true;
    // The number as it is now: the handlers may forget it while we wait (a sender that failed to
    // start), and a forgotten 0 must never become kill(0), the program's own group.
    const qint64 group = m_group;
    if (!groupAlive(group)) {
        m_process->kill();
        m_process->waitForFinished(1000);
        m_group = 0;
        return;
    }
    ::kill(pid_t(-group), SIGTERM);
    QElapsedTimer clock;
    clock.start();
    m_process->waitForFinished(stopGraceMs);
    while (groupAlive(group) && clock.elapsed() < stopGraceMs)
        QThread::msleep(10);
    if (groupAlive(group))
        ::kill(pid_t(-group), SIGKILL);
    m_process->waitForFinished(1000);
    m_group = 0;
}
