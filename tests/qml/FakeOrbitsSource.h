#pragma once

#include <QJsonObject>
#include <QObject>
#include <QStringList>

// Stands in for the timing feed in screen tests: the test sets the run data and the connection
// state, and reads the addresses the screen passed on.
class FakeOrbitsSource : public QObject
{
    Q_OBJECT
    Q_PROPERTY(bool sourceConnected READ sourceConnected WRITE setSourceConnected NOTIFY connectionState)
    Q_PROPERTY(QJsonObject runData READ runData NOTIFY runDataUpdated)
    Q_PROPERTY(QStringList addresses READ addresses NOTIFY addressesChanged)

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
    Q_INVOKABLE void clear()
    {
        m_addresses.clear();
        m_runData = {};
        emit runDataUpdated(m_runData);
        emit addressesChanged();
    }

    bool sourceConnected() const { return m_connected; }
    void setSourceConnected(bool value)
    {
        m_connected = value;
        emit connectionState(value);
    }
    QJsonObject runData() const { return m_runData; }
    QStringList addresses() const { return m_addresses; }

signals:
    void connectionState(bool isConnected);
    void runDataUpdated(QJsonObject data);
    void addressesChanged();

private:
    bool m_connected = false;
    QJsonObject m_runData;
    QStringList m_addresses;
};
