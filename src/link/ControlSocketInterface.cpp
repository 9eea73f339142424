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
    connect(&m_worker, &ControlSocket::portBusy, this, &ControlSocketInterface::updateBusyPort);
    QMetaObject::invokeMethod(&m_worker, "reportPortState", Qt::AutoConnection);
}

void ControlSocketInterface::updateBusyPort(int port)
{
    m_busyPort = port;
    emit busyPortChanged();
}

void ControlSocketInterface::sendCommand(const QString &val)
{
    QMetaObject::invokeMethod(&m_worker, "sendCommand", Qt::AutoConnection, Q_ARG(QString, val));
}
