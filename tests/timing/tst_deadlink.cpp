// A timing server that vanishes from the network without closing: its loopback goes down in a
// network namespace of the test's own. Skipped where no such namespace can be made.
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>

#include <arpa/inet.h>
#include <net/if.h>
#include <netinet/in.h>
#include <sched.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstring>

#include "FullAcceptQueue.h"
#include "ManualClock.h"
#include "OrbitsSource.h"

namespace {

bool namespaced = false;

bool setLoopbackUp(bool up)
{
    const int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return false;
    ifreq request{};
    std::strncpy(request.ifr_name, "lo", IFNAMSIZ - 1);
    bool ok = ::ioctl(fd, SIOCGIFFLAGS, &request) == 0;
    if (ok) {
        if (up)
            request.ifr_flags |= IFF_UP;
        else
            request.ifr_flags &= ~IFF_UP;
        ok = ::ioctl(fd, SIOCSIFFLAGS, &request) == 0;
    }
    ::close(fd);
    return ok;
}

// Before any thread exists: a network namespace of our own, as root or through a user namespace.
void enterNetworkNamespace()
{
    namespaced = (::unshare(CLONE_NEWNET) == 0 || ::unshare(CLONE_NEWUSER | CLONE_NEWNET) == 0)
                 && setLoopbackUp(true);
}

} // namespace

class TestDeadLink : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        if (!namespaced)
            QSKIP("no network namespace of our own here");
    }

    // Probes after 1 s of silence, 1 s apart, two unanswered: lost after about 3 s. The kernel
    // keeps that time, not the program's clock: the test waits for it.
    void silentPeerIsLostAndReconnected()
    {
        const TcpKeepAlive keepAlive{1, 1, 2};
        QTcpServer server;
        QVERIFY(server.listen(QHostAddress::LocalHost));
        ManualClock clock;
        OrbitsSource source(nullptr, keepAlive, clock);
        source.setSourceAddress(QStringLiteral("127.0.0.1:%1").arg(server.serverPort()));
        QVERIFY(server.waitForNewConnection(5000));
        QTRY_VERIFY_WITH_TIMEOUT(source.sourceConnected(), 5000);
        QTcpSocket *peer = server.nextPendingConnection();
        peer->write("$F,12,\"00:05:00\",\"13:00:00\",\"00:02:00\",\"Green \"\n");
        QTRY_VERIFY_WITH_TIMEOUT(!source.runData().isEmpty(), 5000);

        QVERIFY(setLoopbackUp(false));
        QElapsedTimer silent;
        silent.start();
        QTRY_VERIFY_WITH_TIMEOUT(!source.sourceConnected(), 15000);
        qInfo("dead link noticed after %lld ms (keepalive %d s)", silent.elapsed(),
              keepAlive.deadAfterS());
        QCOMPARE(source.downReason(), QStringLiteral("соединение потеряно"));

        // The link comes back: the usual reconnect follows.
        QVERIFY(setLoopbackUp(true));
        clock.advance(OrbitsSourceProcessor::reconnectDelayMs);
        QVERIFY(server.waitForNewConnection(15000));
        QTRY_VERIFY_WITH_TIMEOUT(source.sourceConnected(), 5000);
    }

    // A server whose accept queue is full drops the SYN, and the attempt would hang in the
    // kernel's SYN retries for minutes: it is given up after 10 s, and once the server takes
    // connections again the usual reconnect connects.
    void hangingAttemptIsGivenUp()
    {
        FullAcceptQueue queue;
        QVERIFY(queue.make());

        ManualClock clock;
        OrbitsSource source(nullptr, {}, clock);
        QSignalSpy state(&source, &OrbitsSource::connectionState);
        source.setSourceAddress(QStringLiteral("127.0.0.1:%1").arg(queue.port));
        QTRY_COMPARE_WITH_TIMEOUT(clock.nextDueInMs(), qint64(OrbitsSourceProcessor::attemptTimeoutMs), 5000);
        // Not refused at once: the attempt hangs until it is given up.
        QVERIFY(!state.wait(500));
        clock.advance(OrbitsSourceProcessor::attemptTimeoutMs - 1);
        QVERIFY(!state.wait(100));
        clock.advance(1);
        QTRY_VERIFY_WITH_TIMEOUT(!state.isEmpty(), 5000);
        QCOMPARE(state.first().at(0).toBool(), false);
        QCOMPARE(source.downReason(), QStringLiteral("нет ответа"));

        ::close(::accept(queue.listener, nullptr, nullptr));
        clock.advance(OrbitsSourceProcessor::reconnectDelayMs);
        QTRY_VERIFY_WITH_TIMEOUT(source.sourceConnected(), 10000);
        QCOMPARE(source.downReason(), QString());
    }

    // A quiet peer whose system still answers is never taken for dead: the kernel's probes take
    // real time, which the test waits out.
    void quietLivePeerStays()
    {
        QTcpServer server;
        QVERIFY(server.listen(QHostAddress::LocalHost));
        OrbitsSource source(nullptr, TcpKeepAlive{1, 1, 2});
        QSignalSpy state(&source, &OrbitsSource::connectionState);
        source.setSourceAddress(QStringLiteral("127.0.0.1:%1").arg(server.serverPort()));
        QVERIFY(server.waitForNewConnection(5000));
        QTRY_VERIFY_WITH_TIMEOUT(source.sourceConnected(), 5000);
        // Silent, but the peer's system answers the probes.
        QTest::qWait(5000);
        QVERIFY(source.sourceConnected());
        QCOMPARE(state.count(), 1);
    }
};

int main(int argc, char *argv[])
{
    enterNetworkNamespace();
    QCoreApplication app(argc, argv);
    TestDeadLink test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_deadlink.moc"
