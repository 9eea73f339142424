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
    // With the clock its waits read: a test's. `type`: what the unit announces (ControlSocket).
    ControlSocketInterface(const LinkPorts &ports, bool announce, const QByteArray &key, Clock &clock,
                           QObject *parent = nullptr, const QString &type = QString(),
                           LinkMessages::UnitRole role = LinkMessages::UnitRole::Gantry);

    bool simple() const { return m_worker.simple(); }

    // The unit's report of what it shows: its own, never an answer to a call. Any thread.
    void sendReport(const QString &command);

signals:
    // The brightness last passed on to the panel sender, and whether it took it.
    void panelPassed(int brightness, bool took);
    // A panel frame was passed on to the panel sender, and whether it took it.
    void framePassed(bool took);
    // The operator's newest panel frame for the strip: its bitmap (rows of 20 bytes).
    void panelFrame(const QByteArray &bitmap);

private:
    ControlSocket m_worker;
};
