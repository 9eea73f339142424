#include <QDir>
#include <QElapsedTimer>
#include <QNetworkDatagram>
#include <QProcess>
#include <QRandomGenerator>
#include <QSettings>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>
#include <QUdpSocket>

#include "AppSocket.h"
#include "ProgramUnderTest.h"
#include "UdpPeer.h"

namespace {

// The operator program on link ports of its own, with a push-button board and a timing address
// in its settings; its output goes to a file, so that a flood of warnings cannot block it.
class Installation
{
public:
    Installation()
    {
        board = ProgramUnderTest::makeBoard(dir);
        timing.listen(QHostAddress::LocalHost);
        QSettings stored(dir.filePath("config/Orvenna/lumetra-operator.conf"), QSettings::IniFormat);
        stored.setValue("Orbits/sourceAddress", QStringLiteral("127.0.0.1:%1").arg(timing.serverPort()));
    }

    ~Installation() { ProgramUnderTest::stop(program, 10000); }

    bool start()
    {
        QProcessEnvironment env = ProgramUnderTest::environment(dir);
        env.insert("QT_LOGGING_RULES", "lumetra.lights.debug=true");
        program.setProcessEnvironment(env);
        program.setStandardOutputFile(dir.filePath("program.log"));
        program.setStandardErrorFile(dir.filePath("program.log"));
        program.start(QStringLiteral(OPERATOR_HOST),
                      {"--gpio", board, "--sender", "/nonexistent", "--app-port",
                       QString::number(appPort), "--unit-port", QString::number(unitPort)});
        return program.waitForStarted(10000);
    }

    void setPin(const char *pin, bool pressed)
    {
        QFile value(QStringLiteral("%1/sys/class/gpio/gpio%2/value").arg(board, pin));
        value.open(QIODevice::WriteOnly | QIODevice::Truncate);
        value.write(pressed ? "0\n" : "1\n");
    }

    void toProgram(const QByteArray &datagram) { unit.send(datagram, appPort); }

    // Announces the unit until the program answers.
    bool connectUnit()
    {
        for (int i = 0; i < 40; ++i) {
            toProgram("LUMETRACONTROLLER:ONLINE");
            if (waitFor([](const QByteArray &d) { return d.startsWith("BRIGHT:"); }, 250) >= 0)
                return true;
        }
        return false;
    }

    // Milliseconds until a datagram from the program satisfies `match`, or -1.
    template<typename Match>
    qint64 waitFor(Match &&match, int timeoutMs)
    {
        return unit.waitFor(match, timeoutMs);
    }

    // The program's feed connection, or null: the newest one, since the stored address may
    // connect twice. The unit's wait keeps events flowing, so the server may have taken it.
    QTcpSocket *takeFeed()
    {
        // An emulated board may take a while to start the program after a flood.
        if (!timing.hasPendingConnections() && !timing.waitForNewConnection(30000))
            return nullptr;
        QTcpSocket *feed = timing.nextPendingConnection();
        while (timing.hasPendingConnections() || timing.waitForNewConnection(500))
            feed = timing.nextPendingConnection();
        return feed;
    }

