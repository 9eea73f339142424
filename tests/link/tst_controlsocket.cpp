#include <QElapsedTimer>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTest>

#include <atomic>
#include <memory>
#include <vector>

#include "CallBacklog.h"
#include "LinkMessages.h"
#include "ControlSocketInterface.h"
#include "ManualClock.h"
#include "ProgramUnderTest.h"
#include "UdpPeer.h"

class TestControlSocket : public QObject
{
    Q_OBJECT

    LinkPorts m_ports;
    // The link's time: it moves only when a test moves it.
    std::unique_ptr<ManualClock> m_clock;
    std::unique_ptr<ControlSocketInterface> m_control;
    const QByteArray m_resyncRequest = "FUNC:resync()";

private slots:
    void init()
    {
        m_ports.appPort = ProgramUnderTest::freeUdpPort();
        m_ports.unitPort = ProgramUnderTest::freeUdpPort();
        m_ports.panelSenderPort = ProgramUnderTest::freeUdpPort();
        // No presence here: broadcasts would leave the machine.
        m_clock = std::make_unique<ManualClock>();
        m_control = std::make_unique<ControlSocketInterface>(m_ports, false, QByteArray(), *m_clock);
        QVERIFY(waitUntilBound(m_ports.unitPort));
    }

    void cleanup()
    {
        m_control.reset();
        m_clock.reset();
    }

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

    // While the screen is busy, the operator's own calls, within its rate, cannot queue without
    // end: the link drops what would wait beyond CallBacklog::limit, with a warning, and once the
    // screen has run the waiting ones the next call goes through.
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
        UdpPeer host(QHostAddress(QStringLiteral("127.0.0.2")));
        // This thread is the screen: it runs nothing until the link has dropped the excess. The
        // host's burst and then its rate fill the backlog.
        int sent = 0;
        QElapsedTimer clock;
        clock.start();
        while (!dropped && clock.elapsed() < 10000) {
            host.send("FUNC:switchToOrbits()", m_ports.unitPort);
            ++sent;
            QThread::msleep(1);
            m_clock->advance(1); // the host's rate fills up
        }
        qInstallMessageHandler(previous);
        QVERIFY(dropped);

