#include <QElapsedTimer>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTest>

#include <atomic>
#include <memory>
#include <vector>

#include "CallBacklog.h"
#include "ControlSocketInterface.h"
#include "ProgramUnderTest.h"
#include "UdpPeer.h"

class TestControlSocket : public QObject
{
    Q_OBJECT

    LinkPorts m_ports;
    std::unique_ptr<ControlSocketInterface> m_control;

private slots:
    void init()
    {
        m_ports.appPort = ProgramUnderTest::freeUdpPort();
        m_ports.unitPort = ProgramUnderTest::freeUdpPort();
        m_ports.panelSenderPort = ProgramUnderTest::freeUdpPort();
        // No presence here: broadcasts would leave the machine.
        m_control = std::make_unique<ControlSocketInterface>(m_ports, false);
        QVERIFY(waitUntilBound(m_ports.unitPort));
    }

    void cleanup() { m_control.reset(); }

    void brightnessGoesToThePanelSender_data()
    {
        QTest::addColumn<QByteArray>("datagram");
        QTest::addColumn<QByteArray>("message"); // null: nothing sent
        QTest::newRow("seven") << QByteArray("BRIGHT:7") << QByteArray("SCOREBOARD:BRIGHT:7");
        QTest::newRow("leading zeros and blanks") << QByteArray("BRIGHT: 007") << QByteArray("SCOREBOARD:BRIGHT:7");
        QTest::newRow("lowest") << QByteArray("BRIGHT:1") << QByteArray("SCOREBOARD:BRIGHT:1");
        QTest::newRow("highest") << QByteArray("BRIGHT:16") << QByteArray("SCOREBOARD:BRIGHT:16");
        QTest::newRow("negative") << QByteArray("BRIGHT:-2") << QByteArray();
        QTest::newRow("zero") << QByteArray("BRIGHT:0") << QByteArray();
        QTest::newRow("above the panel's range") << QByteArray("BRIGHT:17") << QByteArray();
        QTest::newRow("huge") << QByteArray("BRIGHT:99999") << QByteArray();
        QTest::newRow("smallest int") << QByteArray("BRIGHT:-2147483648") << QByteArray();
        QTest::newRow("letters") << QByteArray("BRIGHT:abc") << QByteArray();
        QTest::newRow("nothing") << QByteArray("BRIGHT:") << QByteArray();
        QTest::newRow("presence of another unit") << QByteArray("LUMETRACONTROLLER:ONLINE") << QByteArray();
    }

    void brightnessGoesToThePanelSender()
    {
        QFETCH(QByteArray, datagram);
        QFETCH(QByteArray, message);
        UdpPeer panelSender(QHostAddress::LocalHost, m_ports.panelSenderPort);
        UdpPeer app;
        app.send(datagram, m_ports.unitPort);
        if (message.isNull())
            QVERIFY(panelSender.silent(500));
        else
            QCOMPARE(panelSender.receive(), message);
    }

    // While the screen is busy, forged sources, each within its own rate, cannot queue calls
    // without end: the link drops what would wait beyond CallBacklog::limit, with a warning, and
    // once the screen has run the waiting ones the next call goes through.
    void busyScreenKeepsABoundedBacklog()
    {
        static std::atomic<bool> dropped;
        static QtMessageHandler previous;
        dropped = false;
        previous = qInstallMessageHandler([](QtMsgType type, const QMessageLogContext &context, const QString &text) {
            if (text.contains(QLatin1String("wait for the screen")))
                dropped = true;
            previous(type, context, text);
        });
        QSignalSpy calls(m_control.get(), &ControlSocketInterface::runQmlFunc);
        std::vector<std::unique_ptr<UdpPeer>> hosts;
        for (int host = 2; host <= 5; ++host)
            hosts.push_back(std::make_unique<UdpPeer>(QHostAddress(QStringLiteral("127.0.0.%1").arg(host))));
        // 160 calls, 40 from each host: within each host's burst.
        for (int i = 0; i < 40; ++i) {
            for (auto &host : hosts)
                host->send("FUNC:switchToOrbits()", m_ports.unitPort);
        }
        // This thread is the screen: it runs nothing until the link has dropped the excess.
        QElapsedTimer clock;
        clock.start();
        while (!dropped && clock.elapsed() < 10000)
            QThread::msleep(10);
        qInstallMessageHandler(previous);
        QVERIFY(dropped);

        // A slow (emulated) link may still be reading the rest while the screen runs the first,
        // and drop a call sent meanwhile: sent again until the backlog has room.
        const auto lastIsTheNewCall = [&] {
            return !calls.isEmpty() && calls.last().at(0).toString() == QStringLiteral("switchOffOrbits()");
        };
        for (int attempt = 0; attempt < 20 && !lastIsTheNewCall(); ++attempt) {
            hosts.front()->send("FUNC:switchOffOrbits()", m_ports.unitPort);
            (void)QTest::qWaitFor(lastIsTheNewCall, 1000);
        }
        QVERIFY(lastIsTheNewCall());
        QVERIFY2(calls.count() > CallBacklog::limit && calls.count() < 160 + 20, qPrintable(QString::number(calls.count())));
    }

    void noReplyBeforeAnyoneSpoke()
    {
        UdpPeer local(QHostAddress::LocalHost, m_ports.appPort);
        m_control->sendCommand("FUNC:controlButtons.resetButton.doClick(false)");
        QVERIFY(local.silent());
    }

