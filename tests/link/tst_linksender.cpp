#include <QHostAddress>
#include <QRegularExpression>
#include <QTest>
#include <QUdpSocket>

#include <sys/socket.h>
#include <unistd.h>

#include "AppSocketInterface.h"
#include "LinkAuthenticator.h"
#include "LinkSender.h"
#include "ProgramUnderTest.h"

namespace {

QStringList logged;

void collect(QtMsgType, const QMessageLogContext &, const QString &text)
{
    logged << text;
}

} // namespace

// The send path says what it did: nothing goes out, or is logged as sent, without a peer, and a
// send the kernel refuses is warned about instead of passing for sent.
class TestLinkSender : public QObject
{
    Q_OBJECT

private slots:
    void nothingWithoutAPeer()
    {
        QUdpSocket socket;
        QVERIFY(socket.bind(QHostAddress(QHostAddress::LocalHost), 0));
        LinkAuthenticator keyless;
        LinkSender sender(ProgramUnderTest::freeUdpPort(), &keyless);
        sender.setSocket(int(socket.socketDescriptor()));
        QVERIFY(!sender.send("FUNC:switchToOrbits()"));
        sender.heard(QHostAddress(QHostAddress::LocalHost), 10, 0);
        QVERIFY(sender.send("FUNC:switchToOrbits()"));
    }

    void refusedSendIsWarnedOnce()
    {
        // The broadcast address on a socket not allowed to broadcast (Qt's sockets are): the
        // kernel refuses it.
        const int descriptor = ::socket(AF_INET, SOCK_DGRAM, 0);
        QVERIFY(descriptor >= 0);
        LinkAuthenticator keyless;
        LinkSender sender(ProgramUnderTest::freeUdpPort(), &keyless);
        sender.setSocket(descriptor);
        sender.heard(QHostAddress(QHostAddress::Broadcast), 10, 0);
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("^Not sent to 255.255.255.255: "));
        QVERIFY(!sender.send("FUNC:switchToOrbits()"));
        QVERIFY(!sender.send("FUNC:switchToOrbits()")); // within the second: not warned again
        ::close(descriptor);
    }

    void appLinkLogsOnlyWhatWentOut()
    {
        LinkPorts ports;
        ports.appPort = ProgramUnderTest::freeUdpPort();
        ports.unitPort = ProgramUnderTest::freeUdpPort();
        AppSocketInterface app(ports);
        logged.clear();
        const QtMessageHandler previous = qInstallMessageHandler(collect);
        app.sendCommand(QStringLiteral("FUNC:switchToOrbits()"));
        qInstallMessageHandler(previous);
        QVERIFY2(logged.filter(QStringLiteral("out command")).isEmpty(), qPrintable(logged.join('\n')));
    }
};

QTEST_GUILESS_MAIN(TestLinkSender)
#include "tst_linksender.moc"
