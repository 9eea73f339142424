#include <QJsonDocument>
#include <QRegularExpression>
#include <QSettings>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

#include <sys/stat.h>
#include <unistd.h>

#include "AppSocketInterface.h"
#include "ControlSocket.h"
#include "LinkAuthenticator.h"
#include "LinkKey.h"
#include "ProgramUnderTest.h"
#include "UdpPeer.h"

namespace {
const QByteArray key = QByteArray::fromHex("8d1f0c5e2b7a9c3d4e6f708192a3b4c5d6e7f8091a2b3c4d5e6f708192a3b4c5");
const QByteArray otherKey = QByteArray::fromHex("0d1f0c5e2b7a9c3d4e6f708192a3b4c5d6e7f8091a2b3c4d5e6f708192a3b4c5");
const QByteArray presence = "LUMETRACONTROLLER:ONLINE";
const QByteArray start = "FUNC:controlButtons.standingStartButton.doClick(false)";
const QByteArray marker = "FUNC:marker()";
// Where both fake ends send from, and so what their seals bind.
const QHostAddress home("127.0.0.1");

bool hasCall(const QSignalSpy &calls, const QString &call)
{
    for (const auto &arguments : calls) {
        if (arguments.at(0).toString() == call)
            return true;
    }
    return false;
}
} // namespace

// Both ends with the same link key, each played in turn by the test with the key's seal, against
// a host on the same loopback that does not know the key: what runs, and what does not.
class TestLinkKey : public QObject
{
    Q_OBJECT

    LinkPorts m_ports;
    // The unit's calls, as its screen would run them, on this thread.
    QStringList m_unitCalls;

    std::unique_ptr<ControlSocket> startUnit()
    {
        auto unit = std::make_unique<ControlSocket>(m_ports, false, key);
        connect(unit.get(), &LinkEnd::runQmlFunc, this, [this](const QString &call) { m_unitCalls << call; });
        return unit;
    }

    void addAttacks()
    {
        QTest::addColumn<QString>("attack");
        QTest::addColumn<bool>("runs");
        QTest::newRow("right key") << "right key" << true;
        QTest::newRow("wrong key") << "wrong key" << false;
        QTest::newRow("no key") << "no key" << false;
        QTest::newRow("replayed datagram") << "replayed" << false;
        QTest::newRow("replay after a restart") << "restart" << false;
        QTest::newRow("forged source") << "forged source" << false;
    }

    // The fake unit's side of the handshake: its presence is answered with a challenge that names
    // the operator's session, and the presence addressed to it makes the unit the peer.
    quint64 connectUnit(AppSocketInterface &app, LinkAuthenticator &unit, UdpPeer &socket)
    {
        QSignalSpy states(&app, &AppSocketInterface::lumetraStateChanged);
        socket.send(unit.seal(presence, 0, home), m_ports.appPort);
        const auto challenge = unit.open(socket.receive(), home);
        if (challenge.verdict != LinkAuthenticator::Verdict::Fresh || !challenge.payload.isEmpty())
            return 0;
        socket.send(unit.seal(presence, challenge.from, home), m_ports.appPort);
        if (!states.wait(3000) || app.lumetraState().value("connected") != true)
            return 0;
        // The answer to the presence: the brightness, sealed for this unit.
        const auto answer = unit.open(socket.receive(), home);
        if (answer.verdict != LinkAuthenticator::Verdict::Fresh || answer.payload != "BRIGHT:16")
            return 0;
        return challenge.from;
    }

private slots:
    void init()
    {
        m_ports.appPort = ProgramUnderTest::freeUdpPort();
        m_ports.unitPort = ProgramUnderTest::freeUdpPort();
        m_ports.panelSenderPort = ProgramUnderTest::freeUdpPort();
    }

    void operatorTakesOnlyTheUnitsSealedDatagrams_data() { addAttacks(); }

