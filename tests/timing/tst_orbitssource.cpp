/*
 * Drives OrbitsSource against TCP servers on loopback, mostly through OrbitsSourceFixture and a
 * ManualClock the test advances. The tests cover address parsing, when attempts and reconnects
 * happen, what is published and in which order, when data turns stale, the reason given for a link
 * that is down, and that a burst or a destruction does not hold things up. Attempt, reconnect and
 * heartbeat timings move only as the clock is advanced. Network events and the worker's reactions
 * are waited for in real time.
 */
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QHostInfo>
#include <QSet>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>
#include <QThread>
#include <QTimer>

#include <memory>

#include <unistd.h>

#include "ClockTimer.h"
#include "FullAcceptQueue.h"
#include "ManualClock.h"
#include "OrbitsSource.h"
#include "OrbitsSourceFixture.h"
#include "WarningLog.h"

namespace {

// One heartbeat record, reported as 12 remaining laps in run mode LAPS. The tests split it, repeat
// it and put it after other records.
const QByteArray record = "$F,12,\"00:05:00\",\"13:00:00\",\"00:02:00\",\"Green \"\n";

// A port on loopback that nobody listens on.
quint16 refusedPort()
{
    // The server closes when it goes out of scope, so the port it got is left with no listener,
    // and connecting there is refused.
    QTcpServer server;
    server.listen(QHostAddress::LocalHost);
    return server.serverPort();
}

// Whether the far end of a loopback connection is a socket of this process: a program running
// beside the test (an operator program at its default address) knocks at port 50000 too.
bool fromThisProcess(const QTcpSocket &accepted)
{
    // Inode numbers of this process's sockets, taken from the descriptor links whose targets read
    // socket:[inode].
    QSet<QByteArray> ours;
    for (const QString &fd : QDir(QStringLiteral("/proc/self/fd")).entryList(QDir::System)) {
        char target[64] = {};
        if (::readlink(qPrintable("/proc/self/fd/" + fd), target, sizeof target - 1) > 0
            && qstrncmp(target, "socket:[", 8) == 0)
            ours << QByteArray(target + 8).chopped(1);
    }
    // Rows of "sl local remote st ... uid timeout inode": the far end's row has its port local.
    const QByteArray port = ':' + QByteArray::number(accepted.peerPort(), 16).rightJustified(4, '0').toUpper();
    for (const char *table : {"/proc/net/tcp", "/proc/net/tcp6"}) {
        QFile file(QString::fromLatin1(table));
        if (!file.open(QIODevice::ReadOnly))
            continue;
        for (const QByteArray &line : file.readAll().split('\n')) {
            const QList<QByteArray> fields = line.simplified().split(' ');
            // Column 9 is the inode. A row whose local port is the peer's port and whose inode
            // belongs to this process is the far end, and it is ours.
            if (fields.size() > 9 && fields.at(1).endsWith(port) && ours.contains(fields.at(9)))
                return true;
        }
    }
    return false;
}

QString loopback(quint16 port)
{
    return QStringLiteral("127.0.0.1:%1").arg(port);
}


} // namespace

class TestOrbitsSource : public QObject
{
    Q_OBJECT

private slots:
    void noAttemptBeforeTheFirstAddress()
    {
        // The default address is localhost:50000: nothing may knock there unasked.
        OrbitsSourceFixture f;
        QVERIFY(f.listen(QHostAddress::LocalHost, 50000));
        // Ten attempt timeouts pass on the clock with no address ever set, so a clock-driven
        // attempt would already have come due.
        f.clock.advance(10 * OrbitsSourceProcessor::attemptTimeoutMs);
        QElapsedTimer waited;
        waited.start();
        // For 800 ms of real time, each connection arriving on port 50000 is checked. Only one
        // from another process is allowed.
        while (waited.elapsed() < 800) {
            if (!f.server.waitForNewConnection(int(800 - waited.elapsed())))
                continue;
            QTcpSocket *other = f.server.nextPendingConnection();
            QVERIFY2(!fromThisProcess(*other), "the source knocked");
        }
        QCOMPARE(f.source.sourceConnected(), false);
        QVERIFY(f.source.runData().isEmpty());
    }

