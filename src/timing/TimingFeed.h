#pragma once

#include <QJsonObject>
#include <QObject>
#include <QString>

// The timing feed as the screen sees it (the QML type TimingFeed): the connection state and why
// it is down, the last run data, and how long ago the last heartbeat record came.
class TimingFeed : public QObject
{
    Q_OBJECT
    Q_PROPERTY(bool sourceConnected READ sourceConnected NOTIFY connectionState)
    Q_PROPERTY(QString downReason READ downReason NOTIFY downReasonChanged)
    Q_PROPERTY(QJsonObject runData READ runData NOTIFY runDataUpdated)
    Q_PROPERTY(int secondsSinceHeartbeat READ secondsSinceHeartbeat NOTIFY heartbeatAgeChanged)
    Q_PROPERTY(bool dataStale READ dataStale NOTIFY heartbeatAgeChanged)

public:
    // The timing software sends a heartbeat record about once a second while a run is on.
    static constexpr int staleAfterSeconds = 5;

    using QObject::QObject;

    virtual bool sourceConnected() const = 0;
    // Why the feed is down, for the operator: "узел не найден", "соединение отклонено",
    // "нет ответа", "соединение потеряно" or "неверный адрес". Empty while connected, and
    // while no attempt at the address in use has failed yet.
    virtual QString downReason() const = 0;
    virtual QJsonObject runData() const = 0;
    // Whole seconds since the last heartbeat record; -1 while none has arrived.
    virtual int secondsSinceHeartbeat() const = 0;
    bool dataStale() const { return secondsSinceHeartbeat() >= staleAfterSeconds; }

    Q_INVOKABLE virtual void setSourceAddress(const QString &addr) = 0;

signals:
    void connectionState(bool isConnected);
    void downReasonChanged();
    void runDataUpdated(QJsonObject data);
    void heartbeatAgeChanged();
};