    QByteArray log() const
    {
        QFile file(dir.filePath("program.log"));
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    // How often all four reds came on.
    // The lamp test has lit every red and put them out again.
    bool lampTestOver() const
    {
        bool lit = false;
        for (const QByteArray &line : log().split('\n')) {
            if (!line.contains("lights {"))
                continue;
            if (line.contains("\"red0Light\":true,\"red1Light\":true,\"red2Light\":true,\"red3Light\":true"))
                lit = true;
            else if (lit && line.contains("\"red0Light\":false") && line.contains("\"yellowLight\":false"))
                return true;
        }
        return false;
    }

    int allRedsLit() const
    {
        int count = 0;
        bool lit = false;
        for (const QByteArray &line : log().split('\n')) {
            if (!line.contains("lights {"))
                continue;
            const bool now = line.contains("\"red0Light\":true,\"red1Light\":true,\"red2Light\":true,\"red3Light\":true");
            count += now && !lit;
            lit = now;
        }
        return count;
    }

    QProcess program;
    quint16 appPort = ProgramUnderTest::freeUdpPort();
    quint16 unitPort = ProgramUnderTest::freeUdpPort();
    UdpPeer unit{QHostAddress::LocalHost, unitPort};
    QTcpServer timing;

private:
    QTemporaryDir dir;
    QString board;
};

} // namespace

class TestFaults : public QObject
{
    Q_OBJECT

private slots:
    // Garbage and hostile calls at full rate for 10 s: the program stays up, runs nothing
    // hostile, and a button press right afterwards reaches the unit within 100 ms.
    void floodOfHostileDatagrams()
    {
        Installation site;
        QVERIFY(site.start());
        QVERIFY(site.connectUnit());
        // The lamp test is over, however slow the machine.
        QTRY_VERIFY_WITH_TIMEOUT(site.lampTestOver(), 60000);
        QCOMPARE(site.allRedsLit(), 1);

        const QByteArray hostile[] = {"FUNC:Qt.quit()", "FUNC:lightsController.doRollingStart()",
                                      "FUNC:mainWindow.close()", "FUNC:switchToOrbits(); Qt.quit()",
                                      "LUMETRACONTROLLER:online", "BRIGHT:1"};
        QElapsedTimer clock;
        clock.start();
        qint64 sent = 0;
        QByteArray garbage(512, 0);
        while (clock.elapsed() < 10000) {
            for (int i = 0; i < 64; ++i, ++sent) {
                if (sent % 2) {
                    site.toProgram(hostile[sent / 2 % 6]);
                } else {
                    for (int j = 0; j < garbage.size(); j += 4)
                        *reinterpret_cast<quint32 *>(garbage.data() + j) = QRandomGenerator::global()->generate();
                    site.toProgram(garbage.left(int(sent % 509) + 1));
                }
            }
            if (sent % 4096 < 64)
                site.toProgram("LUMETRACONTROLLER:ONLINE"); // the unit stays the peer
        }
        qInfo("sent %lld datagrams in 10 s", sent);
        QCOMPARE(site.program.state(), QProcess::Running);

        // Drain what the flood left, then press the standing start.
        site.toProgram("LUMETRACONTROLLER:ONLINE");
        site.waitFor([](const QByteArray &) { return false; }, 300);
        site.setPin("4", true);
        const qint64 latency = site.waitFor(
            [](const QByteArray &d) { return d == "FUNC:controlButtons.standingStartButton.doClick(false)"; }, 2000);
        site.setPin("4", false);
        qInfo("button press to datagram after the flood: %lld ms", latency);
        QVERIFY2(latency >= 0 && latency <= 100, qPrintable(QString::number(latency)));
        QCOMPARE(site.program.state(), QProcess::Running);
        QCOMPARE(site.allRedsLit(), 1); // no hostile rolling start ran
        QVERIFY(site.log().contains("Refused remote call"));
    }

