#include <QDir>
#include <QElapsedTimer>
#include <QImage>
#include <QNetworkDatagram>
#include <QProcess>
#include <QRegularExpression>
#include <QSettings>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>
#include <QUdpSocket>
#include <QUrl>

#include "ProgramUnderTest.h"
#include "UdpPeer.h"

class TestEndToEnd : public QObject
{
    Q_OBJECT

private slots:
    // The operator program against a replayed race and a unit on loopback, on the link's own
    // ports, with the timing address stored in its settings.
    void operatorFollowsARaceAndTheUnit()
    {
        QTemporaryDir dir;
        QProcess replay;
        // Looped: at ten times its speed the race lasts 30 s, less than this test takes on an
        // emulated board.
        const quint16 port = ProgramUnderTest::startReplay(
            replay, QStringLiteral(TIMING_REPLAY), {"--speed", "10", "--loop", RMONITOR_DATA "/Orbits_Mock_Session.txt"});
        QVERIFY(port);
        {
            QSettings stored(dir.filePath("config/Orvenna/lumetra-operator.conf"), QSettings::IniFormat);
            stored.setValue("Orbits/sourceAddress", QStringLiteral("127.0.0.1:%1").arg(port));
        }

        UdpPeer unit(QHostAddress::LocalHost, 2309);
        QVERIFY2(unit.bound(), "UDP 2309 is taken");
        QProcess program;
        QProcessEnvironment env = ProgramUnderTest::environment(dir);
        // The lamp events, for the end of the start-up lamp test.
        env.insert("QT_LOGGING_RULES", "lumetra.lights.debug=true");
        program.setProcessEnvironment(env);
        program.setProcessChannelMode(QProcess::MergedChannels);
        program.start(QStringLiteral(LUMETRA_OPERATOR), QStringList());
        QVERIFY(program.waitForStarted(10000));
        QByteArray log;

        // Announce until the program answers with the brightness.
        bool answered = false;
        for (int i = 0; i < 20 && !answered; ++i) {
            unit.send("LUMETRACONTROLLER:ONLINE", 4309);
            answered = unit.waitForText("BRIGHT:16", 500);
        }
        QVERIFY2(answered, "no BRIGHT:16 in answer to the presence");

        // Automatic mode: the replayed race's time to go, as text commands.
        auto isTimeToGo = [](const QByteArray &d) {
            return QRegularExpression("^FUNC:showSimpleText\\(\\)\\t\"00:0\\d:\\d\\d\"\\ttrue\\t40\\ttrue$")
                .match(QString::fromUtf8(d)).hasMatch();
        };
        QVERIFY2(unit.waitFor(isTimeToGo, 20000) >= 0, "no time to go from the replayed race");
        QVERIFY(unit.waitFor(isTimeToGo, 3000) >= 0);

        // A start from the unit runs here and is not sent back; the lamps take the strip from
        // the time to go, and no time goes out while they hold it. Not during the start-up lamp
        // test: a start cuts it short and its yellow blinks on, and keeps the strip.
        QTRY_VERIFY_WITH_TIMEOUT((log += program.readAll()).contains("event lamp-test-end start-up"), 20000);
        QVERIFY(unit.waitFor(isTimeToGo, 3000) >= 0);
        unit.clearSeen();
        unit.send("FUNC:controlButtons.standingStartButton.doClick(false)", 4309);
        QVERIFY(unit.waitForText("FUNC:hideAllAnimations()\ttrue", 3000));
        QTest::qWait(1500);
        unit.waitFor([](const QByteArray &) { return false; }, 200);
        QVERIFY(!unit.seen().contains("FUNC:controlButtons.standingStartButton.doClick(false)"));
        // What the program sent before it took the start may still have been on its way.
        const QList<QByteArray> seen = unit.seen();
        const int hidden = seen.indexOf("FUNC:hideAllAnimations()\ttrue");
        QVERIFY(hidden >= 0);
        for (int i = hidden + 1; i < seen.size(); ++i)
            QVERIFY2(!isTimeToGo(seen.at(i)), seen.at(i).constData());

        // A hostile text changes nothing: the program runs on.
        unit.send("FUNC:Qt.quit()", 4309);
        unit.send("FUNC:orbitsSourceAddress.text = \"x\"", 4309);
        unit.send("FUNC:controlButtons.resetButton.doClick(false)", 4309);
        QTest::qWait(300);
        QCOMPARE(program.state(), QProcess::Running);
        // The reset ran: 5 s after it the lamps let the strip go, and the race shows again.
        const bool following = unit.waitFor(isTimeToGo, 10000) >= 0;
        log += program.readAll();
        QVERIFY2(following, log.right(3000).constData());
        QVERIFY2(log.contains("Refused remote call: \"Qt.quit()\""), log.right(2000).constData());

        ProgramUnderTest::stop(program);
        ProgramUnderTest::stop(replay);
        QSettings stored(dir.filePath("config/Orvenna/lumetra-operator.conf"), QSettings::IniFormat);
        QCOMPARE(stored.value("Orbits/sourceAddress").toString(), QStringLiteral("127.0.0.1:%1").arg(port));
    }