    void addressSplitting_data()
    {
        QTest::addColumn<QString>("address");
        QTest::addColumn<bool>("defaultPort");
        QTest::newRow("host and port") << "127.0.0.1:%1" << false;
        QTest::newRow("host only") << "127.0.0.1" << true;
        QTest::newRow("blanks around") << " \t127.0.0.1:%1  " << false;
        QTest::newRow("blanks around host only") << "127.0.0.1\n" << true;
    }

    void addressSplitting()
    {
        QFETCH(QString, address);
        QFETCH(bool, defaultPort);
        OrbitsSourceFixture f;
        // A row with no port in the address must reach the default port, 50000. Otherwise any free
        // port is taken and filled into %1.
        QVERIFY(f.listen(QHostAddress::LocalHost, defaultPort ? 50000 : 0));
        QVERIFY(f.connect(address));
    }

    void addressForms_data()
    {
        QTest::addColumn<QString>("before");
        QTest::addColumn<QString>("address");
        QTest::addColumn<QString>("listenOn");
        QTest::addColumn<bool>("defaultPort");
        QTest::newRow("IPv4") << "" << "127.0.0.1:%1" << "127.0.0.1" << false;
        QTest::newRow("bracketed IPv6") << "" << "[::1]:%1" << "::1" << false;
        QTest::newRow("bracketed IPv6 without port") << "" << "[::1]" << "::1" << true;
    }

    void addressForms()
    {
        QFETCH(QString, before);
        QFETCH(QString, address);
        QFETCH(QString, listenOn);
        QFETCH(bool, defaultPort);
        OrbitsSourceFixture f;
        // The fixture's listen() is bypassed so the row's host is used. A failure on an IPv6 host
        // is taken as no IPv6 loopback and skips the row.
        if (!f.server.listen(QHostAddress(listenOn), defaultPort ? 50000 : 0)) {
            if (listenOn.contains(QLatin1Char(':')))
                QSKIP("no IPv6 loopback here");
            QFAIL(qPrintable(f.server.errorString()));
        }
        if (!before.isEmpty())
            QVERIFY(f.connect(before));
        // Created before the address is set, so the states seen belong to this address alone, and
        // the last one must be connected.
        QSignalSpy state(&f.source, &OrbitsSource::connectionState);
        f.source.setSourceAddress(f.address(address));
        QVERIFY(f.server.waitForNewConnection(5000)); // at once: the clock stands still
        QTRY_VERIFY_WITH_TIMEOUT(!state.isEmpty() && state.last().at(0).toBool(), 5000);
    }

    void connectsAndPublishes()
    {
        OrbitsSourceFixture f;
        QSignalSpy data(&f.source, &OrbitsSource::runDataUpdated);
        QVERIFY(f.connect());
        // The record arrives in two writes 50 ms apart, followed by a whole copy. Exactly two
        // updates show that the first ten bytes waited for the rest of their line.
        f.peer->write(record.left(10));
        f.peer->flush();
        QTest::qWait(50);
        f.peer->write(record.mid(10) + record);
        QTRY_COMPARE_WITH_TIMEOUT(data.count(), 2, 5000);
        QCOMPARE(f.source.runData().value("remainingLaps").toInt(), 12);
        QCOMPARE(f.source.runData().value("runMode").toString(), QString("LAPS"));
        // The signal carries the same object that runData() returns afterwards.
        QCOMPARE(data.last().at(0).toJsonObject(), f.source.runData());

        // Another address: the figures of this one go at once.
        f.source.setSourceAddress(QStringLiteral("127.0.0.1:1"));
        QVERIFY(f.source.runData().isEmpty());
        // Emptying the figures counts as the third update.
        QCOMPARE(data.count(), 3);
    }

    void announcesRunsBeforeTheirRunData()
    {
        QTcpServer server;
        QVERIFY(server.listen(QHostAddress::LocalHost));
        OrbitsSource source;
        QStringList seen;
        // The handlers log the order in which announcements and updates arrive.
        connect(&source, &OrbitsSource::runAnnounced, this, [&](const QString &name) { seen << "run " + name; });
        connect(&source, &OrbitsSource::runDataUpdated, this, [&] { seen << QStringLiteral("data"); });
        source.setSourceAddress(loopback(server.serverPort()));
        QVERIFY(server.waitForNewConnection(5000));
        QTcpSocket *peer = server.nextPendingConnection();
        // The $B line comes first in the stream, and its run must be announced before the data of
        // the record after it.
        peer->write("$B,95,\"Test Race\"\n" + record);
        QTRY_COMPARE_WITH_TIMEOUT(seen.size(), 2, 5000);
        QCOMPARE(seen, (QStringList{"run Test Race", "data"}));
        // The announcement leaves the run data as it was.
        QCOMPARE(source.runData().value("remainingLaps").toInt(), 12);
    }

