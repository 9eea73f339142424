#include <QElapsedTimer>
#include <QProcess>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>

#include "OrbitsSource.h"
#include "OrbitsStreamParser.h"
#include "ReplayFixture.h"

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

} // namespace

class TestTimingReplay : public QObject
{
    Q_OBJECT

private slots:
    void drivesTheFeedThroughARace()
    {
        ReplayFixture replay;
        QVERIFY(replay.start(QStringList{"--speed", "40", RMONITOR_DATA "/Orbits_Mock_Session.txt"}));

        // The parser itself, not the feed: the feed may skip records that a busy screen
        // could not take, and every one of them must come from the replay.
        QTcpSocket feed;
        OrbitsStreamParser parser;
        QStringList modes;
        QString lastFlag;
        int count = 0;
        connect(&feed, &QTcpSocket::readyRead, this, [&] {
            const QByteArray bytes = feed.readAll();
            parser.feed(bytes.constData(), bytes.size(), [&](const RunData &data) {
                ++count;
                if (modes.isEmpty() || modes.last() != data.runMode)
                    modes << data.runMode;
                lastFlag = data.flagState;
            });
        });
        QVERIFY(replay.connect(feed));
        // 379 heartbeat records at 40 records a second.
        QTRY_COMPARE_WITH_TIMEOUT(count, 379, 379 * 1000 / 40 + 8000);
        QCOMPARE(modes, QStringList({"undefined", "TIMETOGO", "undefined"}));
        QCOMPARE(lastFlag, QString("      "));
        // At the end the server closes the connection.
        QTRY_COMPARE_WITH_TIMEOUT(feed.state(), QAbstractSocket::UnconnectedState, 5000);
    }

    void timestampedRecordingKeepsItsOffsets()
    {
        ReplayFixture replay;
        QVERIFY(replay.start("0 $F,5,\"a\",\"b\",\"c\",\"Green\"\r\n"
                             "1500 $F,4,\"a\",\"b\",\"c\",\"Green\"\r\n"));
        QTcpSocket client;
        QVERIFY(replay.connect(client));
        QVERIFY(client.waitForReadyRead(5000));
        QElapsedTimer clock;
        clock.start();
        QCOMPARE(client.readAll(), QByteArray("$F,5,\"a\",\"b\",\"c\",\"Green\"\r\n"));
        QVERIFY(client.waitForReadyRead(5000));
        // The clock starts when the test notices the first record, which a loaded machine delays:
        // the bound leaves room for that and still tells the offset from none.
        QVERIFY2(clock.elapsed() >= 1000, qPrintable(QString::number(clock.elapsed())));
        QCOMPARE(client.readAll(), QByteArray("$F,4,\"a\",\"b\",\"c\",\"Green\"\r\n"));
    }

    void feedGoesStaleWhenTheReplayStalls()
    {
        // Two heartbeat records, then nothing for an hour on a live connection.
        ReplayFixture replay;
        QVERIFY(replay.start("0 $B,25,\"Test Race\"\n"
                             "0 $F,9999,\"00:05:00\",\"23:20:24\",\"00:00:00\",\"Green \"\n"
                             "300 $F,9999,\"00:04:59\",\"23:20:25\",\"00:00:01\",\"Green \"\n"
                             "3600000 $F,9999,\"00:00:00\",\"00:20:25\",\"01:00:01\",\"Green \"\n"));

        OrbitsSource source;
        QSignalSpy data(&source, &OrbitsSource::runDataUpdated);
        // From the moment the last record reached the source: on a loaded machine the test may
        // notice it well after that.
        QElapsedTimer sinceLast;
        connect(&source, &OrbitsSource::runDataUpdated, this, [&] { sinceLast.start(); });
        QList<int> ages;
        connect(&source, &OrbitsSource::heartbeatAgeChanged, this,
                [&] { ages << source.secondsSinceHeartbeat(); });
        source.setSourceAddress(QStringLiteral("127.0.0.1:%1").arg(replay.port));
        QTRY_COMPARE_WITH_TIMEOUT(data.count(), 2, 5000);
        QVERIFY(!source.dataStale());

        QTRY_VERIFY_WITH_TIMEOUT(source.dataStale(), 5000 + 3000);
        QVERIFY2(sinceLast.elapsed() >= 4900, qPrintable(QString::number(sinceLast.elapsed())));
        QVERIFY(source.sourceConnected());
        QCOMPARE(data.count(), 2);
        QCOMPARE(ages.mid(0, 6), QList<int>({0, 1, 2, 3, 4, 5}));
    }

    void loopsWhenAsked()
    {
        ReplayFixture replay;
        QVERIFY(replay.start("$B,1,\"x\"\n$F,5,\"a\",\"b\",\"c\",\"Green\"\n", {"--loop", "--speed", "20"}));
        QTcpSocket client;
        QVERIFY(replay.connect(client));
        QByteArray received;
        QElapsedTimer clock;
        clock.start();
        while (received.count("$F") < 3 && clock.elapsed() < 5000) {
            if (client.waitForReadyRead(200))
                received += client.readAll();
        }
        QCOMPARE(received.count("$F"), 3);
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
