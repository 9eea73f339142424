#pragma once

#include <QByteArray>
#include <QElapsedTimer>
#include <QHostAddress>
#include <QList>
#include <QUdpSocket>

// The other end of a UDP link in a test: bound on a loopback address, sends, and collects what
// arrives. Every datagram received is kept in seen() until clearSeen().
class UdpPeer
{
public:
    explicit UdpPeer(const QHostAddress &address = QHostAddress::LocalHost, quint16 port = 0);

    quint16 port() const { return m_socket.localPort(); }
    bool bound() const { return m_socket.state() == QAbstractSocket::BoundState; }

    void send(const QByteArray &bytes, quint16 port, const QHostAddress &to = QHostAddress::LocalHost);

    // The next datagram within the time, or a null byte array.
    QByteArray receive(int timeoutMs = 3000);

    // Nothing arrives within the time.
    bool silent(int timeoutMs = 300) { return receive(timeoutMs).isNull(); }

    // Milliseconds until a datagram satisfies `match`, or -1 when none did within the time.
    template<typename Match>
    qint64 waitFor(Match &&match, int timeoutMs)
    {
        QElapsedTimer clock;
        clock.start();
        for (;;) {
            const QByteArray data = receive(int(qMax<qint64>(0, timeoutMs - clock.elapsed())));
            if (data.isNull())
                return -1;
            if (match(data))
                return clock.elapsed();
        }
    }

    bool waitForText(const QByteArray &text, int timeoutMs)
    {
        return waitFor([&](const QByteArray &d) { return d == text; }, timeoutMs) >= 0;
    }

    const QList<QByteArray> &seen() const { return m_seen; }
    void clearSeen() { m_seen.clear(); }

private:
    QUdpSocket m_socket;
    QList<QByteArray> m_seen;
};

// Waits until some socket on this host has bound the UDP port: a worker binds in its own
// thread, and a datagram sent before that is lost. Looks, never binds itself.
bool waitUntilBound(quint16 port, int timeoutMs = 3000);