    void resetAfterTheRunInItsOrder()
    {
        QTcpServer server;
        QVERIFY(server.listen(QHostAddress::LocalHost));
        OrbitsSource source;
        QStringList seen;
        connect(&source, &OrbitsSource::runAnnounced, this, [&](const QString &name) { seen << "run " + name; });
        connect(&source, &OrbitsSource::feedReset, this, [&] { seen << QStringLiteral("reset"); });
        connect(&source, &OrbitsSource::runDataUpdated, this, [&] { seen << QStringLiteral("data"); });
        source.setSourceAddress(loopback(server.serverPort()));
        QVERIFY(server.waitForNewConnection(5000));
        QTcpSocket *peer = server.nextPendingConnection();
        peer->write("$B,95,\"Test Race\"\n$I,\"10:03:08\",\"27 Jan 09\"\n" + record);
        QTRY_COMPARE_WITH_TIMEOUT(seen.size(), 3, 5000);
        QCOMPARE(seen, (QStringList{"run Test Race", "reset", "data"}));
    }

    void staleAfterFiveSecondsWithoutHeartbeat()
    {
        OrbitsSourceFixture f;
        QSignalSpy data(&f.source, &OrbitsSource::runDataUpdated);
        QString announced;
        connect(&f.source, &OrbitsSource::runAnnounced, this, [&](const QString &name) { announced = name; });
        QList<int> ages;
        connect(&f.source, &OrbitsSource::heartbeatAgeChanged, this,
                [&] { ages << f.source.secondsSinceHeartbeat(); });
        // Found by its object name. It drives the once-a-second age updates checked below.
        auto *ageTimer = f.source.findChild<ClockTimer *>("heartbeatAgeTimer");
        QVERIFY(ageTimer);
        // -1 while no heartbeat record has come: there is no age yet.
        QCOMPARE(f.source.secondsSinceHeartbeat(), -1);
        QVERIFY(!f.source.dataStale());

        QVERIFY(f.connect());
        // Records other than heartbeats wake nothing; the last announcement says they are read.
        f.peer->write("$B,25,\"Test Race\"\n$A,\"1\",\"1\",1001,\"John\",\"Smith\",\"\",1\n");
        f.peer->write("$F,5,\"x\n"); // too few fields: no heartbeat record
        f.peer->write("$B,26,\"Read\"\n");
        QTRY_COMPARE_WITH_TIMEOUT(announced, QStringLiteral("Read"), 5000);
        // A minute passes on the clock with no heartbeat record yet: the timer stays off, and
        // nothing turns stale.
        f.clock.advance(60000);
        QVERIFY(!ageTimer->isActive());
        QCOMPARE(f.source.secondsSinceHeartbeat(), -1);
        QVERIFY(!f.source.dataStale());
        QVERIFY(ages.isEmpty());

        f.peer->write(record);
        QTRY_COMPARE_WITH_TIMEOUT(data.count(), 1, 5000);
        QVERIFY(ageTimer->isActive());
        QVERIFY(ageTimer->interval() >= 1000);
        QCOMPARE(f.source.secondsSinceHeartbeat(), 0);
        QCOMPARE(ages, QList<int>{0});
        // Another within the second changes nothing: only changes are published.
        f.clock.advance(300);
        f.peer->write(record);
        QTRY_COMPARE_WITH_TIMEOUT(data.count(), 2, 5000);
        QCOMPARE(ages, QList<int>{0});

        // The feed stalls; the clock moves on, the timer's ticks pick it up.
        f.clock.advance(4999);
        // 4999 ms after the second record, which came 300 ms after the first, is 4 whole seconds.
        // One more millisecond makes 5, and 5000 ms without a heartbeat is stale.
        QCOMPARE(f.source.secondsSinceHeartbeat(), 4);
        QVERIFY(!f.source.dataStale());
        f.clock.advance(1);
        QVERIFY(f.source.dataStale());
        QCOMPARE(f.source.secondsSinceHeartbeat(), 5);
        f.clock.advance(7000);
        // 5000 + 7000 = 12000 ms gives 12, and each whole second from 0 to 12 was published once.
        QCOMPARE(f.source.secondsSinceHeartbeat(), 12);
        QVERIFY(f.source.dataStale());
        QCOMPARE(ages, (QList<int>{0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}));

        // The next heartbeat record ends it, before its run data is out.
        bool staleWithNewData = true;
        connect(&f.source, &OrbitsSource::runDataUpdated, this,
                [&] { staleWithNewData = f.source.dataStale(); });
        f.clock.advance(400); // between two ticks
        f.peer->write(record);
        QTRY_COMPARE_WITH_TIMEOUT(data.count(), 3, 5000);
        // Read inside the update's own handler, so stale was already cleared before runDataUpdated
        // went out.
        QVERIFY(!staleWithNewData);
        QCOMPARE(f.source.secondsSinceHeartbeat(), 0);
        QVERIFY(!f.source.dataStale());
        // The new record adds one age, 0, to the thirteen before it.
        QCOMPARE(ages.size(), 14);
        // Its ticks fall on whole seconds after it.
        f.clock.advance(999);
        QCOMPARE(f.source.secondsSinceHeartbeat(), 0);
        f.clock.advance(1);
        // Counted from the new record: 999 ms is still 0, and 1000 ms is 1.
        QCOMPARE(f.source.secondsSinceHeartbeat(), 1);

        // Losing the feed does not stop the count.
        f.peer->close();
        QTRY_VERIFY_WITH_TIMEOUT(!f.source.sourceConnected(), 5000);
        f.clock.advance(4000);
        // 1000 + 4000 = 5000 ms since the last heartbeat, so the count has gone on while
        // disconnected.
        QVERIFY(f.source.dataStale());
    }

