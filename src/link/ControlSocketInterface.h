#pragma once

#include <QObject>

#include "ControlSocket.h"
#include "LinkFacade.h"

// The controller unit's end of the link as the screen sees it: the LinkFacade that holds the
// worker (ControlSocket) by value. The unit's screen needs nothing more of its end.
class ControlSocketInterface : public LinkFacade
{
    Q_OBJECT

public:
    explicit ControlSocketInterface(QObject *parent = nullptr);
    ControlSocketInterface(const LinkPorts &ports, bool announce, QObject *parent = nullptr);
    // An empty key runs the link without one.
    ControlSocketInterface(const LinkPorts &ports, bool announce, const QByteArray &key, QObject *parent = nullptr);
    // With the clock its waits read: a test's.
    ControlSocketInterface(const LinkPorts &ports, bool announce, const QByteArray &key, Clock &clock,
                           QObject *parent = nullptr);
    // A unit of `role` (LinkMessages::UnitRole).
    ControlSocketInterface(const LinkPorts &ports, bool announce, const QByteArray &key,
                           LinkMessages::UnitRole role, QObject *parent = nullptr);
    ControlSocketInterface(const LinkPorts &ports, bool announce, const QByteArray &key, Clock &clock,
                           LinkMessages::UnitRole role, QObject *parent = nullptr);

    // The unit's report of what it shows: its own, never an answer to a call. Any thread.
    void sendReport(const QString &command) { m_worker.sendCommand(command); }

signals:
    // The brightness last passed on to the panel sender, and whether it took it.
    void panelPassed(int brightness, bool took);

private:
    ControlSocket m_worker;
};