    void operatorTakesOnlyTheUnitsSealedDatagrams()
    {
        QFETCH(QString, attack);
        QFETCH(bool, runs);
        auto app = std::make_unique<AppSocketInterface>(m_ports, key);
        QVERIFY(app->keyed());
        QVERIFY(waitUntilBound(m_ports.appPort));
        LinkAuthenticator unit(key);
        UdpPeer unitSocket(QHostAddress("127.0.0.1"), m_ports.unitPort);
        UdpPeer attacker(QHostAddress("127.0.0.2"));
        QVERIFY2(attacker.bound(), "cannot bind 127.0.0.2");
        quint64 operatorSession = connectUnit(*app, unit, unitSocket);
        QVERIFY(operatorSession != 0);

        QByteArray datagram;
        UdpPeer *from = &unitSocket; // forged sources send from the unit's own address
        if (attack == "right key") {
            datagram = unit.seal(start, operatorSession, home);
        } else if (attack == "wrong key") {
            datagram = LinkAuthenticator(otherKey).seal(start, operatorSession, home);
        } else if (attack == "no key") {
            datagram = start;
        } else if (attack == "replayed" || attack == "restart") {
            datagram = unit.seal(start, operatorSession, home);
            QSignalSpy calls(app.get(), &AppSocketInterface::runQmlFunc);
            unitSocket.send(datagram, m_ports.appPort);
            QVERIFY(calls.wait(3000));
            if (attack == "restart") {
                app.reset();
                app = std::make_unique<AppSocketInterface>(m_ports, key);
                QVERIFY(waitUntilBound(m_ports.appPort));
                operatorSession = connectUnit(*app, unit, unitSocket);
                QVERIFY(operatorSession != 0);
            }
        } else if (attack == "forged source") {
            // A datagram of the unit's held back while a later one went through, then sent from
            // another host.
            datagram = unit.seal(start, operatorSession, home);
            from = &attacker;
            unitSocket.send(unit.seal(marker, operatorSession, home), m_ports.appPort);
        }
        const QString typeBefore = app->lumetraState().value("type").toString();
        QSignalSpy calls(app.get(), &AppSocketInterface::runQmlFunc);
        from->send(datagram, m_ports.appPort);
        // Unsealed or wrongly sealed presence from the unit's own address changes nothing either.
        from->send(presence + ":SIMPLE", m_ports.appPort);
        from->send(LinkAuthenticator(otherKey).seal(presence + ":SIMPLE", operatorSession, home), m_ports.appPort);
        // The unit's own call behind them shows that they have been handled.
        unitSocket.send(unit.seal(marker, operatorSession, home), m_ports.appPort);
        QTRY_VERIFY_WITH_TIMEOUT(hasCall(calls, "marker()"), 3000);
        QCOMPARE(hasCall(calls, "controlButtons.standingStartButton.doClick(false)"), runs);
        QCOMPARE(app->lumetraState().value("type").toString(), typeBefore);
        QCOMPARE(app->lumetraState().value("ipAddress").toString(), QString("127.0.0.1"));
        // What the operator sends reaches the unit sealed for it.
        app->sendCommand("FUNC:switchToOrbits()");
        const auto sent = unit.open(unitSocket.receive(), home);
        QCOMPARE(sent.verdict, LinkAuthenticator::Verdict::Fresh);
        QCOMPARE(sent.payload, QByteArray("FUNC:switchToOrbits()"));
    }

    void unitTakesOnlyTheOperatorsSealedDatagrams_data() { addAttacks(); }