    void reconnectsThreeSecondsAfterLoss()
    {
        OrbitsSourceFixture f;
        QSignalSpy state(&f.source, &OrbitsSource::connectionState);
        QSignalSpy data(&f.source, &OrbitsSource::runDataUpdated);
        QVERIFY(f.connect());
        f.peer->write(record);
        QTRY_COMPARE_WITH_TIMEOUT(data.count(), 1, 5000);
        // Kept to check that the next connection republishes exactly these figures.
        const QJsonObject last = f.source.runData();

        // A partial line when the feed drops is not continued by the next connection.
        f.peer->write("$F,99,\"x");
        f.peer->flush();
        QTest::qWait(50);
        state.clear();
        f.peer->close();
        QTRY_VERIFY_WITH_TIMEOUT(!state.isEmpty(), 5000);
        QCOMPARE(state.first().at(0).toBool(), false);
        QCOMPARE(f.source.sourceConnected(), false);
        // Gone with the feed at once: nothing stale looks live.
        QVERIFY(f.source.runData().isEmpty());
        // Emptying the figures on the loss was the second update.
        QCOMPARE(data.count(), 2);

        // Not a millisecond before the 3000.
        f.clock.advance(OrbitsSourceProcessor::reconnectDelayMs - 1);
        // At 2999 ms on the clock, 300 ms of real time bring no attempt.
        QVERIFY(!f.server.waitForNewConnection(300));
        f.clock.advance(1);
        QVERIFY(f.server.waitForNewConnection(5000));
        QTRY_VERIFY_WITH_TIMEOUT(f.source.sourceConnected(), 5000);
        f.peer = f.server.nextPendingConnection();
        // Had the old fragment been kept, this tail would complete a record with 99 laps. Figures
        // equal to `last` show the fragment was dropped.
        f.peer->write("\",\"\",\"\",\"Green\"\n" + record);
        QTRY_COMPARE_WITH_TIMEOUT(data.count(), 3, 5000);
        QCOMPARE(f.source.runData(), last);

        // Connected again: no further attempt.
        f.clock.advance(10 * OrbitsSourceProcessor::reconnectDelayMs);
        QVERIFY(!f.server.waitForNewConnection(300));
        QVERIFY(f.source.sourceConnected());
    }

    void sameAddressReconnects_data()
    {
        QTest::addColumn<QString>("again");
        QTest::newRow("same address") << "127.0.0.1:%1";
        QTest::newRow("same address with blanks") << " 127.0.0.1:%1 ";
    }

