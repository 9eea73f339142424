#pragma once

#include <QObject>
#include <QString>

#include "ControlSocket.h"

// The controller unit's end of the link as the screen sees it.
class ControlSocketInterface : public QObject
{
    Q_OBJECT

public:
    explicit ControlSocketInterface(QObject *parent = nullptr);
    ControlSocketInterface(const LinkPorts &ports, bool announce, QObject *parent = nullptr);

signals:
    void runQmlFunc(QString func);

public:
    Q_INVOKABLE void sendCommand(const QString &val);

private:
    ControlSocket m_worker;
};
