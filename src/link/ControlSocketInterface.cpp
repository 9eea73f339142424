#include "ControlSocketInterface.h"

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
                                               Clock &clock, QObject *parent)
    : LinkFacade(parent)
    , m_worker(ports, announce, key, clock)
{
    attach(&m_worker);
    connect(&m_worker, &ControlSocket::panelPassed, this, &ControlSocketInterface::panelPassed);
}
