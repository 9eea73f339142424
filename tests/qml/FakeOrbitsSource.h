#pragma once

#include <QJsonObject>
#include <QObject>
#include <QStringList>

// Stands in for the timing feed in screen tests: the test sets the run data, the connection
// state and the seconds since the last heartbeat record, and reads the addresses the screen
// passed on.
class FakeOrbitsSource : public QObject
{
    Q_OBJECT
    Q_PROPERTY(bool sourceConnected READ sourceConnected WRITE setSourceConnected NOTIFY connectionState)
    Q_PROPERTY(QJsonObject runData READ runData NOTIFY runDataUpdated)
    Q_PROPERTY(QStringList addresses READ addresses NOTIFY addressesChanged)
    Q_PROPERTY(int secondsSinceHeartbeat READ secondsSinceHeartbeat NOTIFY heartbeatAgeChanged)
    Q_PROPERTY(bool dataStale READ dataStale NOTIFY heartbeatAgeChanged)

public:
    using QObject::QObject;

    Q_INVOKABLE void setSourceAddress(const QString &addr)
    {
        m_addresses.append(addr);
        emit addressesChanged();
    }
    Q_INVOKABLE void publish(const QJsonObject &data)
    {
        m_runData = data;
        emit runDataUpdated(m_runData);
    }
    // As the real feed counts: -1 before any heartbeat record, stale from 5 s on.
    Q_INVOKABLE void setHeartbeatAge(int seconds)
    {
        m_secondsSinceHeartbeat = seconds;
        emit heartbeatAgeChanged();
    }
    Q_INVOKABLE void clear()
    {
        m_addresses.clear();
        m_runData = {};
        m_secondsSinceHeartbeat = -1;
        emit runDataUpdated(m_runData);
        emit addressesChanged();
        emit heartbeatAgeChanged();
    }

    bool sourceConnected() const { return m_connected; }
    void setSourceConnected(bool value)
    {
        m_connected = value;
        emit connectionState(value);
    }
    QJsonObject runData() const { return m_runData; }
    QStringList addresses() const { return m_addresses; }
    int secondsSinceHeartbeat() const { return m_secondsSinceHeartbeat; }
    bool dataStale() const { return m_secondsSinceHeartbeat >= 5; }

signals:
    void connectionState(bool isConnected);
    void runDataUpdated(QJsonObject data);
    void addressesChanged();
    void heartbeatAgeChanged();

private:
    bool m_connected = false;
    QJsonObject m_runData;
    QStringList m_addresses;
    int m_secondsSinceHeartbeat = -1;
};
