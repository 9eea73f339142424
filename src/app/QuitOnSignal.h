#pragma once

#include <QObject>
#include <QSocketNotifier>

// Ends the event loop normally on SIGTERM, SIGINT and SIGHUP, so that a service stop or Ctrl-C shuts
// the program down in order (sender killed, threads joined, settings written) and exits 0.
class QuitOnSignal : public QObject
{
    Q_OBJECT

public:
    explicit QuitOnSignal(QObject *parent = nullptr);
    ~QuitOnSignal() override;

private:
    int m_fds[2] = {-1, -1};
    QSocketNotifier *m_notifier = nullptr;
};
