#pragma once

#include <QCoreApplication>
#include <QObject>
#include <QSocketNotifier>

// Ends the event loop normally on SIGTERM, SIGINT and SIGHUP, so that a service stop or Ctrl-C shuts
// the program down in order (sender killed, threads joined, settings written) and exits 0.
// Built before anything else: a signal that arrives while the program is still starting waits
// in the pipe until the event loop runs, instead of killing a half-built program. Kept until the
// very end: a second signal while the program shuts down is ignored, not fatal half-way.
class QuitOnSignal : public QObject
{
    Q_OBJECT

public:
    QuitOnSignal();
    ~QuitOnSignal() override;

    // Needs the application object; a signal caught before this ends the loop as soon as it runs.
    void watch();
    // Once the event loop has ended: further signals are taken and ignored.
    void stopWatching();
    // Runs the application's event loop. A signal already taken by a loop that a start-up step
    // ran of its own (which it ended instead) ends this one as soon as it runs.
    int exec(QCoreApplication &app);

private:
    int m_fds[2] = {-1, -1};
    QSocketNotifier *m_notifier = nullptr;
    bool m_quitting = false;
};
