#pragma once

#include <QObject>
#include <QString>
#include <QTimer>

class LinkFacade;
class PanelSender;
class PushButtons;

// Tells systemd how the program is (a service of Type=notify): READY once the link's port is
// bound and the push-buttons are set up, a status line with what works, and the watchdog fed
// from the screen thread's event loop, so that a hung loop gets the service restarted. Outside
// systemd (no NOTIFY_SOCKET) it does nothing.
class ServiceNotifier : public QObject
{
    Q_OBJECT

public:
    // The exit status of a program that cannot start (a screen platform that fails): the
    // services do not restart it, since trying again changes nothing.
    static constexpr int cannotStartExit = 78;

    // First thing in the program: until started(), a fatal message (Qt ends the program with
    // one when its screen platform cannot start) ends it with cannotStartExit and says why in
    // the service's status.
    static void catchFatalStart();

    ServiceNotifier(LinkFacade *link, PushButtons *buttons, const PanelSender *sender,
                    QObject *parent = nullptr);

    // The event loop is about to run: from now on the watchdog is fed and READY follows as soon
    // as the link and the buttons are.
    void started();
    // The program is ending in order.
    void stopping();

    // What the status line says now.
    QString status() const;

private:
    void update();

    LinkFacade *m_link;
    PushButtons *m_buttons;
    const PanelSender *m_sender;
    bool m_active;
    bool m_ready = false;
    QString m_status;
    QTimer m_watchdog;
    QTimer m_statusTimer;
};
