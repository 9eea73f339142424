#pragma once

#include <QHostAddress>
#include <QString>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>

#include "ManualClock.h"
#include "OrbitsSource.h"

// What most source tests start from: a timing server of the test's own and a source to point at
// it, on a clock the test moves. The checks return false with a warning saying which step
// failed, for the caller's QVERIFY.
struct OrbitsSourceFixture
{
    QTcpServer server;
    ManualClock clock{100000};
    OrbitsSource source{nullptr, {}, clock};
    QTcpSocket *peer = nullptr; // the server's end of the last connect(); the server owns it

    // Any free port unless one is given.
    bool listen(const QHostAddress &host = QHostAddress(QHostAddress::LocalHost), quint16 port = 0)
    {
        if (server.listen(host, port))
            return true;
        qWarning("cannot listen: %s", qPrintable(server.errorString()));
        return false;
    }

    // The text with any "%1" filled with the server's port.
    QString address(const QString &text) const
    {
        return text.contains(QLatin1String("%1")) ? text.arg(server.serverPort()) : text;
    }

    // Points the source at the address and waits until both ends have the connection.
    // Listens first, on loopback, unless listen() has been called.
    bool connect(const QString &text = QStringLiteral("127.0.0.1:%1"))
    {
        if (!server.isListening() && !listen())
            return false;
        source.setSourceAddress(address(text));
        if (!server.waitForNewConnection(5000)) {
            qWarning("the source did not connect to %s", qPrintable(address(text)));
            return false;
        }
        peer = server.nextPendingConnection();
        if (!QTest::qWaitFor([this] { return source.sourceConnected(); }, 5000)) {
            qWarning("the source does not report the connection");
            return false;
        }
        return true;
    }
};