    void unitTakesOnlyTheOperatorsSealedDatagrams()
    {
        QFETCH(QString, attack);
        QFETCH(bool, runs);
        UdpPeer panelSender(QHostAddress::LocalHost, m_ports.panelSenderPort);
        m_unitCalls.clear();
        auto unit = startUnit();
        QVERIFY(unit->keyed());
        QVERIFY(waitUntilBound(m_ports.unitPort));
        LinkAuthenticator op(key);
        UdpPeer opSocket(QHostAddress("127.0.0.1"), m_ports.appPort);
        UdpPeer attacker(QHostAddress("127.0.0.2"));
        QVERIFY2(attacker.bound(), "cannot bind 127.0.0.2");
        quint64 unitSession = unit->session();

        // The operator's challenge: the unit answers with its presence, sealed for the operator.
        opSocket.send(op.seal(QByteArray(), unitSession, home), m_ports.unitPort);
        const auto answer = op.open(opSocket.receive(), home);
        QCOMPARE(answer.verdict, LinkAuthenticator::Verdict::Fresh);
        QCOMPARE(answer.payload, presence);
        // Then its request for the strip, sealed too.
        const auto request = op.open(opSocket.receive(), home);
        QCOMPARE(request.verdict, LinkAuthenticator::Verdict::Fresh);
        QCOMPARE(request.payload, QByteArray("FUNC:resync()"));
        opSocket.send(op.seal("BRIGHT:7", unitSession, home), m_ports.unitPort);
        QCOMPARE(panelSender.receive(), QByteArray("SCOREBOARD:BRIGHT:7"));

        QByteArrayList datagrams; // a call and a brightness
        UdpPeer *from = &opSocket;
        const auto sealedPair = [&] { return QByteArrayList{op.seal(start, unitSession, home), op.seal("BRIGHT:3", unitSession, home)}; };
        if (attack == "right key") {
            datagrams = sealedPair();
        } else if (attack == "wrong key") {
            LinkAuthenticator other(otherKey);
            datagrams = {other.seal(start, unitSession, home), other.seal("BRIGHT:3", unitSession, home)};
        } else if (attack == "no key") {
            datagrams = {start, "BRIGHT:3"};
        } else if (attack == "replayed" || attack == "restart") {
            datagrams = sealedPair();
            for (const QByteArray &datagram : datagrams)
                opSocket.send(datagram, m_ports.unitPort);
            QTRY_VERIFY_WITH_TIMEOUT(!m_unitCalls.isEmpty(), 3000);
            m_unitCalls.clear();
            QCOMPARE(panelSender.receive(), QByteArray("SCOREBOARD:BRIGHT:3"));
            opSocket.send(op.seal("BRIGHT:7", unitSession, home), m_ports.unitPort);
            QCOMPARE(panelSender.receive(), QByteArray("SCOREBOARD:BRIGHT:7"));
            if (attack == "restart") {
                unit.reset();
                unit = startUnit();
                QVERIFY(waitUntilBound(m_ports.unitPort));
                unitSession = unit->session();
                opSocket.send(op.seal("BRIGHT:7", unitSession, home), m_ports.unitPort);
                QCOMPARE(panelSender.receive(), QByteArray("SCOREBOARD:BRIGHT:7"));
                // The unit started anew asks for the strip.
                QCOMPARE(op.open(opSocket.receive(), home).payload, QByteArray("FUNC:resync()"));
            }
        } else if (attack == "forged source") {
            // The operator's datagrams held back while a later one went through, then sent from
            // another host, with one the attacker sealed itself.
            datagrams = sealedPair();
            datagrams << LinkAuthenticator(otherKey).seal(start, unitSession, home);
            from = &attacker;
            opSocket.send(op.seal(marker, unitSession, home), m_ports.unitPort);
        }
        for (const QByteArray &datagram : datagrams)
            from->send(datagram, m_ports.unitPort);
        opSocket.send(op.seal(marker, unitSession, home), m_ports.unitPort);
        QTRY_VERIFY_WITH_TIMEOUT(m_unitCalls.contains("marker()"), 3000);
        QCOMPARE(m_unitCalls.contains("controlButtons.standingStartButton.doClick(false)"), runs);
        if (runs)
            QCOMPARE(panelSender.receive(), QByteArray("SCOREBOARD:BRIGHT:3"));
        else
            QVERIFY(panelSender.silent());
        // The unit's commands reach the operator sealed for it, and nobody else.
        unit->sendCommand("FUNC:controlButtons.resetButton.doClick(false)");
        const auto sent = op.open(opSocket.receive(), home);
        QCOMPARE(sent.verdict, LinkAuthenticator::Verdict::Fresh);
        QCOMPARE(sent.payload, QByteArray("FUNC:controlButtons.resetButton.doClick(false)"));
    }

    // Where each program finds its key, and the rules for the files that hold one: the
    // service's credential file first, else the settings; a key file that exists but cannot be
    // used closes the link with an error (a random key), never falls back to none.
    void keyIsLoaded_data()
    {
        QTest::addColumn<QString>("credential"); // null: no credential file
        QTest::addColumn<int>("mode");           // the credential file's
        QTest::addColumn<QString>("setting");    // null: not set
        QTest::addColumn<QByteArray>("loaded");  // "refused": 32 random bytes and an error
        QTest::addColumn<QString>("error");      // what the log and the error say
        const QString hexKey = QString::fromLatin1(key.toHex());
        const QString otherHex = QString::fromLatin1(otherKey.toHex());
        const QByteArray refused = "refused";
        QTest::newRow("none") << QString() << 0 << QString() << QByteArray() << QString();
        QTest::newRow("settings") << QString() << 0 << hexKey << key << QString();
        QTest::newRow("credential file") << hexKey + "\n" << 0600 << QString() << key << QString();
        QTest::newRow("credential file, owner may only read") << hexKey << 0400 << QString() << key << QString();
        QTest::newRow("credential file before the settings") << hexKey << 0600 << otherHex << key << QString();
        QTest::newRow("empty setting") << QString() << 0 << "" << QByteArray() << QString();
        QTest::newRow("malformed setting") << QString() << 0 << "secret" << refused << "is not 16 or more bytes in hex";
        QTest::newRow("malformed credential file") << "12345" << 0600 << QString() << refused
                                                   << "is not 16 or more bytes in hex";
        QTest::newRow("empty credential file") << "" << 0600 << hexKey << refused << "is empty";
        QTest::newRow("blank credential file") << " \n" << 0600 << QString() << refused << "is empty";
        QTest::newRow("group may read") << hexKey << 0640 << QString() << refused << "can be read by others (mode 0640)";
        QTest::newRow("everyone may read") << hexKey << 0644 << QString() << refused << "can be read by others (mode 0644)";
        QTest::newRow("everyone may write") << hexKey << 0666 << QString() << refused << "can be read by others (mode 0666)";
        QTest::newRow("group may write") << hexKey << 0620 << QString() << refused << "can be read by others (mode 0620)";
        if (::geteuid() != 0) // root reads any file
            QTest::newRow("unreadable") << hexKey << 0200 << QString() << refused << "Cannot read the link key";
    }