    void sameAddressReconnects()
    {
        QFETCH(QString, again);
        OrbitsSourceFixture f;
        QSignalSpy state(&f.source, &OrbitsSource::connectionState);
        QVERIFY(f.connect());
        state.clear();

        // The same address, even padded with blanks, still drops the live link and connects anew:
        // a false, then a true, and no reason left.
        f.source.setSourceAddress(f.address(again));
        QVERIFY(f.server.waitForNewConnection(5000)); // at once: the clock stands still
        QTRY_COMPARE_WITH_TIMEOUT(state.count(), 2, 5000);
        QCOMPARE(state.at(0).at(0).toBool(), false);
        QCOMPARE(state.at(1).at(0).toBool(), true);
        QCOMPARE(f.source.downReason(), QString());
    }

    void invalidAddressChangesNothing_data()
    {
        // Every row fails the address check. Where %1 appears it becomes the live server's port,
        // so only the form is wrong.
        QTest::addColumn<QString>("address");
        QTest::newRow("empty text") << "";
        QTest::newRow("blanks only") << "  ";
        QTest::newRow("colon only") << ":";
        QTest::newRow("colons only") << ":::";
        QTest::newRow("no host") << ":9";
        QTest::newRow("unclosed bracket") << "[::1:9";
        QTest::newRow("IPv6 without brackets") << "::1";
        QTest::newRow("blank inside") << "127.0.0.1 :%1";
        QTest::newRow("doubled colon") << "127.0.0.1::%1";
        QTest::newRow("third piece") << "127.0.0.1:%1:junk";
        QTest::newRow("letters in port") << "127.0.0.1:5x";
        QTest::newRow("negative port") << "127.0.0.1:-1";
        QTest::newRow("port 0") << "127.0.0.1:0";
        QTest::newRow("port 65536") << "127.0.0.1:65536";
    }

    // As the operator panel refuses it: the connection in use stays, nothing is reported.
    void invalidAddressChangesNothing()
    {
        QFETCH(QString, address);
        OrbitsSourceFixture f;
        QSignalSpy data(&f.source, &OrbitsSource::runDataUpdated);
        QVERIFY(f.connect());
        QSignalSpy state(&f.source, &OrbitsSource::connectionState);
        QSignalSpy reason(&f.source, &OrbitsSource::downReasonChanged);

        f.source.setSourceAddress(f.address(address));
        // The worker takes the address before the record that follows it: by the time the
        // record is out, a restart would have dropped the connection it came on.
        f.peer->write(record);
        QTRY_COMPARE_WITH_TIMEOUT(data.count(), 1, 5000); // on the same connection
        // Nor does an attempt follow later.
        f.clock.advance(2 * OrbitsSourceProcessor::attemptTimeoutMs);
        // The clock moved past any attempt timeout, yet no new connection arrived.
        QVERIFY(!f.server.waitForNewConnection(100));
        QVERIFY(f.source.sourceConnected());
        QCOMPARE(state.count(), 0);
        QCOMPARE(reason.count(), 0);
        // Nor was a connection left waiting in the server's queue.
        QVERIFY(!f.server.hasPendingConnections());
    }

    void invalidFirstAddressStartsTheDefault_data()
    {
        QTest::addColumn<QString>("address");
        QTest::newRow("empty text") << "";
        // The stored text fails the check even with a host name in it. Both rows fall back to the
        // default address, where the fixture listens on defaultPort.
        QTest::newRow("port 0") << "timing.example:0";
    }

    // What the operator panel stored may fail its check today: the feed still starts, at the
    // default address.
    void invalidFirstAddressStartsTheDefault()
    {
        QFETCH(QString, address);
        OrbitsSourceFixture f;
        QVERIFY(f.listen(QHostAddress::LocalHost, OrbitsSourceProcessor::defaultPort));
        QVERIFY(f.connect(address));
    }

    void downReasonNamesTheCause_data()
    {
        // Each cause is paired with the reason text the source must report for it.
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("reason");
        QTest::newRow("refused") << "refused" << "соединение отклонено";
        QTest::newRow("unknown host") << "unknown host" << "узел не найден";
        QTest::newRow("host name no lookup takes") << "bad name" << "неверный адрес";
        QTest::newRow("no answer") << "no answer" << "нет ответа";
        QTest::newRow("lost") << "lost" << "соединение потеряно";
    }

