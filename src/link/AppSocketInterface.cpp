#include "AppSocketInterface.h"

#include "LatencyLog.h"

#include <QThread>

AppSocketInterface::AppSocketInterface(QObject *parent)
    : AppSocketInterface(LinkPorts{}, parent)
{
}

AppSocketInterface::AppSocketInterface(const LinkPorts &ports, QObject *parent)
    : QObject(parent)
    , m_worker(ports)
{
    connect(&m_worker, &AppSocket::lumetraState, this, &AppSocketInterface::updateLumetraState);
    connect(&m_worker, &AppSocket::runQmlFunc, this, &AppSocketInterface::runCall);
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

// The screen runs the call before the signal returns.
void AppSocketInterface::runCall(const QString &call)
{
    m_worker.callTaken();
    m_answering = true;
    emit runQmlFunc(call);
    m_answering = false;
}

bool AppSocketInterface::answering() const
{
    return m_answering && QThread::currentThread() == thread();
}

void AppSocketInterface::sendCommand(const QString &val)
{
    qCDebug(lcLatency, "screen-send %lld", latencyStampNs());
    if (answering())
        m_worker.sendAnswer(val);
    else
        m_worker.sendCommand(val);
}

void AppSocketInterface::sendImage(const QImage &img)
{
    // No frame answers a call: it is far longer than any call.
    if (!answering())
        m_worker.sendImage(img);
}
