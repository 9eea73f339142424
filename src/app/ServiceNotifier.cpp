/*
 * Reports the program's state to systemd through sd_notify. catchFatalStart() installs a handler
 * that, while the shared flag starting is set, turns a fatal message into a status line and an
 * exit the services do not retry. started() clears that flag and starts the watchdog and status
 * timers. update() runs when the link's port becomes known, when the buttons are prepared, and
 * every two seconds. It sends only when the status text or readiness has changed.
 */
#include "ServiceNotifier.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QStringList>

#include <cstdio>

#include <systemd/sd-daemon.h>
#include <unistd.h>

#include "LinkFacade.h"
#include "PanelSender.h"
#include "PushButtons.h"

namespace {

constexpr int statusRefreshMs = 2000;

QtMessageHandler previousHandler = nullptr;
bool starting = true;

void fatalAtStart(QtMsgType type, const QMessageLogContext &context, const QString &text)
{
    if (previousHandler) {
        previousHandler(type, context, text);
    } else {
        const QByteArray line = qFormatLogMessage(type, context, text).toLocal8Bit() + '\n';
        std::fwrite(line.constData(), 1, size_t(line.size()), stderr);
    }
    // Only a fatal message before started() ends the program here; any other message returns to
    // Qt's own handling.
    if (type != QtFatalMsg || !starting)
        return;
    const QByteArray status = "STATUS=Cannot start, not retried: " + text.simplified().left(200).toUtf8();
    sd_notify(0, status.constData());
    // _exit below skips stdio's flushing at exit, so whatever the earlier handler wrote to stderr
    // is pushed out first.
    std::fflush(stderr);
    ::_exit(ServiceNotifier::cannotStartExit);
}

} // namespace

void ServiceNotifier::catchFatalStart()
{
    starting = true;
    previousHandler = qInstallMessageHandler(fatalAtStart);
}

ServiceNotifier::ServiceNotifier(LinkFacade *link, PushButtons *buttons, const PanelSender *sender,
                                 QObject *parent)
    : QObject(parent)
    , m_link(link)
    , m_buttons(buttons)
    , m_sender(sender)
    , m_active(!qEnvironmentVariableIsEmpty("NOTIFY_SOCKET"))
{
    // Outside systemd nothing is connected and no watchdog interval is set, so later calls send
    // nothing.
    if (!m_active)
        return;
    if (m_link)
        connect(m_link, &LinkFacade::portKnownChanged, this, &ServiceNotifier::update);
    if (m_buttons)
        connect(m_buttons, &PushButtons::buttonsPrepared, this, &ServiceNotifier::update);
    connect(&m_statusTimer, &QTimer::timeout, this, &ServiceNotifier::update);
    // Fed from this thread's event loop: a loop that hangs stops feeding it.
    uint64_t usec = 0;
    if (sd_watchdog_enabled(0, &usec) > 0 && usec > 0) {
        // systemd gives the watchdog time in microseconds; dividing by 3000 gives a third of it in
        // milliseconds, at least 1. For example, 30 000 000 us gives a ping every 10 000 ms.
        m_watchdog.setInterval(int(qMax<uint64_t>(usec / 3000, 1)));
        connect(&m_watchdog, &QTimer::timeout, this, [] { sd_notify(0, "WATCHDOG=1"); });
    }
}

void ServiceNotifier::started()
{
    starting = false;
    if (!m_active)
        return;
    if (m_watchdog.interval() > 0 && !m_watchdog.isActive()) {
        sd_notify(0, "WATCHDOG=1");
        m_watchdog.start();
    }
    m_statusTimer.start(statusRefreshMs);
    update();
}

void ServiceNotifier::stopping()
{
    m_watchdog.stop();
    m_statusTimer.stop();
    if (m_active)
        sd_notify(0, "STOPPING=1\nSTATUS=Stopping");
}

QString ServiceNotifier::status() const
{
    QStringList parts;
    if (m_buttons) {
        if (!m_buttons->buttonsReady())
            parts << QStringLiteral("buttons: being set up");
        else if (!m_buttons->settingsFault().isEmpty())
            parts << QStringLiteral("buttons: none (settings refused, see the journal)");
        else
            parts << QStringLiteral("buttons: %1 of 4 read").arg(m_buttons->readButtons());
    }
    if (m_link) {
        if (!m_link->portKnown())
            parts << QStringLiteral("link: binding");
        else if (m_link->busyPort() != 0)
            parts << QStringLiteral("link: deaf, port %1 busy").arg(m_link->busyPort());
        else
            parts << (m_link->keyed() ? QStringLiteral("link: listening, keyed")
                                      : QStringLiteral("link: listening, without a key"));
    }
    if (m_sender)
        parts << (m_sender->processGroup() != 0 ? QStringLiteral("sender: running")
                                                : QStringLiteral("sender: not running"));
    return parts.join(QStringLiteral("; "));
}

void ServiceNotifier::update()
{
    if (!m_active || starting)
        return;
    const QString now = status();
    // Ready needs the link's port known and the buttons prepared; a missing link or buttons object
    // counts as ready.
    const bool ready = (!m_link || m_link->portKnown()) && (!m_buttons || m_buttons->buttonsReady());
    if (now == m_status && ready == m_ready)
        return;
    QByteArray message = "STATUS=" + now.toUtf8();
    // READY=1 goes out only on the change to ready, in one message with the status; a later drop
    // sends only the new status.
    if (ready && !m_ready)
        message.prepend("READY=1\n");
    m_status = now;
    m_ready = ready;
    sd_notify(0, message.constData());
}