    void keyIsLoaded()
    {
        QFETCH(QString, credential);
        QFETCH(int, mode);
        QFETCH(QString, setting);
        QFETCH(QByteArray, loaded);
        QFETCH(QString, error);
        QTemporaryDir credentials;
        // A credentials folder without the file: the settings decide.
        qputenv("CREDENTIALS_DIRECTORY", QFile::encodeName(credentials.path()));
        const QString path = credentials.filePath("link.key");
        if (!credential.isNull()) {
            QFile file(path);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write(credential.toLatin1());
            file.close();
            QVERIFY(::chmod(QFile::encodeName(path).constData(), mode_t(mode)) == 0);
        }
        QSettings settings;
        if (!setting.isNull())
            settings.setValue("link/key", setting);
        settings.sync();
        if (loaded == "refused")
            QTest::ignoreMessage(QtCriticalMsg, QRegularExpression(QRegularExpression::escape(error)));
        const LinkKey::Loaded result = LinkKey::load();
        qunsetenv("CREDENTIALS_DIRECTORY");
        ::chmod(QFile::encodeName(path).constData(), 0600);
        settings.remove("link");
        if (loaded == "refused") {
            QVERIFY2(result.error.contains(error), qPrintable(result.error));
            QCOMPARE(result.key.size(), 32);
            QVERIFY(result.key != ::key && result.key != otherKey);
        } else {
            QCOMPARE(result.error, QString());
            QCOMPARE(result.key, loaded);
        }
    }