    // With the option stored, the timing feed's YELLOW presses СИГНАЛ for the feed once the
    // start-up lamp test is over, and the next GREEN presses it again: the unit gets each as a
    // press, and the lamps' events carry the feed as their origin.
    void yellowFollowsTheFeedsFlag()
    {
        QTemporaryDir dir;
        QTcpServer timing;
        QVERIFY(timing.listen(QHostAddress::LocalHost, 0));
        {
            QSettings stored(dir.filePath("config/Orvenna/lumetra-operator.conf"), QSettings::IniFormat);
            stored.setValue("Orbits/sourceAddress", QStringLiteral("127.0.0.1:%1").arg(timing.serverPort()));
            stored.setValue("Lights/yellowFollowsFlag", true);
        }
        const quint16 appPort = ProgramUnderTest::freeUdpPort();
        UdpPeer unit(QHostAddress::LocalHost, 0);
        QVERIFY(unit.bound());
        QProcess program;
        QProcessEnvironment env = ProgramUnderTest::environment(dir);
        env.insert("QT_LOGGING_RULES", "lumetra.lights.debug=true");
        program.setProcessEnvironment(env);
        program.setProcessChannelMode(QProcess::MergedChannels);
        program.start(QStringLiteral(OPERATOR_HOST), {"--sender", "/nonexistent", "--app-port", QString::number(appPort),
                                                      "--unit-port", QString::number(unit.port())});
        QVERIFY(program.waitForStarted(10000));
        bool answered = false;
        for (int i = 0; i < 20 && !answered; ++i) {
            unit.send("LUMETRACONTROLLER:ONLINE", appPort);
            answered = unit.waitForText("BRIGHT:16", 500);
        }
        QVERIFY2(answered, "no BRIGHT:16 in answer to the presence");
        // The unit's wait runs the event loop, where the server may have taken it already.
        QTRY_VERIFY_WITH_TIMEOUT(timing.hasPendingConnections(), 10000);
        QTcpSocket *feed = timing.nextPendingConnection();

        const QByteArray yellowCall = "FUNC:controlButtons.yellowSignalButton.doClick(false)";
        // Heartbeats under `flag` a fifth of a second apart until the unit is told the yellow.
        const auto pressedUnder = [&](const QByteArray &flag, int timeoutMs) {
            QElapsedTimer clock;
            clock.start();
            while (clock.elapsed() < timeoutMs) {
                feed->write("$F,9999,\"00:09:00\",\"14:00:00\",\"00:01:00\",\"" + flag + "\"\r\n");
                feed->waitForBytesWritten(1000);
                if (unit.waitForText(yellowCall, 200))
                    return true;
            }
            return false;
        };
        QByteArray log;
        QVERIFY(!pressedUnder("Green ", 1000));
        // The lamp test's yellow is nobody's: the flag's comes after it.
        QVERIFY(pressedUnder("Yellow", 15000));
        log += program.readAll();
        QVERIFY2(log.contains("event lamp-test-end start-up"), log.right(2000).constData());
        QVERIFY(!pressedUnder("Yellow", 1000));
        QVERIFY(pressedUnder("Green ", 3000));
        QTRY_VERIFY_WITH_TIMEOUT((log += program.readAll()).contains("event yellow-off feed"), 3000);
        QVERIFY2(log.contains("event yellow-on feed"), log.right(2000).constData());

        ProgramUnderTest::stop(program);
    }

    // A simple unit gets the operator's static text as a panel frame whose picture shows the
    // text. (A call from the link never answers with a frame.)
    void simpleUnitGetsTheTextAsAFrame()
    {
        QTemporaryDir dir;
        const quint16 appPort = ProgramUnderTest::freeUdpPort();
        const quint16 unitPort = ProgramUnderTest::freeUdpPort();
        QProcess program;
        program.setProcessEnvironment(ProgramUnderTest::environment(dir));
        program.start(QStringLiteral(OPERATOR_HOST),
                      {"--main", QUrl::fromLocalFile(QStringLiteral(E2E_SOURCE_DIR "/OperatorShowsText.qml")).toString(),
                       "--sender", "/nonexistent", "--app-port", QString::number(appPort), "--unit-port",
                       QString::number(unitPort)});
        QVERIFY(program.waitForStarted(10000));

        QProcess sim;
        sim.start(QStringLiteral(PANEL_SIM),
                  {"--simple", "--interval", "300", "--frames", dir.filePath("frames"), "--app-port",
                   QString::number(appPort), "--port", QString::number(unitPort)});
        QVERIFY(sim.waitForStarted(5000));

        QByteArray output;
        QElapsedTimer clock;
        clock.start();
        while (!output.contains("frame: ") && clock.elapsed() < 20000) {
            sim.waitForReadyRead(200);
            output += sim.readAll();
        }
        QVERIFY2(output.contains("command: BRIGHT:16"), output.constData());
        QVERIFY2(output.contains("frame: 160x40"), output.constData());
        QVERIFY(!output.contains("command: FUNC:showSimpleText"));

        const QImage picture(dir.filePath("frames/frame-0001.png"));
        QCOMPARE(picture.size(), QSize(160, 40));
        // The text stands in the middle of the strip; its edges stay dark.
        int middle = 0, edges = 0;
        for (int y = 0; y < 40; ++y) {
            for (int x = 0; x < 160; ++x) {
                const bool lit = qGray(picture.pixel(x, y)) > 127;
                if (x >= 20 && x < 140 && y >= 5 && y < 35)
                    middle += lit;
                else if (x < 5 || x >= 155)
                    edges += lit;
            }
        }
        QVERIFY2(middle > 100, qPrintable(QString::number(middle)));
        QCOMPARE(edges, 0);

        ProgramUnderTest::stop(sim);
        ProgramUnderTest::stop(program);
    }
};

QTEST_GUILESS_MAIN(TestEndToEnd)
#include "tst_endtoend.moc"
