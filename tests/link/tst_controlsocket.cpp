#include <QSignalSpy>
#include <QTest>

#include <memory>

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
        QTest::newRow("negative") << QByteArray("BRIGHT:-2") << QByteArray("SCOREBOARD:BRIGHT:-2");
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

    void noReplyBeforeAnyoneSpoke()
    {
        UdpPeer local(QHostAddress::LocalHost, m_ports.appPort);
        m_control->sendCommand("FUNC:controlButtons.resetButton.doClick(false)");
        QVERIFY(local.silent());
    }

    void repliesFollowTheLastSender()
    {
        UdpPeer a(QHostAddress("127.0.0.1"), m_ports.appPort);
        UdpPeer b(QHostAddress("127.0.0.2"), m_ports.appPort);
        QVERIFY2(b.bound(), "cannot bind 127.0.0.2");
        QSignalSpy calls(m_control.get(), &ControlSocketInterface::runQmlFunc);

        a.send("FUNC:switchToOrbits()", m_ports.unitPort);
        QVERIFY(calls.wait(3000));
        m_control->sendCommand("FUNC:controlButtons.resetButton.doClick(false)");
        QCOMPARE(a.receive(), QByteArray("FUNC:controlButtons.resetButton.doClick(false)"));

        // B's datagram is ignored, but B is now the one to answer.
        b.send("nonsense", m_ports.unitPort, QHostAddress("127.0.0.1"));
        QTest::qWait(200);
        m_control->sendCommand("BRIGHT:3"); // replies carry no brightness handling
        QCOMPARE(b.receive(), QByteArray("BRIGHT:3"));
        QVERIFY(a.silent());
    }
};

QTEST_GUILESS_MAIN(TestControlSocket)
#include "tst_controlsocket.moc"
