#pragma once

#include <QObject>
#include <QString>

#include "ControlSocket.h"

// The controller unit's end of the link as the screen sees it.
class ControlSocketInterface : public QObject
{
    Q_OBJECT
    // The receive port when it could not be bound, else 0.
    Q_PROPERTY(int busyPort READ busyPort NOTIFY busyPortChanged)

public:
    explicit ControlSocketInterface(QObject *parent = nullptr);
    ControlSocketInterface(const LinkPorts &ports, bool announce, QObject *parent = nullptr);

    int busyPort() const { return m_busyPort; }

signals:
    void runQmlFunc(QString func);
    void busyPortChanged();

public:
    Q_INVOKABLE void sendCommand(const QString &val);

private:
    void updateBusyPort(int port);
    void runCall(const QString &call);

    // While the screen runs a call from the operator, what it sends is an answer to it.
    bool m_answering = false;

    int m_busyPort = 0;
    ControlSocket m_worker;
};