    // The reply address moves only with a call the screen can run or a brightness the panel
    // takes; any other datagram from another host leaves the replies with the operator.
    void replyAddress_data()
    {
        QTest::addColumn<QByteArray>("datagram");
        QTest::addColumn<bool>("moves");
        QTest::newRow("vocabulary call") << QByteArray("FUNC:switchToOrbits()") << true;
        QTest::newRow("button call") << QByteArray("FUNC:controlButtons.resetButton.doClick(false)") << true;
        QTest::newRow("text call") << QByteArray("FUNC:showSimpleText()\t\"12:00\"\ttrue\t40\ttrue") << true;
        QTest::newRow("brightness") << QByteArray("BRIGHT:9") << true;
        QTest::newRow("one byte") << QByteArray("x") << false;
        QTest::newRow("nonsense") << QByteArray("nonsense") << false;
        QTest::newRow("presence of another unit") << QByteArray("LUMETRACONTROLLER:ONLINE") << false;
        QTest::newRow("call outside the vocabulary") << QByteArray("FUNC:Qt.quit()") << false;
        QTest::newRow("second statement") << QByteArray("FUNC:switchToOrbits(); Qt.quit()") << false;
        QTest::newRow("huge font size") << QByteArray("FUNC:showSimpleText()\t\"x\"\tfalse\t9999\tfalse") << false;
        QTest::newRow("text over 1000 characters")
            << "FUNC:showMarqueeText()\t\"" + QByteArray(1001, 'x') + "\"" << false;
        QTest::newRow("brightness out of range") << QByteArray("BRIGHT:99999") << false;
        QTest::newRow("brightness without a number") << QByteArray("BRIGHT:x") << false;
    }

    void replyAddress()
    {
        QFETCH(QByteArray, datagram);
        QFETCH(bool, moves);
        UdpPeer a(QHostAddress("127.0.0.1"), m_ports.appPort);
        UdpPeer b(QHostAddress("127.0.0.2"), m_ports.appPort);
        QVERIFY2(b.bound(), "cannot bind 127.0.0.2");
        QSignalSpy calls(m_control.get(), &ControlSocketInterface::runQmlFunc);

        a.send("FUNC:switchToOrbits()", m_ports.unitPort);
        QVERIFY(calls.wait(3000));
        m_control->sendCommand("FUNC:controlButtons.resetButton.doClick(false)");
        QCOMPARE(a.receive(), QByteArray("FUNC:controlButtons.resetButton.doClick(false)"));

        if (datagram == "BRIGHT:99999")
            QTest::ignoreMessage(QtWarningMsg, QRegularExpression("Refused brightness 99999"));
        b.send(datagram, m_ports.unitPort, QHostAddress("127.0.0.1"));
        // A call outside the vocabulary from A behind it moves nothing and shows that B's
        // datagram has been handled.
        a.send("FUNC:marker()", m_ports.unitPort);
        QTRY_VERIFY_WITH_TIMEOUT(!calls.isEmpty() && calls.last().at(0).toString() == "marker()", 3000);
        m_control->sendCommand("BRIGHT:3"); // replies carry no brightness handling
        QCOMPARE((moves ? b : a).receive(), QByteArray("BRIGHT:3"));
        QVERIFY((moves ? a : b).silent());
    }

    // What the unit's screen sends while a call runs answers the operator: all answers together
    // stay within the bytes the operator has sent, so that a forged address makes no amplifier.
    void answersStayWithinWhatTheOperatorSent_data()
    {
        QTest::addColumn<QByteArrayList>("datagrams");
        QTest::addColumn<bool>("answered");
        const QByteArray click = "FUNC:controlButtons.resetButton.doClick(true)";
        QTest::newRow("a click asking for its longer echo") << QByteArrayList{click} << false;
        QTest::newRow("after a brightness") << QByteArrayList{"BRIGHT:9", click} << true;
    }

    void answersStayWithinWhatTheOperatorSent()
    {
        QFETCH(QByteArrayList, datagrams);
        QFETCH(bool, answered);
        const QString echo = "FUNC:controlButtons.resetButton.doClick(false)";
        UdpPeer panelSender(QHostAddress::LocalHost, m_ports.panelSenderPort);
        UdpPeer app(QHostAddress::LocalHost, m_ports.appPort);
        connect(m_control.get(), &ControlSocketInterface::runQmlFunc, this,
                [&] { m_control->sendCommand(echo); });
        if (!answered)
            QTest::ignoreMessage(QtWarningMsg, QRegularExpression("^Not sent to 127.0.0.1: an answer longer"));
        QSignalSpy calls(m_control.get(), &ControlSocketInterface::runQmlFunc);
        for (const QByteArray &datagram : datagrams)
            app.send(datagram, m_ports.unitPort);
        QVERIFY(calls.wait(3000));
        disconnect(m_control.get(), &ControlSocketInterface::runQmlFunc, this, nullptr);
        if (answered)
            QCOMPARE(app.receive(), echo.toUtf8());
        QVERIFY(app.silent());
        // The unit's own commands go out to the operator whatever it sent.
        m_control->sendCommand(echo);
        QCOMPARE(app.receive(), echo.toUtf8());
    }

    void busyPortIsReported()
    {
        m_control.reset();
        QUdpSocket holder;
        QVERIFY(holder.bind(QHostAddress::AnyIPv4, m_ports.unitPort));
        QTest::ignoreMessage(QtCriticalMsg,
                             QRegularExpression(QStringLiteral("Cannot receive on UDP port %1: .*second copy").arg(m_ports.unitPort)));
        m_control = std::make_unique<ControlSocketInterface>(m_ports, false);
        QTRY_COMPARE_WITH_TIMEOUT(m_control->busyPort(), int(m_ports.unitPort), 3000);
    }
};

QTEST_GUILESS_MAIN(TestControlSocket)
#include "tst_controlsocket.moc"