        // A slow (emulated) link may still be reading the rest while the screen runs the first,
        // and drop a call sent meanwhile: sent again until the backlog has room.
        const auto lastIsTheNewCall = [&] {
            return !calls.isEmpty() && calls.last().at(0).toString() == QStringLiteral("switchOffOrbits()");
        };
        for (int attempt = 0; attempt < 20 && !lastIsTheNewCall(); ++attempt) {
            m_clock->advance(100); // the flood has spent the host's rate
            host.send("FUNC:switchOffOrbits()", m_ports.unitPort);
            ++sent;
            (void)QTest::qWaitFor(lastIsTheNewCall, 1000);
        }
        QVERIFY(lastIsTheNewCall());
        QVERIFY2(calls.count() > CallBacklog::limit && calls.count() < sent, qPrintable(QString::number(calls.count())));
    }

    // A panel runs no lamp call, whoever sends it; a gantry runs them all.
    void panelRunsNoLampCall_data()
    {
        QTest::addColumn<bool>("panel");
        QTest::newRow("gantry") << false;
        QTest::newRow("panel") << true;
    }

    void panelRunsNoLampCall()
    {
        QFETCH(bool, panel);
        m_control.reset();
        m_control = std::make_unique<ControlSocketInterface>(
            m_ports, false, QByteArray(), *m_clock, nullptr, QString(),
            panel ? LinkMessages::UnitRole::Panel : LinkMessages::UnitRole::Gantry);
        QVERIFY(waitUntilBound(m_ports.unitPort));
        QSignalSpy calls(m_control.get(), SIGNAL(runQmlFunc(QString)));
        const QStringList lampCalls{"controlButtons.standingStartButton.doClick(false)",
                                    "showLamps(true,true,true,true,false)"};
        UdpPeer app(QHostAddress::LocalHost, m_ports.appPort);
        app.send("FUNC:controlButtons.standingStartButton.doClick(false)", m_ports.unitPort);
        app.send("FUNC:showLamps()\ttrue\ttrue\ttrue\ttrue\tfalse", m_ports.unitPort);
        app.send("FUNC:showSimpleText()\t\"FINISH\"", m_ports.unitPort);
        QTRY_VERIFY_WITH_TIMEOUT(!calls.isEmpty() && calls.last().at(0).toString().startsWith("showSimpleText"), 3000);
        QStringList run;
        for (const auto &args : calls)
            run << args.at(0).toString();
        const QStringList expected = (panel ? QStringList() : lampCalls) + QStringList{"showSimpleText(\"FINISH\")"};
        QCOMPARE(run, expected);
    }

    void noReplyBeforeAnyoneSpoke()
    {
        UdpPeer local(QHostAddress::LocalHost, m_ports.appPort);
        m_control->sendCommand("FUNC:controlButtons.resetButton.doClick(false)");
        QVERIFY(local.silent());
    }

    // The operator is the first host whose call the screen can run or whose brightness the panel
    // takes; any other datagram takes nothing, and the replies go to the operator.
    void operatorIsTheFirstHostTaken_data()
    {
        QTest::addColumn<QByteArray>("datagram");
        QTest::addColumn<bool>("takes");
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

    void operatorIsTheFirstHostTaken()
    {
        QFETCH(QByteArray, datagram);
        QFETCH(bool, takes);
        UdpPeer a(QHostAddress("127.0.0.1"), m_ports.appPort);
        UdpPeer b(QHostAddress("127.0.0.2"), m_ports.appPort);
        QVERIFY2(b.bound(), "cannot bind 127.0.0.2");
        QSignalSpy calls(m_control.get(), &ControlSocketInterface::runQmlFunc);
        const auto lastCallIs = [&](const QString &call, int count) {
            return calls.count() == count && calls.last().at(0).toString() == call;
        };

        if (datagram == "BRIGHT:99999")
            QTest::ignoreMessage(QtWarningMsg, QRegularExpression("Refused brightness 99999"));
        b.send(datagram, m_ports.unitPort, QHostAddress("127.0.0.1"));
        // A call outside the vocabulary behind it moves nothing and shows that the datagram has
        // been handled.
        b.send("FUNC:marker()", m_ports.unitPort);
        QTRY_VERIFY_WITH_TIMEOUT(!calls.isEmpty() && calls.last().at(0).toString() == "marker()", 3000);
        const int before = calls.count();
        if (takes)
            QTest::ignoreMessage(QtWarningMsg, QRegularExpression("^Refused remote call from 127.0.0.1, not the operator 127.0.0.2"));
        a.send("FUNC:switchToOrbits()", m_ports.unitPort);
        if (takes) {
            b.send("FUNC:marker()", m_ports.unitPort);
            QTRY_VERIFY_WITH_TIMEOUT(lastCallIs("marker()", before + 1), 3000);
        } else {
            QTRY_VERIFY_WITH_TIMEOUT(lastCallIs("switchToOrbits()", before + 1), 3000);
        }
        // The unit's first words to the operator ask for its strip.
        QCOMPARE((takes ? b : a).receive(), m_resyncRequest);
        m_control->sendCommand("BRIGHT:3"); // replies carry no brightness handling
        QCOMPARE((takes ? b : a).receive(), QByteArray("BRIGHT:3"));
        QVERIFY((takes ? a : b).silent());
    }

    // While the operator is heard, another host moves nothing: its calls do not run, its
    // brightness does not reach the panel, the replies stay with the operator, and a flood of
    // refusals is one warning.
    void anotherHostIsRefused_data()
    {
        QTest::addColumn<QByteArrayList>("datagrams");
        const QByteArray reset = "FUNC:controlButtons.resetButton.doClick(false)";
        const QByteArray start = "FUNC:controlButtons.standingStartButton.doClick(true)";
        QTest::newRow("start") << QByteArrayList{reset, start, reset, start, reset, start, reset, start, reset, start};
        QTest::newRow("text") << QByteArrayList{"FUNC:showSimpleText()\t\"" + QByteArray(1000, 'x') + "\""};
        QTest::newRow("brightness") << QByteArrayList{"BRIGHT:5", "BRIGHT:16", "BRIGHT:1"};
        QTest::newRow("everything") << QByteArrayList{"FUNC:switchToOrbits()", "BRIGHT:2", "FUNC:hideAllAnimations()"};
    }

    void anotherHostIsRefused()
    {
        QFETCH(QByteArrayList, datagrams);
        static std::atomic<int> refusals;
        static QtMessageHandler previous;
        refusals = 0;
        UdpPeer panelSender(QHostAddress::LocalHost, m_ports.panelSenderPort);
        UdpPeer a(QHostAddress("127.0.0.1"), m_ports.appPort);
        UdpPeer b(QHostAddress("127.0.0.2"), m_ports.appPort);
        QVERIFY2(b.bound(), "cannot bind 127.0.0.2");
        QSignalSpy calls(m_control.get(), &ControlSocketInterface::runQmlFunc);
        a.send("BRIGHT:7", m_ports.unitPort);
        QCOMPARE(panelSender.receive(), QByteArray("SCOREBOARD:BRIGHT:7"));

        previous = qInstallMessageHandler([](QtMsgType type, const QMessageLogContext &context, const QString &text) {
            if (text.contains(QLatin1String("not the operator 127.0.0.1")))
                ++refusals;
            else
                previous(type, context, text);
        });
        for (const QByteArray &datagram : datagrams)
            b.send(datagram, m_ports.unitPort);
        a.send("FUNC:switchOffOrbits()", m_ports.unitPort);
        QVERIFY(calls.wait(3000));
        qInstallMessageHandler(previous);
        QCOMPARE(calls.count(), 1);
        QCOMPARE(calls.first().at(0).toString(), QString("switchOffOrbits()"));
        QVERIFY2(refusals >= 1 && refusals <= 2, qPrintable(QString::number(refusals)));
        QVERIFY(panelSender.silent());
        m_control->sendCommand("FUNC:controlButtons.resetButton.doClick(false)");
        QCOMPARE(a.receive(), m_resyncRequest);
        QCOMPARE(a.receive(), QByteArray("FUNC:controlButtons.resetButton.doClick(false)"));
        QVERIFY(b.silent());
    }

    // The operator repeats its brightness with every answer to the presence: the panel sender
    // hears only changes, a few a second at most, and always the last one.
    void panelHearsBrightnessChangesOnly()
    {
        UdpPeer panelSender(QHostAddress::LocalHost, m_ports.panelSenderPort);
        UdpPeer a(QHostAddress("127.0.0.1"), m_ports.appPort);
        for (int i = 0; i < 200; ++i)
            a.send("BRIGHT:5", m_ports.unitPort);
        QCOMPARE(panelSender.receive(), QByteArray("SCOREBOARD:BRIGHT:5"));
        QVERIFY(panelSender.silent());

        for (int value = 6; value <= 16; ++value)
            a.send("BRIGHT:" + QByteArray::number(value), m_ports.unitPort);
        // Within the interval nothing more goes; once it is over, the last one alone.
        QVERIFY(panelSender.silent());
        m_clock->advance(ControlSocket::panelBrightnessIntervalMs - 1);
        QVERIFY(panelSender.silent(100));
        m_clock->advance(1);
        QCOMPARE(panelSender.receive(), QByteArray("SCOREBOARD:BRIGHT:16"));
        QVERIFY(panelSender.silent());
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
        // The unit's own request, shorter than what the operator sent first, is no answer.
        QCOMPARE(app.receive(), m_resyncRequest);
        if (answered)
            QCOMPARE(app.receive(), echo.toUtf8());
        QVERIFY(app.silent());
        // The unit's own commands go out to the operator whatever it sent.
        m_control->sendCommand(echo);
        QCOMPARE(app.receive(), echo.toUtf8());
    }

    // The operator heard first, or again after a silence, may have told the unit things it did
    // not get (it was not running, or the network was down): the unit asks for its strip, once.
    void unitAsksForTheStripWhenItHearsItsOperatorAgain()
    {
        UdpPeer panelSender(QHostAddress::LocalHost, m_ports.panelSenderPort);
        UdpPeer app(QHostAddress::LocalHost, m_ports.appPort);
        app.send("BRIGHT:9", m_ports.unitPort);
        QCOMPARE(app.receive(), m_resyncRequest);
        app.send("BRIGHT:9", m_ports.unitPort);
        app.send("FUNC:switchToOrbits()", m_ports.unitPort);
        QVERIFY(app.silent());
        // A silence the operator's answers to the presence never leave.
        m_clock->advance(ControlSocket::operatorSilenceMs);
        app.send("BRIGHT:10", m_ports.unitPort);
        QVERIFY(app.silent());
        m_clock->advance(ControlSocket::operatorSilenceMs + 1);
        app.send("BRIGHT:11", m_ports.unitPort);
        QCOMPARE(app.receive(), m_resyncRequest);
        QVERIFY(app.silent());
    }

    // The unit's type setting: none or the simple one; anything else is one warning and none.
    void typeFromSetting_data()
    {
        QTest::addColumn<QString>("setting");
        QTest::addColumn<QString>("type");
        QTest::newRow("unset") << "" << "";
        QTest::newRow("simple") << "SIMPLE" << "SIMPLE";
        QTest::newRow("lower case") << "simple" << "";
        QTest::newRow("blank before") << " SIMPLE" << "";
        QTest::newRow("another type") << "FULL" << "";
    }

    void typeFromSetting()
    {
        QFETCH(QString, setting);
        QFETCH(QString, type);
        if (type != setting)
            QTest::ignoreMessage(QtWarningMsg, QRegularExpression("^LUMETRA_UNIT_TYPE=\".*\" is not a unit type"));
        QCOMPARE(ControlSocket::typeFromSetting(setting), type);
    }

    // The unit's role setting: unset a gantry; anything but a role's name is one warning and a
    // gantry.
    void roleFromSetting_data()
    {
        QTest::addColumn<QString>("setting");
        QTest::addColumn<bool>("panel");
        QTest::addColumn<bool>("warned");
        QTest::newRow("unset") << "" << false << false;
        QTest::newRow("gantry") << "gantry" << false << false;
        QTest::newRow("panel") << "panel" << true << false;
        QTest::newRow("upper case") << "PANEL" << false << true;
        QTest::newRow("blank after") << "panel " << false << true;
        QTest::newRow("another role") << "grandstand" << false << true;
    }

    void roleFromSetting()
    {
        QFETCH(QString, setting);
        QFETCH(bool, panel);
        QFETCH(bool, warned);
        if (warned)
            QTest::ignoreMessage(QtWarningMsg, qPrintable(QStringLiteral("LUMETRA_UNIT_ROLE=\"%1\" is no role (gantry or "
                                                                         "panel); this unit is a gantry")
                                                              .arg(setting)));
        QCOMPARE(ControlSocket::roleFromSetting(setting) == LinkMessages::UnitRole::Panel, panel);
    }

    // A simple unit takes the operator's panel frames whole (zero bytes and all): each goes on to
    // the panel sender and to the strip. A frame that is not whole rows of the panel, or comes
    // from another host, is refused with a warning and moves nothing; a unit of no type draws
    // no frames.
    void simpleUnitTakesPanelFrames_data()
    {
        QTest::addColumn<QString>("type");
        QTest::addColumn<QByteArray>("bitmap");
        QTest::addColumn<bool>("fromOperator");
        QTest::addColumn<QString>("refusal"); // empty: taken
        QByteArray picture(LinkMessages::maxFrameBytes, '\0');
        for (int i = 0; i < picture.size(); i += 7)
            picture[i] = char(0x5a);
        const QString notWhole = QStringLiteral("^Refused a panel frame of %1 bytes from 127.0.0.1");
        QTest::newRow("whole picture") << "SIMPLE" << picture << true << "";
        QTest::newRow("one row") << "SIMPLE" << picture.left(LinkMessages::frameRowBytes) << true << "";
        QTest::newRow("header alone") << "SIMPLE" << QByteArray() << true << notWhole.arg(0);
        QTest::newRow("part of a row") << "SIMPLE" << picture.left(30) << true << notWhole.arg(30);
        QTest::newRow("a row too many") << "SIMPLE" << picture + picture.left(20) << true << notWhole.arg(820);
        QTest::newRow("another host") << "SIMPLE" << picture << false
                                      << "^Refused panel frame from 127.0.0.2, not the operator 127.0.0.1";
        QTest::newRow("unit of no type") << "" << picture << true << "";
    }

    void simpleUnitTakesPanelFrames()
    {
        QFETCH(QString, type);
        QFETCH(QByteArray, bitmap);
        QFETCH(bool, fromOperator);
        QFETCH(QString, refusal);
        m_control.reset();
        m_control = std::make_unique<ControlSocketInterface>(m_ports, false, QByteArray(), *m_clock, nullptr, type);
        QVERIFY(waitUntilBound(m_ports.unitPort));
        QCOMPARE(m_control->simple(), !type.isEmpty());
        UdpPeer panelSender(QHostAddress::LocalHost, m_ports.panelSenderPort);
        UdpPeer a(QHostAddress("127.0.0.1"), m_ports.appPort);
        UdpPeer b(QHostAddress("127.0.0.2"), m_ports.appPort);
        QVERIFY2(b.bound(), "cannot bind 127.0.0.2");
        QSignalSpy calls(m_control.get(), &ControlSocketInterface::runQmlFunc);
        QSignalSpy frames(m_control.get(), &ControlSocketInterface::panelFrame);
        a.send("FUNC:switchToOrbits()", m_ports.unitPort);
        QVERIFY(calls.wait(3000));
        QCOMPARE(a.receive(), m_resyncRequest);

        const QByteArray frame = LinkMessages::frameHeader + bitmap;
        if (!refusal.isEmpty())
            QTest::ignoreMessage(QtWarningMsg, QRegularExpression(refusal));
        (fromOperator ? a : b).send(frame, m_ports.unitPort);
        if (type.isEmpty()) {
            a.send("FUNC:switchOffOrbits()", m_ports.unitPort);
            QTRY_COMPARE_WITH_TIMEOUT(calls.count(), 2, 3000);
            QVERIFY(panelSender.silent());
            QVERIFY(frames.isEmpty());
            return;
        }
        if (refusal.isEmpty()) {
            QVERIFY(frames.wait(3000));
            QCOMPARE(frames.first().at(0).toByteArray(), bitmap);
            QCOMPARE(panelSender.receive(), frame);
            return;
        }
        // Behind the refused one, a frame that is taken: the first to arrive anywhere.
        const QByteArray next(LinkMessages::frameRowBytes, char(0xff));
        a.send(LinkMessages::frameHeader + next, m_ports.unitPort);
        QVERIFY(frames.wait(3000));
        QCOMPARE(frames.count(), 1);
        QCOMPARE(frames.first().at(0).toByteArray(), next);
        QCOMPARE(panelSender.receive(), LinkMessages::frameHeader + next);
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