    // 100 MB without a line end, then a good record: memory stays bounded and the record shows.
    void hundredMegabytesWithoutLineEnd()
    {
        Installation site;
        QVERIFY(site.start());
        QVERIFY(site.connectUnit());
        QTcpSocket *feed = site.takeFeed();
        QVERIFY(feed);
        QTest::qWait(500);
        const qint64 before = ProgramUnderTest::rssKiB(site.program.processId());

        const QByteArray chunk(1 << 20, 'x');
        qint64 peak = before;
        for (int i = 0; i < 100; ++i) {
            feed->write(chunk);
            while (feed->bytesToWrite() > 4 << 20)
                feed->waitForBytesWritten(1000);
            if (i % 10 == 0)
                peak = qMax(peak, ProgramUnderTest::rssKiB(site.program.processId()));
        }
        feed->write("\n$F,9999,\"00:07:07\",\"12:00:00\",\"00:02:00\",\"Green \"\n");
        while (feed->bytesToWrite() > 0)
            feed->waitForBytesWritten(1000);
        const qint64 shown = site.waitFor(
            [](const QByteArray &d) { return d == "FUNC:showSimpleText()\t\"00:07:07\"\ttrue\t40\ttrue"; }, 20000);
        peak = qMax(peak, ProgramUnderTest::rssKiB(site.program.processId()));
        qInfo("resident memory %lld KiB before, at most %lld KiB during", before, peak);
        QVERIFY2(shown >= 0, "the good record after the long line was not shown");
        // AddressSanitizer holds freed memory back in its quarantine: the bound is checked in
        // the plain build only.
        if (qEnvironmentVariableIsEmpty("LUMETRA_SANITIZERS"))
            QVERIFY2(peak - before < 20 * 1024, qPrintable(QString::number(peak - before)));
    }

    // Half a million records at full speed: memory stays bounded, the newest record shows, and
    // a service stop right after ends the program normally.
    void burstOfRecords()
    {
        Installation site;
        QVERIFY(site.start());
        QVERIFY(site.connectUnit());
        QTcpSocket *feed = site.takeFeed();
        QVERIFY(feed);
        const qint64 pid = site.program.processId();

        constexpr int records = 500000;
        qint64 peak = 0;
        QByteArray chunk;
        // Laps to go the strip shows (below 9999), 1 only in the newest record.
        for (int record = 1; record <= records; ++record) {
            const int laps = record == records ? 1 : 2 + record % 9000;
            chunk += "$F," + QByteArray::number(laps) + ",\"00:07:07\",\"12:00:00\",\"00:02:00\",\"Green \"\n";
            if (chunk.size() < 1 << 20 && record < records)
                continue;
            feed->write(chunk);
            chunk.clear();
            while (feed->bytesToWrite() > 0)
                feed->waitForBytesWritten(1000);
            peak = qMax(peak, ProgramUnderTest::rssKiB(pid));
        }
        const QByteArray last = "FUNC:showSimpleText()\t\"1\"";
        const qint64 shown = site.waitFor([&](const QByteArray &d) { return d.startsWith(last); }, 60000);
        peak = qMax(peak, ProgramUnderTest::rssKiB(pid));
        qInfo("resident memory at most %lld KiB during the burst", peak);
        QVERIFY2(shown >= 0, "the newest record was not shown");
        if (ProgramUnderTest::residentSizeIsTheProgramsOwn())
            QVERIFY2(peak < 100 * 1024, qPrintable(QString::number(peak)));

        site.program.terminate();
        QVERIFY(site.program.waitForFinished(10000));
        QCOMPARE(site.program.exitCode(), 0);
    }

    // A remote showSimpleText with font size 9999 (once took 1.4 GB a datagram) is refused like
    // any call outside the vocabulary, and memory stays far below 100 MB.
    void hugeFontSizeIsRefused()
    {
        Installation site;
        QVERIFY(site.start());
        QVERIFY(site.connectUnit());
        site.waitFor([](const QByteArray &) { return false; }, 500);
        const qint64 before = ProgramUnderTest::rssKiB(site.program.processId());
        for (int i = 0; i < 3; ++i)
            site.toProgram("FUNC:showSimpleText()\t\"ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789\"\tfalse\t9999\tfalse");
        site.toProgram("FUNC:switchToOrbits()");
        QVERIFY(site.waitFor([](const QByteArray &d) { return d == "FUNC:switchToOrbits()"; }, 20000) >= 0);
        QTRY_VERIFY_WITH_TIMEOUT(site.log().count("Refused remote call") >= 1, 5000);
        // Whatever a frame drawn afterwards would take is counted too.
        qint64 peak = 0;
        QElapsedTimer clock;
        clock.start();
        while (clock.elapsed() < 2000) {
            peak = qMax(peak, ProgramUnderTest::rssKiB(site.program.processId()));
            site.waitFor([](const QByteArray &) { return false; }, 100);
        }
        qInfo("resident memory %lld KiB before, at most %lld KiB after three font size 9999 datagrams", before,
              peak);
        QCOMPARE(site.program.state(), QProcess::Running);
        // AddressSanitizer's shadow memory and quarantine: the bound holds in the plain build.
        if (ProgramUnderTest::residentSizeIsTheProgramsOwn())
            QVERIFY2(peak < 100 * 1024, qPrintable(QString::number(peak)));
    }

