#pragma once

#include <QImage>
#include <QJsonObject>
#include <QObject>
#include <QString>

#include "AppLink.h"
#include "AppSocket.h"

// The operator's end of the link as the program runs it: the AppLink that holds the worker
// (AppSocket) by value, keeps its last peer state for the screen's thread and passes the
// screen's sends to it.
class AppSocketInterface : public AppLink
{
    Q_OBJECT

public:
    explicit AppSocketInterface(QObject *parent = nullptr);
    AppSocketInterface(const LinkPorts &ports, QObject *parent = nullptr);
    // An empty key runs the link without one.
    AppSocketInterface(const LinkPorts &ports, const QByteArray &key, QObject *parent = nullptr);
    // With the clock its waits read: a test's.
    AppSocketInterface(const LinkPorts &ports, const QByteArray &key, Clock &clock, QObject *parent = nullptr);

    QJsonObject lumetraState() const override { return m_stateCache; }

    void sendCommand(const QString &val) override;
    void sendImage(const QImage &img) override;
    void sendOwed(const QString &val) override { m_worker.sendOwed(val); }
    void sendImageOwed(const QImage &img) override { m_worker.sendImage(img, true); }
    // The key this program was given could not be used: the peer state says so.
    void keyRefused() { m_worker.keyRefused(); }

private:
    void updateLumetraState(const QJsonObject &state);

    QJsonObject m_stateCache;
    AppSocket m_worker;
};
