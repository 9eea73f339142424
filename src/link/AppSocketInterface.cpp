#include "AppSocketInterface.h"

#include <QLoggingCategory>

#include <time.h>

Q_LOGGING_CATEGORY(lcCallLatency, "lumetra.latency", QtWarningMsg)

namespace {
qint64 realtimeNs()
{
    timespec ts;
    clock_gettime(CLOCK_REALTIME, &ts);
    return qint64(ts.tv_sec) * 1000000000 + ts.tv_nsec;
}
} // namespace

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
    qCDebug(lcCallLatency, "screen-send %lld", realtimeNs());
    worker.sendCommand(val);
}

void AppSocketInterface::sendImage(const QImage &img)
{
    worker.sendImage(img);
}