    void downReasonNamesTheCause()
    {
        QFETCH(QString, kind);
        QFETCH(QString, reason);
        OrbitsSourceFixture f;
        QSignalSpy reasons(&f.source, &OrbitsSource::downReasonChanged);
        // Whoever reacts to the state finds the reason that goes with it.
        QStringList reasonWithState;
        connect(&f.source, &OrbitsSource::connectionState, this,
                [&] { reasonWithState << f.source.downReason(); });
        // Declared outside the branches, so its sockets stay open until the test ends.
        FullAcceptQueue blackhole;
        if (kind == "refused") {
            f.source.setSourceAddress(loopback(refusedPort()));
        } else if (kind == "unknown host") {
            QElapsedTimer lookup;
            lookup.start();
            // The .invalid top-level name is reserved and never resolves. A resolver that answers
            // anyway, or takes over 5 s to refuse, skips the row.
            const QHostInfo info = QHostInfo::fromName(QStringLiteral("nonexistent.invalid"));
            if (!info.addresses().isEmpty() || lookup.elapsed() > 5000)
                QSKIP("the resolver here answers for .invalid or is too slow to say no");
            f.source.setSourceAddress(QStringLiteral("nonexistent.invalid:%1").arg(refusedPort()));
        } else if (kind == "bad name") {
            // A doubled dot makes a name no lookup accepts, which must give a different reason
            // than a host that is not found.
            f.source.setSourceAddress(QStringLiteral("timing..example:%1").arg(refusedPort()));
        } else if (kind == "no answer") {
            QVERIFY(blackhole.make());
            f.source.setSourceAddress(loopback(blackhole.port));
            // The attempt runs; it is given up when its time is up, not before.
            QTRY_COMPARE_WITH_TIMEOUT(f.clock.nextDueInMs(), qint64(OrbitsSourceProcessor::attemptTimeoutMs), 5000);
            f.clock.advance(OrbitsSourceProcessor::attemptTimeoutMs - 1);
            // Real time for the worker at 9999 ms on the clock: still no reason and no state
            // report.
            QTest::qWait(50);
            QCOMPARE(f.source.downReason(), QString());
            QVERIFY(reasonWithState.isEmpty());
            f.clock.advance(1);
        } else {
            QVERIFY(f.connect());
            QCOMPARE(f.source.downReason(), QString());
            // The connected report is dropped, so the first entry is the one for the loss.
            reasonWithState.clear();
            f.peer->close();
        }
        QTRY_COMPARE_WITH_TIMEOUT(f.source.downReason(), reason, 5000);
        QVERIFY(!f.source.sourceConnected());
        QCOMPARE(reasons.count(), 1);
        // Only one reason change per cause, and the first state report already saw it: the reason
        // is in place before connectionState is emitted.
        QVERIFY(!reasonWithState.isEmpty());
        QCOMPARE(reasonWithState.first(), reason);
    }

    // Once per cause, not on each reconnect: again when it changes or after a success.
    void downCauseIsLoggedOncePerCause()
    {
        // Collects the warnings from here on. Each new cause should add exactly one line.
        WarningLog log;
        const quint16 port = refusedPort();
        ManualClock clock;
        OrbitsSource source(nullptr, {}, clock);
        QSignalSpy state(&source, &OrbitsSource::connectionState);
        source.setSourceAddress(loopback(port));
        // Each attempt is refused at once: the first report comes unasked, and each later one
        // after a reconnect delay. That makes four refusals and one logged line.
        for (int attempts = 1; attempts <= 3; ++attempts) {
            QTRY_COMPARE_WITH_TIMEOUT(state.count(), attempts, 5000);
            clock.advance(OrbitsSourceProcessor::reconnectDelayMs);
        }
        QTRY_COMPARE_WITH_TIMEOUT(state.count(), 4, 5000);
        QCOMPARE(log.lines().size(), 1);
        QVERIFY2(log.lines().at(0).contains(loopback(port)) && log.lines().at(0).contains("refused"),
                 qPrintable(log.lines().at(0)));

        QTcpServer server;
        // The port now takes connections, so the next reconnect succeeds and clears the reason.
        QVERIFY(server.listen(QHostAddress::LocalHost, port));
        clock.advance(OrbitsSourceProcessor::reconnectDelayMs);
        QTRY_VERIFY_WITH_TIMEOUT(source.sourceConnected(), 5000);
        QCOMPARE(source.downReason(), QString());
        QTRY_VERIFY_WITH_TIMEOUT(server.hasPendingConnections(), 5000);
        QTcpSocket *peer = server.nextPendingConnection();
        // With the server closed, the attempt after the loss is refused again. The causes run
        // refused, lost, refused, so three lines in all.
        server.close();
        peer->close();
        QTRY_COMPARE_WITH_TIMEOUT(source.downReason(), QStringLiteral("соединение потеряно"), 5000);
        clock.advance(OrbitsSourceProcessor::reconnectDelayMs);
        QTRY_COMPARE_WITH_TIMEOUT(source.downReason(), QStringLiteral("соединение отклонено"), 5000);
        QCOMPARE(log.lines().size(), 3);
        QVERIFY2(log.lines().at(1).contains("lost"), qPrintable(log.lines().at(1)));
        QVERIFY2(log.lines().at(2).contains("refused"), qPrintable(log.lines().at(2)));
    }

