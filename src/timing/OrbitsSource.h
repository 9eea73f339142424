#pragma once

#include <QJsonObject>
#include <QObject>
#include <QString>

#include "OrbitsSourceProcessor.h"

// The timing feed as the screen sees it: the connection state and the last run data, kept
// while the feed is down.
class OrbitsSource : public QObject
{
    Q_OBJECT
    Q_PROPERTY(bool sourceConnected READ sourceConnected NOTIFY connectionState)
    Q_PROPERTY(QJsonObject runData READ runData NOTIFY runDataUpdated)

public:
    explicit OrbitsSource(QObject *parent = nullptr, TcpKeepAlive keepAlive = {});

    Q_INVOKABLE void setSourceAddress(const QString &addr);

    bool sourceConnected() const { return m_sourceConnected; }
    QJsonObject runData() const { return m_runData; }

signals:
    void connectionState(bool isConnected);
    void runDataUpdated(QJsonObject data);

private slots:
    void updateRunData(const QJsonObject &data);

private:
    QJsonObject m_runData;
    bool m_sourceConnected = false;
    OrbitsSourceProcessor worker;
};
