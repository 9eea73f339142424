#include "ControlSocketInterface.h"

ControlSocketInterface::ControlSocketInterface(QObject *parent)
    : ControlSocketInterface(LinkPorts{}, true, parent)
{
}

ControlSocketInterface::ControlSocketInterface(const LinkPorts &ports, bool announce, QObject *parent)
    : LinkFacade(parent)
    , m_worker(ports, announce)
{
    attach(&m_worker);
}
