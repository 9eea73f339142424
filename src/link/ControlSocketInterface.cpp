#include "ControlSocketInterface.h"

ControlSocketInterface::ControlSocketInterface(QObject *parent)
    : ControlSocketInterface(LinkPorts{}, true, parent)
{
}

ControlSocketInterface::ControlSocketInterface(const LinkPorts &ports, bool announce,
                                               QObject *parent)
    : QObject(parent)
    , worker(ports, announce)
{
    connect(&worker, &ControlSocket::runQmlFunc, this, &ControlSocketInterface::runQmlFunc);
    connect(&worker, &ControlSocket::portBusy, this, &ControlSocketInterface::updateBusyPort);
    QMetaObject::invokeMethod(&worker, "reportPortState", Qt::AutoConnection);
}

void ControlSocketInterface::updateBusyPort(int port)
{
    m_busyPort = port;
    emit busyPortChanged();
}

void ControlSocketInterface::sendCommand(const QString &val)
{
    QMetaObject::invokeMethod(&worker, "sendCommand", Qt::AutoConnection, Q_ARG(QString, val));
}
