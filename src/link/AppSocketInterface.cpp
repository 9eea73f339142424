#include "AppSocketInterface.h"

AppSocketInterface::AppSocketInterface(QObject *parent)
    : AppSocketInterface(LinkPorts{}, parent)
{
}

AppSocketInterface::AppSocketInterface(const LinkPorts &ports, QObject *parent)
    : QObject(parent)
    , worker(ports)
{
    connect(&worker, &AppSocket::lumetraState, this, &AppSocketInterface::updateLumetraState);
    connect(&worker, &AppSocket::runQmlFunc, this, &AppSocketInterface::runQmlFunc);
    connect(&worker, &AppSocket::portBusy, this, &AppSocketInterface::updateBusyPort);
    QMetaObject::invokeMethod(&worker, "reportPortState", Qt::AutoConnection);
}

void AppSocketInterface::updateLumetraState(const QJsonObject &state)
{
    stateCache = state;
    emit lumetraStateChanged(stateCache);
}

void AppSocketInterface::updateBusyPort(int port)
{
    m_busyPort = port;
    emit busyPortChanged();
}

void AppSocketInterface::sendCommand(const QString &val)
{
    QMetaObject::invokeMethod(&worker, "sendCommand", Qt::AutoConnection, Q_ARG(QString, val));
}

void AppSocketInterface::sendImage(const QImage &img)
{
    QMetaObject::invokeMethod(&worker, "sendImage", Qt::AutoConnection, Q_ARG(QImage, img));
}
