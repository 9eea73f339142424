#include "AppSocketInterface.h"

AppSocketInterface::AppSocketInterface(QObject *parent)
    : AppSocketInterface(LinkPorts{}, parent)
{
}

AppSocketInterface::AppSocketInterface(const LinkPorts &ports, QObject *parent)
    : QObject(parent)
    , m_worker(ports)
{
    connect(&m_worker, &AppSocket::lumetraState, this, &AppSocketInterface::updateLumetraState);
    connect(&m_worker, &AppSocket::runQmlFunc, this, &AppSocketInterface::runQmlFunc);
    connect(&m_worker, &AppSocket::portBusy, this, &AppSocketInterface::updateBusyPort);
    QMetaObject::invokeMethod(&m_worker, "reportPortState", Qt::AutoConnection);
}

void AppSocketInterface::updateLumetraState(const QJsonObject &state)
{
    m_stateCache = state;
    emit lumetraStateChanged(m_stateCache);
}

void AppSocketInterface::updateBusyPort(int port)
{
    m_busyPort = port;
    emit busyPortChanged();
}

void AppSocketInterface::sendCommand(const QString &val)
{
    QMetaObject::invokeMethod(&m_worker, "sendCommand", Qt::AutoConnection, Q_ARG(QString, val));
}

void AppSocketInterface::sendImage(const QImage &img)
{
    QMetaObject::invokeMethod(&m_worker, "sendImage", Qt::AutoConnection, Q_ARG(QImage, img));
}
