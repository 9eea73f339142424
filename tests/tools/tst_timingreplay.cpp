#include <QProcess>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>

#include "ManualClock.h"
#include "OrbitsSource.h"
#include "OrbitsStreamParser.h"
#include "Recording.h"
#include "ReplayFixture.h"
#include "ReplayServer.h"

namespace {

// timing-replay refuses to run, with one line that says why.
void refusesWith(const QStringList &args, const QString &message)
{
    QProcess replay;
    replay.start(QStringLiteral(TIMING_REPLAY), args);
    QVERIFY(replay.waitForFinished(10000));
    QVERIFY(replay.exitCode() != 0);
    const QString err = QString::fromLocal8Bit(replay.readAllStandardError());
    QCOMPARE(err.count('\n'), 1);
    QVERIFY2(err.contains(message), qPrintable(err));
}

// The replay's server in the test, on a clock the test moves, serving a recording on a free
// loopback port.
struct ManualReplay
{
    explicit ManualReplay(const Recording &recording, double speed = 1, bool loop = false)
        : server(recording, speed, loop, clock)
    {
    }

    bool listen() { return server.listen(QHostAddress::LocalHost, 0); }
    QString address() const { return QStringLiteral("127.0.0.1:%1").arg(server.port()); }
    bool connect(QTcpSocket &client) const
    {
        client.connectToHost(QHostAddress::LocalHost, server.port());
        return client.waitForConnected(5000);
    }

    ManualClock clock;
    ReplayServer server;
};

// Whatever arrives on the client, as the event loop delivers it.
void collect(QTcpSocket &client, QByteArray &received)
{
    QObject::connect(&client, &QTcpSocket::readyRead, &client, [&] { received += client.readAll(); });
}

} // namespace

class TestTimingReplay : public QObject
{
    Q_OBJECT

private slots:
    // Forty records a second, each one when its time has come and not before, to the end of
    // the race, where the server closes the connection.
    void drivesTheFeedThroughARace()
    {
        Recording recording;
        QCOMPARE(Recording::load(RMONITOR_DATA "/Orbits_Mock_Session.txt", recording), QString());
        QVERIFY(!recording.timestamped);
        ManualReplay replay(recording, 40);
        QVERIFY(replay.listen());

        // The parser itself, not the feed: the feed may skip records that a busy screen
        // could not take, and every one of them must come from the replay.
        QTcpSocket feed;
        OrbitsStreamParser parser;
        QStringList modes;
        QString lastFlag;
        int count = 0;
        QByteArray received;
        auto parse = [&] {
            const QByteArray bytes = feed.readAll();
            received += bytes;
            parser.feed(bytes.constData(), bytes.size(), [&](const RunData &data) {
                ++count;
                if (modes.isEmpty() || modes.last() != data.runMode)
                    modes << data.runMode;
                lastFlag = data.flagState;
            });
        };
        connect(&feed, &QTcpSocket::readyRead, this, parse);
        QVERIFY(replay.connect(feed));
        // Each piece (up to and with a heartbeat record) 1000 ms / 40 after the one before.
        QByteArray sent;
        for (int i = 0; i < recording.pieces.size(); ++i) {
            QCOMPARE(recording.pieces.at(i).atMs, qint64(i) * 1000);
            if (i > 0) {
                replay.clock.advance(1000 / 40 - 1);
                // Nothing sent early: the next piece is still due.
                QCOMPARE(replay.clock.nextDueInMs(), 1);
                replay.clock.advance(1);
            }
            sent += recording.pieces.at(i).bytes;
            QTRY_COMPARE_WITH_TIMEOUT(received.size(), sent.size(), 5000);
        }
        QCOMPARE(received, sent);
        // 379 heartbeat records.
        QCOMPARE(count, 379);
        QCOMPARE(modes, QStringList({"undefined", "TIMETOGO", "undefined"}));
        QCOMPARE(lastFlag, QString("      "));
        // At the end the server closes the connection.
        QTRY_COMPARE_WITH_TIMEOUT(feed.state(), QAbstractSocket::UnconnectedState, 5000);
    }

    // The program itself, as the end-to-end tests and the demonstration start it.
    void servesARaceAsAProgram()
    {
        ReplayFixture replay;
        QVERIFY(replay.start(QStringList{"--speed", "1000", RMONITOR_DATA "/Orbits_Mock_Session.txt"}));
        QTcpSocket feed;
        OrbitsStreamParser parser;
        int count = 0;
        connect(&feed, &QTcpSocket::readyRead, this, [&] {
            const QByteArray bytes = feed.readAll();
            parser.feed(bytes.constData(), bytes.size(), [&](const RunData &) { ++count; });
        });
        QVERIFY(replay.connect(feed));
        QTRY_COMPARE_WITH_TIMEOUT(count, 379, 379 * 1000 / 1000 + 8000);
        QTRY_COMPARE_WITH_TIMEOUT(feed.state(), QAbstractSocket::UnconnectedState, 5000);
    }

