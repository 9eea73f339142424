#pragma once

#include <QHostAddress>
#include <QObject>
#include <QString>

#include <memory>

#include "LinkEnd.h"
#include "LinkPorts.h"
#include "WarningLimiter.h"
#include "WorkerThread.h"

class QTimer;

// The controller unit's end of the link, in a thread of its own: announces the unit on every
// broadcast-capable interface, hands "FUNC:" calls to the screen, passes "BRIGHT:" on to the
// local panel sender, and replies to the operator: the last host whose call or brightness it
// took. Anything else from the network moves nothing. Sends follow LinkEnd's thread rule.
class ControlSocket : public LinkEnd
{
    Q_OBJECT

public:
    static constexpr int presenceIntervalMs = 2000;

    // With announce false nothing is broadcast until sendPresenceData is called.
    explicit ControlSocket(const LinkPorts &ports = {}, bool announce = true);
    ~ControlSocket() override;

    // Broadcasts the presence once. On the link thread.
    void sendPresenceData();

private:
    void functionCall(const QHostAddress &sender, const QString &rest) override;
    // Brightness for the panel sender; nothing else but calls moves the unit.
    void otherDatagram(const QHostAddress &sender, const QString &text) override;
    void brightness(const QHostAddress &sender, const QString &text);
    void startWorker();
    void stopWorker();

    std::unique_ptr<QTimer> m_presenceTimer;
    LinkPorts m_ports;
    bool m_announce;
    WarningLimiter m_refusedBrightnessWarning;
    WorkerThread m_thread; // last: see WorkerThread
};
