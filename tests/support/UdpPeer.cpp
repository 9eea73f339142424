/*
 * Implements the test peer's socket work. The constructor binds once, send writes one datagram,
 * and receive polls until a datagram is pending or the time runs out, pumping the event loop
 * throughout and adding each datagram it returns to the seen list. waitUntilBound reads the
 * kernel's UDP table instead of binding anything of its own.
 */
#include "UdpPeer.h"

#include <QCoreApplication>
#include <QFile>
#include <QNetworkDatagram>
#include <QTest>

UdpPeer::UdpPeer(const QHostAddress &address, quint16 port)
{
    m_socket.bind(address, port);
}

void UdpPeer::send(const QByteArray &bytes, quint16 port, const QHostAddress &to)
{
    m_socket.writeDatagram(bytes, to, port);
}

QByteArray UdpPeer::receive(int timeoutMs)
{
    QElapsedTimer clock;
    clock.start();
    // Events keep flowing meanwhile (signal spies, processes' output); a datagram ends the
    // wait at once, so latencies measured through it stay honest.
    while (!m_socket.hasPendingDatagrams() && clock.elapsed() < timeoutMs) {
        QCoreApplication::processEvents();
        // On a socket that failed to bind, waitForReadyRead returns at once, so the short sleep
        // keeps the loop from spinning at full speed.
        if (!m_socket.waitForReadyRead(5) && !bound())
            QTest::qSleep(5);
    }
    if (!m_socket.hasPendingDatagrams())
        return {};
    QByteArray data = m_socket.receiveDatagram().data();
    if (data.isNull())
        data = QByteArray(""); // an empty datagram is something, not nothing
    m_seen.append(data);
    return data;
}

bool waitUntilBound(quint16 port, int timeoutMs)
{
    // Example: port 4000 is 0xFA0 and gives ":0FA0 ". The colon stops it matching the tail of a
    // longer hex port, and the blank ties it to the column's end.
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
