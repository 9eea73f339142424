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
    : ControlSocketInterface(ports, announce, key, clock, LinkMessages::UnitRole::Gantry, parent)
{
}

ControlSocketInterface::ControlSocketInterface(const LinkPorts &ports, bool announce, const QByteArray &key,
                                               LinkMessages::UnitRole role, QObject *parent)
    : ControlSocketInterface(ports, announce, key, Clock::system(), role, parent)
{
}

ControlSocketInterface::ControlSocketInterface(const LinkPorts &ports, bool announce, const QByteArray &key,
                                               Clock &clock, LinkMessages::UnitRole role, QObject *parent)
    : LinkFacade(parent)
    , m_worker(ports, announce, key, clock, role)
{
    attach(&m_worker);
    connect(&m_worker, &ControlSocket::panelPassed, this, &ControlSocketInterface::panelPassed);
}