    // The longest texts the peer may send, at the largest font size, keep memory far below
    // 100 MB too, however often they come.
    void longestRemoteTextsKeepMemoryBounded_data()
    {
        QTest::addColumn<QByteArray>("call");
        const QByteArray text = "\"" + QByteArray(1000, 'W') + "\"";
        QTest::newRow("text") << "FUNC:showSimpleText()\t" + text + "\tfalse\t40\tfalse";
        QTest::newRow("digits") << "FUNC:showSimpleText()\t\"" + QByteArray(1000, '8') + "\"\tfalse\t40\ttrue";
        QTest::newRow("moving text") << "FUNC:showMarqueeText()\t" + text;
    }

    void longestRemoteTextsKeepMemoryBounded()
    {
        QFETCH(QByteArray, call);
        Installation site;
        QVERIFY(site.start());
        QVERIFY(site.connectUnit());
        qint64 peak = 0;
        for (int i = 0; i < 10; ++i) {
            site.toProgram(call);
            // Each is passed on to the unit once it has been shown.
            QVERIFY(site.waitFor([&](const QByteArray &d) { return d == call; }, 20000) >= 0);
            peak = qMax(peak, ProgramUnderTest::rssKiB(site.program.processId()));
        }
        QElapsedTimer clock;
        clock.start();
        while (clock.elapsed() < 2000) {
            peak = qMax(peak, ProgramUnderTest::rssKiB(site.program.processId()));
            site.waitFor([](const QByteArray &) { return false; }, 100);
        }
        qInfo("resident memory at most %lld KiB after ten of them", peak);
        QCOMPARE(site.program.state(), QProcess::Running);
        if (ProgramUnderTest::residentSizeIsTheProgramsOwn())
            QVERIFY2(peak < 100 * 1024, qPrintable(QString::number(peak)));
    }

    // A host that forges a unit's presence (here of the simple kind) and calls from another
    // address gets back no more bytes than it sent, but for the one catch-up a unit that joins is
    // sent (bounded, and no more than one in the presence timeout): no picture frame answers a
    // call, and no call is answered with more than its sender has sent, whichever call it picks.
    void forgedPresenceIsNoAmplifier_data()
    {
        QTest::addColumn<QByteArray>("call");
        QTest::newRow("text") << QByteArray("FUNC:showSimpleText()\t\"12:00\"\tfalse\t40\tfalse");
        QTest::newRow("text with defaults") << QByteArray("FUNC:showSimpleText()\t\"1\"");
        QTest::newRow("hide without arguments") << QByteArray("FUNC:hideAllAnimations()");
        QTest::newRow("click asking for its echo") << QByteArray("FUNC:controlButtons.resetButton.doClick(true)");
        // The unit's request for the strip: the program's catch-up is bounded, not per request.
        QTest::newRow("request for the strip") << QByteArray("FUNC:resync()");
    }

