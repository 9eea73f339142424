/*
 * Builds the screen's side of the controller unit's link. The three shorter constructors fill in
 * defaults: the standard ports, announcing, no key and the system clock. All of them end in the
 * last constructor, which builds the worker, attaches it to the facade and relays its signals.
 * Reports from the screen go straight to the worker's sender.
 */
#include "ControlSocketInterface.h"

#include "LinkLog.h"

ControlSocketInterface::ControlSocketInterface(QObject *parent)
    : ControlSocketInterface(LinkPorts{}, true, parent)
{
}

ControlSocketInterface::ControlSocketInterface(const LinkPorts &ports, bool announce, QObject *parent)
    : ControlSocketInterface(ports, announce, QByteArray(), parent)
{
}

ControlSocketInterface::ControlSocketInterface(const LinkPorts &ports, bool announce, const QByteArray &key,
                                               QObject *parent)
    : ControlSocketInterface(ports, announce, key, Clock::system(), parent)
{
}

ControlSocketInterface::ControlSocketInterface(const LinkPorts &ports, bool announce, const QByteArray &key,
                                               Clock &clock, QObject *parent, const QString &type,
                                               LinkMessages::UnitRole role)
    : LinkFacade(parent)
    , m_worker(ports, announce, key, clock, type, role)
{
    attach(&m_worker);
    connect(&m_worker, &ControlSocket::panelPassed, this, &ControlSocketInterface::panelPassed);
    connect(&m_worker, &ControlSocket::framePassed, this, &ControlSocketInterface::framePassed);
    // The worker only signals that a frame waits, and this slot takes it. An empty take, because
    // the frame was already taken, emits nothing.
    connect(&m_worker, &ControlSocket::frameWaiting, this, [this] {
        const QByteArray bitmap = m_worker.takeFrame();
        if (!bitmap.isEmpty())
            emit panelFrame(bitmap);
    });
}

void ControlSocketInterface::sendReport(const QString &command)
{
    qCDebug(lcLink).nospace().noquote() << "out report: " << command;
    // It goes out through sendCommand, which, unlike sendAnswer, spends no answer credit.
    m_worker.sendCommand(command);
}
