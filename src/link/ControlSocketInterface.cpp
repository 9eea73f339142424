#include "ControlSocketInterface.h"

#include <QThread>

ControlSocketInterface::ControlSocketInterface(QObject *parent)
    : ControlSocketInterface(LinkPorts{}, true, parent)
{
}

ControlSocketInterface::ControlSocketInterface(const LinkPorts &ports, bool announce,
                                               QObject *parent)
    : QObject(parent)
    , m_worker(ports, announce)
{
    connect(&m_worker, &ControlSocket::runQmlFunc, this, &ControlSocketInterface::runCall);
    connect(&m_worker, &ControlSocket::portBusy, this, &ControlSocketInterface::updateBusyPort);
    QMetaObject::invokeMethod(&m_worker, "reportPortState", Qt::AutoConnection);
}

void ControlSocketInterface::updateBusyPort(int port)
{
    m_busyPort = port;
    emit busyPortChanged();
}

// The screen runs the call before the signal returns.
void ControlSocketInterface::runCall(const QString &call)
{
    m_worker.callTaken();
    m_answering = true;
    emit runQmlFunc(call);
    m_answering = false;
}

void ControlSocketInterface::sendCommand(const QString &val)
{
    const bool answer = m_answering && QThread::currentThread() == thread();
    QMetaObject::invokeMethod(&m_worker, answer ? "sendAnswer" : "sendCommand", Qt::AutoConnection,
                              Q_ARG(QString, val));
}
