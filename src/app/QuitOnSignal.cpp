#include "QuitOnSignal.h"

#include <QCoreApplication>

#include <csignal>
#include <cstring>
#include <sys/socket.h>
#include <unistd.h>

namespace {
int writeFd = -1;

extern "C" void onSignal(int number)
{
    const char byte = char(number);
    // Only an async-signal-safe write here; the event loop does the rest.
    [[maybe_unused]] const ssize_t n = ::write(writeFd, &byte, 1);
}
} // namespace

QuitOnSignal::QuitOnSignal()
{
    // Non-blocking: a burst of signals that nobody reads any more must not block the handler.
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0, m_fds) != 0)
        return;
    writeFd = m_fds[0];
    struct sigaction action = {};
    action.sa_handler = onSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    sigaction(SIGTERM, &action, nullptr);
    sigaction(SIGINT, &action, nullptr);
    // The terminal or session going away must not leave the sender behind.
    sigaction(SIGHUP, &action, nullptr);
}

void QuitOnSignal::watch()
{
    if (m_fds[1] < 0 || m_notifier)
        return;
    m_notifier = new QSocketNotifier(m_fds[1], QSocketNotifier::Read, this);
    connect(m_notifier, &QSocketNotifier::activated, this, [this] {
        char byte = 0;
        if (::read(m_fds[1], &byte, 1) != 1 || m_quitting)
            return;
        m_quitting = true;
        qInfo("Shutting down on signal %d (%s)", int(byte), strsignal(int(byte)));
        QCoreApplication::exit(0);
    });
}

int QuitOnSignal::exec(QCoreApplication &app)
{
    if (m_quitting)
        QMetaObject::invokeMethod(&app, [] { QCoreApplication::exit(0); }, Qt::QueuedConnection);
    return app.exec();
}

void QuitOnSignal::stopWatching()
{
    // The handlers stay: what they write now is never read.
    delete m_notifier;
    m_notifier = nullptr;
}

QuitOnSignal::~QuitOnSignal()
{
    signal(SIGTERM, SIG_DFL);
    signal(SIGINT, SIG_DFL);
    signal(SIGHUP, SIG_DFL);
    writeFd = -1;
    delete m_notifier;
    for (int fd : m_fds)
        if (fd >= 0)
            ::close(fd);
}
