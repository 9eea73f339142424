#pragma once

#include <QJsonObject>
#include <QObject>
#include <QString>

#include <memory>

#include "OrbitsStreamParser.h"
#include "WorkerThread.h"

class QTcpSocket;
class QTimer;

// Lives in a thread of its own: holds the connection to the timing software, reconnects
// 3000 ms after every failure or loss, for ever, and parses what arrives.
class OrbitsSourceProcessor : public QObject
{
    Q_OBJECT

public:
    static constexpr quint16 defaultPort = 50000;
    static constexpr int reconnectDelayMs = 3000;

    OrbitsSourceProcessor();
    ~OrbitsSourceProcessor() override;

signals:
    void connectionState(bool value);
    void runDataUpdated(QJsonObject data);

private slots:
    void dataReceived();

public slots:
    void setSourceAddress(const QString &addr);

private:
    void startWorker();
    void stopWorker();
    void attemptConnection();
    void connected();
    void lost();

    QString m_sourceHost = QStringLiteral("localhost");
    quint16 m_sourcePort = defaultPort;
    std::unique_ptr<QTcpSocket> m_socket;
    std::unique_ptr<QTimer> m_reconnectTimer;
    OrbitsStreamParser m_parser;
    WorkerThread m_thread; // last: see WorkerThread
};