    void forgedPresenceIsNoAmplifier()
    {
        QFETCH(QByteArray, call);
        Installation site;
        const QHostAddress victimAddress("127.0.0.2");
        QUdpSocket forger, victim;
        QVERIFY(forger.bind(victimAddress, 0));
        QVERIFY(victim.bind(victimAddress, site.unitPort));
        QVERIFY(site.start());
        const QByteArray presence = "LUMETRACONTROLLER:ONLINE:SIMPLE";
        qint64 in = 0, out = 0;
        auto drain = [&](int ms) {
            QElapsedTimer clock;
            clock.start();
            do {
                while (victim.hasPendingDatagrams())
                    out += victim.receiveDatagram().data().size();
            } while (victim.waitForReadyRead(20) || clock.elapsed() < ms);
        };
        // Until the program is up and answers.
        for (int i = 0; i < 40 && out == 0; ++i) {
            in += forger.writeDatagram(presence, QHostAddress::LocalHost, site.appPort);
            drain(250);
        }
        QVERIFY(out > 0);
        // Mostly calls: the presence's own bytes would hide what a call brings back.
        for (int i = 0; i < 50; ++i) {
            if (i % 10 == 0)
                in += forger.writeDatagram(presence, QHostAddress::LocalHost, site.appPort);
            in += forger.writeDatagram(call, QHostAddress::LocalHost, site.appPort);
            drain(20);
        }
        drain(3000);
        qInfo("forged presence and calls: %lld bytes in, %lld bytes out, %.3f out per byte in", in, out,
              double(out) / double(in));
        // All of it within the presence timeout of the join: one catch-up at most.
        QVERIFY2(out <= in + AppSocket::keylessCatchUpBytes, qPrintable(QStringLiteral("%1 > %2").arg(out).arg(in)));
    }

    // Markup in remote texts and in the timing feed is shown as it stands: a local HTTP
    // listener named in them receives nothing.
    void markupFetchesNothing()
    {
        QTcpServer http;
        QVERIFY(http.listen(QHostAddress::LocalHost));
        const QByteArray img = "<img src='http://127.0.0.1:" + QByteArray::number(http.serverPort()) + "/x.png'>";
        Installation site;
        QVERIFY(site.start());
        QVERIFY(site.connectUnit());
        QTcpSocket *feed = site.takeFeed();
        QVERIFY(feed);

        feed->write("$F,9999,\"" + img + "\",\"12:00:00\",\"" + img + "\",\"Green \"\n");
        feed->flush();
        const QByteArray heartbeat = "FUNC:showSimpleText()\t\"" + img + "\"\ttrue\t40\ttrue";
        QVERIFY2(site.waitFor([&](const QByteArray &d) { return d == heartbeat; }, 10000) >= 0,
                 "the heartbeat's text was not shown");
        site.toProgram("FUNC:showMarqueeText()\t\"" + img + "\"");
        site.toProgram("FUNC:showSimpleText()\t\"" + img + "\"\tfalse\t20\tfalse");
        const QByteArray remote = "FUNC:showSimpleText()\t\"" + img + "\"\tfalse\t20\tfalse";
        QVERIFY2(site.waitFor([&](const QByteArray &d) { return d == remote; }, 10000) >= 0,
                 "the remote text was not shown");
        // Fetches start while the texts are laid out and drawn: give them time to show up.
        QVERIFY2(!http.waitForNewConnection(3000), "a text made the program fetch a URL");
        QCOMPARE(site.program.state(), QProcess::Running);
    }

    // A second copy cannot bind the link's port: it says so instead of waiting for a unit.
    void busyPortIsLogged()
    {
        Installation site;
        QUdpSocket holder;
        QVERIFY(holder.bind(QHostAddress::AnyIPv4, site.appPort));
        QVERIFY(site.start());
        QTRY_VERIFY_WITH_TIMEOUT(
            site.log().contains(QStringLiteral("Cannot receive on UDP port %1").arg(site.appPort).toUtf8()), 10000);
    }

    // A service stop ends the program normally, with exit code 0.
    void terminateEndsNormally()
    {
        Installation site;
        QVERIFY(site.start());
        QTest::qWait(1500);
        site.program.terminate();
        QVERIFY(site.program.waitForFinished(10000));
        QCOMPARE(site.program.exitStatus(), QProcess::NormalExit);
        QCOMPARE(site.program.exitCode(), 0);
    }
};

QTEST_GUILESS_MAIN(TestFaults)
#include "tst_faults.moc"
