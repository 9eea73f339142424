#pragma once

#include <QImage>
#include <QJsonObject>
#include <QObject>
#include <QString>

#include "AppSocket.h"

// The app link as the screen sees it: the peer state, and calls queued to the worker.
class AppSocketInterface : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QJsonObject lumetraState READ lumetraState NOTIFY lumetraStateChanged)
    // The receive port when it could not be bound, else 0.
    Q_PROPERTY(int busyPort READ busyPort NOTIFY busyPortChanged)

public:
    explicit AppSocketInterface(QObject *parent = nullptr);
    AppSocketInterface(const LinkPorts &ports, QObject *parent = nullptr);

    QJsonObject lumetraState() const { return m_stateCache; }
    int busyPort() const { return m_busyPort; }

signals:
    void lumetraStateChanged(QJsonObject);
    void runQmlFunc(QString func);
    void busyPortChanged();

private slots:
    void updateLumetraState(const QJsonObject &state);
    void updateBusyPort(int port);
    void runCall(const QString &call);
    bool answering() const;

public:
    Q_INVOKABLE void sendCommand(const QString &val);
    Q_INVOKABLE void sendImage(const QImage &img);

private:
    QJsonObject m_stateCache;
    int m_busyPort = 0;
    // While the screen runs a call from the peer, what it sends is an answer to the peer.
    bool m_answering = false;
    AppSocket m_worker;
};
