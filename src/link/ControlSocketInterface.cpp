#include "ControlSocketInterface.h"

ControlSocketInterface::ControlSocketInterface(QObject *parent)
    : ControlSocketInterface(LinkPorts{}, true, parent)
{
}

ControlSocketInterface::ControlSocketInterface(const LinkPorts &ports, bool announce,
                                               QObject *parent)
    : QObject(parent)
    , m_worker(ports, announce)
{
    connect(&m_worker, &ControlSocket::runQmlFunc, this, &ControlSocketInterface::runQmlFunc);
}

void ControlSocketInterface::sendCommand(const QString &val)
{
    QMetaObject::invokeMethod(&m_worker, "sendCommand", Qt::AutoConnection, Q_ARG(QString, val));
}