    void refusedPortKeepsReportingFalse()
    {
        ManualClock clock;
        OrbitsSource source(nullptr, {}, clock);
        QSignalSpy state(&source, &OrbitsSource::connectionState);
        source.setSourceAddress(loopback(refusedPort()));
        QTRY_COMPARE_WITH_TIMEOUT(state.count(), 1, 5000);
        // One attempt each 3000 ms, each refused.
        clock.advance(OrbitsSourceProcessor::reconnectDelayMs - 1);
        QTest::qWait(50);
        QCOMPARE(state.count(), 1);
        clock.advance(1);
        // The second refusal comes exactly at 3000 ms and the third at 6000, each reporting false.
        QTRY_COMPARE_WITH_TIMEOUT(state.count(), 2, 5000);
        clock.advance(OrbitsSourceProcessor::reconnectDelayMs);
        QTRY_COMPARE_WITH_TIMEOUT(state.count(), 3, 5000);
        for (const auto &args : state)
            QCOMPARE(args.at(0).toBool(), false);
        QCOMPARE(source.sourceConnected(), false);
    }

    // A screen that is busy through a burst gets the newest record next, not a backlog.
    void burstBehindABusyScreenKeepsTheNewest()
    {
        OrbitsSourceFixture f;
        QSignalSpy data(&f.source, &OrbitsSource::runDataUpdated);
        QVERIFY(f.connect());

        // The screen's thread takes nothing while the whole burst is parsed.
        constexpr int records = 20000;
        QByteArray burst;
        for (int laps = 1; laps <= records; ++laps)
            burst += "$F," + QByteArray::number(laps) + ",\"00:05:00\",\"13:00:00\",\"00:02:00\",\"Green \"\n";
        f.peer->write(burst);
        while (f.peer->bytesToWrite() > 0)
            QVERIFY(f.peer->waitForBytesWritten(5000));
        // For a second the test thread takes no events, while the worker parses the whole burst
        // behind it.
        QThread::msleep(1000);

        QTRY_COMPARE_WITH_TIMEOUT(f.source.runData().value("remainingLaps").toInt(), records, 5000);
        // The first record, which was waiting, and then the newest one: a few at most, in order.
        QVERIFY2(data.count() <= 5, qPrintable(QString::number(data.count())));
        // The update already waiting when the burst began carries the first record's figures.
        QCOMPARE(data.at(0).at(0).toJsonObject().value("remainingLaps").toInt(), 1);
        for (int i = 1; i < data.count(); ++i)
            QVERIFY(data.at(i).at(0).toJsonObject().value("remainingLaps").toInt()
                    > data.at(i - 1).at(0).toJsonObject().value("remainingLaps").toInt());
    }

    void destroyedWhileAttempting()
    {
        auto source = std::make_unique<OrbitsSource>();
        source->setSourceAddress(loopback(refusedPort()));
        // Gives the attempt time to begin before the source is destroyed.
        QTest::qWait(5);
        QElapsedTimer clock;
        clock.start();
        source.reset();
        // Destruction during the attempt and retry cycle must finish within a second of real time.
        QVERIFY2(clock.elapsed() < 1000, qPrintable(QString::number(clock.elapsed())));
    }
};

QTEST_GUILESS_MAIN(TestOrbitsSource)
#include "tst_orbitssource.moc"
