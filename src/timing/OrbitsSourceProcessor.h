#pragma once

#include <QJsonObject>
#include <QObject>
#include <QString>
#include <QThread>

#include "OrbitsStreamParser.h"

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

    QString sourceHost = QStringLiteral("localhost");
    quint16 sourcePort = defaultPort;
    QThread workerThread;
    QTcpSocket *socket = nullptr;
    QTimer *reconnectTimer = nullptr;
    OrbitsStreamParser parser;
};