    // The operator program's settings file that holds a key is its owner's alone, and stays so
    // when the program writes its settings again.
    void settingsWithAKeyAreTheOwnersAlone()
    {
        QSettings settings;
        settings.setValue("link/key", QString::fromLatin1(key.toHex()));
        settings.sync();
        QFile stored(settings.fileName());
        QVERIFY(stored.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::ReadOther));
        QCOMPARE(LinkKey::load().key, key);
        const auto others = QFile::ReadGroup | QFile::WriteGroup | QFile::ReadOther | QFile::WriteOther;
        QCOMPARE(int(stored.permissions() & others), 0);
        settings.setValue("Panel/brightness", 7);
        settings.sync();
        QCOMPARE(int(QFile(settings.fileName()).permissions() & others), 0);
        settings.remove("link");
        settings.remove("Panel");
    }

    // With a key the program sees a unit that has started anew at the same address, and shows it
    // what the strip shows.
    void restartedUnitJoinsAgain()
    {
        AppSocketInterface app(m_ports, key);
        QVERIFY(waitUntilBound(m_ports.appPort));
        UdpPeer unitSocket(QHostAddress("127.0.0.1"), m_ports.unitPort);
        QSignalSpy joined(&app, &AppSocketInterface::peerJoined);
        LinkAuthenticator first(key);
        QVERIFY(connectUnit(app, first, unitSocket) != 0);
        QTRY_COMPARE_WITH_TIMEOUT(joined.count(), 1, 3000);
        LinkAuthenticator restarted(key);
        QVERIFY(connectUnit(app, restarted, unitSocket) != 0);
        QTRY_COMPARE_WITH_TIMEOUT(joined.count(), 2, 3000);
    }

    // A host without the key that passes on the unit's sealed presence from its own address is
    // no unit: it gets no challenge, and nothing changes; nor does a challenge it passes on from
    // the operator make the unit answer it.
    void relayGetsNoChallenge()
    {
        AppSocketInterface app(m_ports, key);
        QVERIFY(waitUntilBound(m_ports.appPort));
        UdpPeer relay(QHostAddress("127.0.0.2"), m_ports.unitPort);
        QVERIFY2(relay.bound(), "cannot bind 127.0.0.2");
        UdpPeer unitSocket(QHostAddress("127.0.0.1"), m_ports.unitPort);
        LinkAuthenticator unit(key);
        for (int i = 0; i < 10; ++i)
            relay.send(unit.seal(presence, 0, home), m_ports.appPort);
        QVERIFY(relay.silent());
        // Its seal does not open for its address: as far as the operator can tell, a wrong key.
        QVERIFY(app.lumetraState().value("connected") != true);
        QCOMPARE(app.lumetraState().value("keyState").toString(), QString("mismatch"));
        // The real unit, from its own address, still gets its challenge.
        QVERIFY(connectUnit(app, unit, unitSocket) != 0);
        QCOMPARE(app.lumetraState().value("ipAddress").toString(), QString("127.0.0.1"));
    }

    void relayedChallengeIsNoOperator()
    {
        m_unitCalls.clear();
        auto unit = startUnit();
        QVERIFY(waitUntilBound(m_ports.unitPort));
        UdpPeer relay(QHostAddress("127.0.0.2"), m_ports.appPort);
        QVERIFY2(relay.bound(), "cannot bind 127.0.0.2");
        LinkAuthenticator op(key);
        // The operator's challenge, sealed from its address, comes from the relay's.
        relay.send(op.seal(QByteArray(), unit->session(), home), m_ports.unitPort);
        relay.send(op.seal(start, unit->session(), home), m_ports.unitPort);
        QVERIFY(relay.silent());
        // The real operator is taken at once.
        UdpPeer opSocket(QHostAddress("127.0.0.1"), m_ports.appPort);
        opSocket.send(op.seal(QByteArray(), unit->session(), home), m_ports.unitPort);
        const auto answer = op.open(opSocket.receive(), home);
        QCOMPARE(answer.verdict, LinkAuthenticator::Verdict::Fresh);
        QVERIFY(!m_unitCalls.contains("controlButtons.standingStartButton.doClick(false)"));
    }

    // A keyed end and one without a key do not talk: neither takes the other's datagrams, and
    // the operator's peer state says why, once, as long as the unit keeps sending; a keyless
    // operator never shows a keyed unit as connected.
    void keyStateIsSaid_data()
    {
        QTest::addColumn<QByteArray>("appKey");
        QTest::addColumn<QByteArray>("unitKey"); // empty: the unit sends without a seal
        QTest::addColumn<QString>("keyState");
        QTest::newRow("keys differ") << key << otherKey << "mismatch";
        QTest::newRow("keyed unit, keyless operator") << QByteArray() << key << "peerKeyed";
        QTest::newRow("keyless unit, keyed operator") << key << QByteArray() << "peerKeyless";
    }

    void keyStateIsSaid()
    {
        QFETCH(QByteArray, appKey);
        QFETCH(QByteArray, unitKey);
        QFETCH(QString, keyState);
        AppSocketInterface app(m_ports, appKey);
        QVERIFY(waitUntilBound(m_ports.appPort));
        UdpPeer unit(QHostAddress("127.0.0.1"), m_ports.unitPort);
        LinkAuthenticator unitSeal(unitKey);
        QSignalSpy states(&app, &AppSocketInterface::lumetraStateChanged);
        static int warnings;
        static QtMessageHandler previous;
        warnings = 0;
        previous = qInstallMessageHandler([](QtMsgType type, const QMessageLogContext &context, const QString &text) {
            // The dropped datagrams' own lines are limited apart.
            if (text.startsWith("Dropped"))
                return;
            if (type == QtWarningMsg)
                ++warnings;
            previous(type, context, text);
        });
        for (int i = 0; i < 5; ++i) {
            unit.send(unitSeal.seal(presence + ":SIMPLE", 0, home), m_ports.appPort);
            unit.send(unitSeal.seal(start, 0, home), m_ports.appPort);
        }
        const bool said = QTest::qWaitFor([&] { return app.lumetraState().value("keyState").toString() == keyState; }, 3000);
        QVERIFY(unit.silent());
        qInstallMessageHandler(previous);
        QVERIFY2(said, qPrintable(QJsonDocument(app.lumetraState()).toJson()));
        QCOMPARE(app.lumetraState().value("connected").toBool(), false);
        QCOMPARE(states.count(), 1);
        QCOMPARE(warnings, 1);
    }

    // A key that could not be used is said as such, whatever the unit sends.
    void refusedKeyIsSaid()
    {
        AppSocketInterface app(m_ports, key);
        app.keyRefused();
        QTRY_COMPARE_WITH_TIMEOUT(app.lumetraState().value("keyState").toString(), QString("malformed"), 3000);
    }
};

QTEST_GUILESS_MAIN(TestLinkKey)
#include "tst_linkkey.moc"
