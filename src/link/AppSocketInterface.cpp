/*
 * Builds the screen's side of the link around its AppSocket worker. The shorter constructors fill
 * in default ports, no key and the system clock. The last one wires the worker's signals to this
 * object before attach. Peer states that the worker emits are cached here, so that lumetraState()
 * answers from the screen's side without asking the worker.
 */
#include "AppSocketInterface.h"

#include "LatencyLog.h"

AppSocketInterface::AppSocketInterface(QObject *parent)
    : AppSocketInterface(LinkPorts{}, parent)
{
}

AppSocketInterface::AppSocketInterface(const LinkPorts &ports, QObject *parent)
    : AppSocketInterface(ports, QByteArray(), parent)
{
}

AppSocketInterface::AppSocketInterface(const LinkPorts &ports, const QByteArray &key, QObject *parent)
    : AppSocketInterface(ports, key, Clock::system(), parent)
{
}

AppSocketInterface::AppSocketInterface(const LinkPorts &ports, const QByteArray &key, Clock &clock, QObject *parent)
    : AppLink(parent)
    , m_worker(ports, key, clock)
{
    connect(&m_worker, &AppSocket::lumetraState, this, &AppSocketInterface::updateLumetraState);
    connect(&m_worker, &AppSocket::peerJoined, this, &AppLink::peerJoined);
    // Registered so that a GantryReport can travel in a signal from the worker's own thread.
    qRegisterMetaType<GantryReport>();
    connect(&m_worker, &AppSocket::gantryReport, this, &AppLink::gantryReported);
    attach(&m_worker);
}

void AppSocketInterface::updateLumetraState(const QJsonObject &state)
{
    // Stored before the signal, so that a handler reading lumetraState() sees the new state.
    m_stateCache = state;
    emit lumetraStateChanged(m_stateCache);
}

void AppSocketInterface::sendCommand(const QString &val)
{
    qCDebug(lcLatency, "screen-send %lld", latencyStampNs());
    AppLink::sendCommand(val);
}

void AppSocketInterface::sendImage(const QImage &img)
{
    // No frame answers a call: it is far longer than any call.
    if (!answering())
        m_worker.sendImage(img);
}
