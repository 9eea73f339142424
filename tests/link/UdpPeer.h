#pragma once

#include <QElapsedTimer>
#include <QFile>
#include <QNetworkDatagram>
#include <QTest>
#include <QUdpSocket>

#include "ProgramUnderTest.h"

using ProgramUnderTest::freeUdpPort;

// A UDP endpoint on a loopback address for link tests: sends, and collects what arrives.
class UdpPeer
{
public:
    explicit UdpPeer(const QHostAddress &address = QHostAddress::LocalHost, quint16 port = 0)
    {
        m_socket.bind(address, port);
    }

    quint16 port() const { return m_socket.localPort(); }
    bool bound() const { return m_socket.state() == QAbstractSocket::BoundState; }

    void send(const QByteArray &bytes, quint16 port, const QHostAddress &to = QHostAddress::LocalHost)
    {
        m_socket.writeDatagram(bytes, to, port);
    }

    // The next datagram within the time, or a null byte array.
    QByteArray receive(int timeoutMs = 3000)
    {
        QElapsedTimer clock;
        clock.start();
        while (!m_socket.hasPendingDatagrams() && clock.elapsed() < timeoutMs)
            QTest::qWait(5);
        if (!m_socket.hasPendingDatagrams())
            return {};
        QByteArray data = m_socket.receiveDatagram().data();
        return data.isNull() ? QByteArray("") : data;
    }

    // Nothing arrives within the time.
    bool silent(int timeoutMs = 300) { return receive(timeoutMs).isNull(); }

private:
    QUdpSocket m_socket;
};

// Waits until some socket on this host has bound the UDP port: a worker binds in its own
// thread, and a datagram sent before that is lost. Looks, never binds itself.
inline bool waitUntilBound(quint16 port, int timeoutMs = 3000)
{
    const QByteArray needle = ':' + QByteArray::number(port, 16).toUpper().rightJustified(4, '0') + ' ';
    QElapsedTimer clock;
    clock.start();
    do {
        QFile table(QStringLiteral("/proc/net/udp"));
        if (table.open(QIODevice::ReadOnly)) {
            for (const QByteArray &line : table.readAll().split('\n')) {
                const QList<QByteArray> columns = line.simplified().split(' ');
                if (columns.size() > 1 && (columns.at(1) + ' ').endsWith(needle))
                    return true;
            }
        }
        QTest::qWait(5);
    } while (clock.elapsed() < timeoutMs);
    return false;
}

