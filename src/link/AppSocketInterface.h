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

public:
    explicit AppSocketInterface(QObject *parent = nullptr);
    AppSocketInterface(const LinkPorts &ports, QObject *parent = nullptr);

    QJsonObject lumetraState() const { return m_stateCache; }

signals:
    void lumetraStateChanged(QJsonObject);
    void runQmlFunc(QString func);

private slots:
    void updateLumetraState(const QJsonObject &state);

public:
    Q_INVOKABLE void sendCommand(const QString &val);
    Q_INVOKABLE void sendImage(const QImage &img);

private:
    QJsonObject m_stateCache;
    AppSocket m_worker;
};