    void timestampedRecordingKeepsItsOffsets()
    {
        const Recording recording = Recording::parse("0 $F,5,\"a\",\"b\",\"c\",\"Green\"\r\n"
                                                     "1500 $F,4,\"a\",\"b\",\"c\",\"Green\"\r\n");
        QVERIFY(recording.timestamped);
        ManualReplay replay(recording);
        QVERIFY(replay.listen());
        QTcpSocket client;
        QByteArray received;
        collect(client, received);
        QVERIFY(replay.connect(client));
        const QByteArray first = "$F,5,\"a\",\"b\",\"c\",\"Green\"\r\n";
        QTRY_COMPARE_WITH_TIMEOUT(received, first, 5000);
        replay.clock.advance(1499);
        QCOMPARE(replay.clock.nextDueInMs(), 1); // not sent yet
        replay.clock.advance(1);
        QTRY_COMPARE_WITH_TIMEOUT(received, first + "$F,4,\"a\",\"b\",\"c\",\"Green\"\r\n", 5000);
        // The last piece sent: the server closes.
        QTRY_COMPARE_WITH_TIMEOUT(client.state(), QAbstractSocket::UnconnectedState, 5000);
    }

    void feedGoesStaleWhenTheReplayStalls()
    {
        // Two heartbeat records, then nothing for an hour on a live connection; the feed reads
        // the same clock as the replay.
        ManualReplay replay(Recording::parse("0 $B,25,\"Test Race\"\n"
                                             "0 $F,9999,\"00:05:00\",\"23:20:24\",\"00:00:00\",\"Green \"\n"
                                             "300 $F,9999,\"00:04:59\",\"23:20:25\",\"00:00:01\",\"Green \"\n"
                                             "3600000 $F,9999,\"00:00:00\",\"00:20:25\",\"01:00:01\",\"Green \"\n"));
        QVERIFY(replay.listen());

        OrbitsSource source(nullptr, {}, replay.clock);
        QSignalSpy data(&source, &OrbitsSource::runDataUpdated);
        QList<int> ages;
        connect(&source, &OrbitsSource::heartbeatAgeChanged, this,
                [&] { ages << source.secondsSinceHeartbeat(); });
        source.setSourceAddress(replay.address());
        QTRY_COMPARE_WITH_TIMEOUT(data.count(), 1, 5000);
        replay.clock.advance(300);
        QTRY_COMPARE_WITH_TIMEOUT(data.count(), 2, 5000);
        QVERIFY(!source.dataStale());

        // Stale five seconds after the last record reached the source, not before.
        replay.clock.advance(4999);
        QVERIFY(!source.dataStale());
        replay.clock.advance(1);
        QVERIFY(source.dataStale());
        QVERIFY(source.sourceConnected());
        QCOMPARE(data.count(), 2);
        QCOMPARE(ages, QList<int>({0, 1, 2, 3, 4, 5}));
    }

    void loopsWhenAsked()
    {
        // One heartbeat record: a round of two seconds, at 20 times the speed 100 ms.
        ManualReplay replay(Recording::parse("$B,1,\"x\"\n$F,5,\"a\",\"b\",\"c\",\"Green\"\n"), 20, true);
        QVERIFY(replay.listen());
        QTcpSocket client;
        QByteArray received;
        collect(client, received);
        QVERIFY(replay.connect(client));
        const QByteArray round = "$B,1,\"x\"\n$F,5,\"a\",\"b\",\"c\",\"Green\"\n";
        QTRY_COMPARE_WITH_TIMEOUT(received, round, 5000);
        replay.clock.advance(99);
        QCOMPARE(replay.clock.nextDueInMs(), 1); // the next round not yet
        replay.clock.advance(1);
        QTRY_COMPARE_WITH_TIMEOUT(received, round + round, 5000);
        replay.clock.advance(100);
        QTRY_COMPARE_WITH_TIMEOUT(received, round + round + round, 5000);
        QCOMPARE(client.state(), QAbstractSocket::ConnectedState);
    }

    void clearErrors_data()
    {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<QString>("message");
        QTest::newRow("missing file") << QStringList{"/nonexistent/recording.txt"} << "cannot open";
        QTest::newRow("bad speed") << QStringList{"--speed", "0", RMONITOR_DATA "/Orbits_Mock_Session.txt"}
                                   << "bad speed";
        QTest::newRow("no file") << QStringList{} << "exactly one recording";
    }

    void clearErrors()
    {
        QFETCH(QStringList, args);
        QFETCH(QString, message);
        refusesWith(args, message);
    }

    void portInUse()
    {
        QTcpServer taken;
        QVERIFY(taken.listen(QHostAddress::LocalHost));
        refusesWith({"--port", QString::number(taken.serverPort()), RMONITOR_DATA "/Orbits_Mock_Session.txt"},
                    "cannot listen");
    }
};

QTEST_GUILESS_MAIN(TestTimingReplay)
#include "tst_timingreplay.moc"
