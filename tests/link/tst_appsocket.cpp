#include <QDateTime>
#include <QElapsedTimer>
#include <QLoggingCategory>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QThread>
#include <QTest>

#include <memory>

#include "AppSocketInterface.h"
#include "GantryReport.h"
#include "ManualClock.h"
#include "ProgramUnderTest.h"
#include "UdpPeer.h"

namespace {
const QByteArray presenceText = "LUMETRACONTROLLER:ONLINE";
}

class TestAppSocket : public QObject
{
    Q_OBJECT

    LinkPorts m_ports;
    // The link's time: it moves only when a test moves it.
    std::unique_ptr<ManualClock> m_clock;
    std::unique_ptr<AppSocketInterface> m_app;

    std::unique_ptr<AppSocketInterface> makeApp()
    {
        return std::make_unique<AppSocketInterface>(m_ports, QByteArray(), *m_clock);
    }

    // Moves the link's time on in steps until `done`, letting the threads work in between.
    template<typename Done>
    bool advanceUntil(Done &&done, qint64 stepMs, int steps = 200)
    {
        for (int i = 0; i < steps && !done(); ++i) {
            m_clock->advance(stepMs);
            (void)QTest::qWaitFor(done, 5);
        }
        return done();
    }

    // A unit on a loopback address, listening where the app side sends.
    std::unique_ptr<UdpPeer> unit(const char *address = "127.0.0.1")
    {
        return std::make_unique<UdpPeer>(QHostAddress(QString(address)), m_ports.unitPort);
    }

    bool announce(UdpPeer &from, const QByteArray &text = presenceText)
    {
        QSignalSpy spy(m_app.get(), &AppSocketInterface::lumetraStateChanged);
        from.send(text, m_ports.appPort);
        return spy.wait(3000);
    }

private slots:
    void init()
    {
        m_ports.appPort = ProgramUnderTest::freeUdpPort();
        m_ports.unitPort = ProgramUnderTest::freeUdpPort();
        m_clock = std::make_unique<ManualClock>();
        m_app = makeApp();
        QVERIFY(waitUntilBound(m_ports.appPort));
        QCOMPARE(m_app->busyPort(), 0);
    }

    void cleanup()
    {
        m_app.reset();
        m_clock.reset();
    }

    void emptyBeforeAnyPresence()
    {
        QVERIFY(m_app->lumetraState().isEmpty());
        auto peer = unit();
        m_app->sendCommand("BRIGHT:5"); // nowhere to go yet
        QVERIFY(peer->silent());
    }

    // A line for each datagram and peer state only when asked for: by default a busy link logs
    // nothing of its own.
    void datagramLinesOnlyWhenAsked_data()
    {
        QTest::addColumn<QString>("rules");
        QTest::addColumn<bool>("logged");
        QTest::newRow("default") << QString() << false;
        QTest::newRow("asked for") << QString("lumetra.link.debug=true") << true;
    }

    void datagramLinesOnlyWhenAsked()
    {
        QFETCH(QString, rules);
        QFETCH(bool, logged);
        static QStringList lines;
        static QtMessageHandler previous;
        lines.clear();
        QLoggingCategory::setFilterRules(rules);
        previous = qInstallMessageHandler([](QtMsgType, const QMessageLogContext &context, const QString &text) {
            if (QByteArray(context.category) == "lumetra.link" || text.startsWith("out command"))
                lines << text;
        });
        auto peer = unit();
        const bool announced = announce(*peer);
        const QByteArray answer = peer->receive();
        m_app->sendCommand("FUNC:switchToOrbits()");
        const QByteArray command = peer->receive();
        qInstallMessageHandler(previous);
        QLoggingCategory::setFilterRules(QString());
        QVERIFY(announced);
        QCOMPARE(answer, QByteArray("BRIGHT:16"));
        QCOMPARE(command, QByteArray("FUNC:switchToOrbits()"));
        if (!logged) {
            QVERIFY2(lines.isEmpty(), qPrintable(lines.join('\n')));
            return;
        }
        // The answer's line is written on the link thread once it has gone out: it may come late.
        QVERIFY2(lines.filter("\"connected\":true").size() == 1, qPrintable(lines.join('\n')));
        QVERIFY2(lines.contains("out command: \"FUNC:switchToOrbits()\""), qPrintable(lines.join('\n')));
    }

    void presence_data()
    {
        QTest::addColumn<QByteArray>("datagram");
        QTest::addColumn<bool>("accepted");
        QTest::addColumn<QString>("type");
        QTest::addColumn<QString>("role");
        const QByteArray panelMark("\0role=panel", 11);
        QTest::newRow("alone") << presenceText << true << "" << "gantry";
        QTest::newRow("separator and SIMPLE") << presenceText + ":SIMPLE" << true << "SIMPLE" << "gantry";
        QTest::newRow("any separator") << presenceText + "|SIMPLE" << true << "SIMPLE" << "gantry";
        QTest::newRow("separator only") << presenceText + ":" << true << "" << "gantry";
        QTest::newRow("a panel") << presenceText + panelMark << true << "" << "panel";
        QTest::newRow("a simple panel") << presenceText + ":SIMPLE" + panelMark << true << "SIMPLE" << "panel";
        QTest::newRow("another mark") << presenceText + QByteArray("\0push-button", 12) << true << "" << "gantry";
        QTest::newRow("lower case") << presenceText.toLower() << false << "" << "";
        QTest::newRow("cut short") << presenceText.left(20) << false << "" << "";
        QTest::newRow("other text") << QByteArray("HELLO") << false << "" << "";
    }

    void presence()
    {
        QFETCH(QByteArray, datagram);
        QFETCH(bool, accepted);
        QFETCH(QString, type);
        auto peer = unit();
        if (!accepted) {
            // The link reads its datagrams in order: once a proper presence from another address
            // sent after it has made that address the peer, the refused one has been read and
            // answered with nothing.
            auto marker = unit("127.0.0.2");
            peer->send(datagram, m_ports.appPort);
            QVERIFY(announce(*marker));
            QCOMPARE(m_app->lumetraState().value("ipAddress").toString(), QString("127.0.0.2"));
            QCOMPARE(marker->receive(), QByteArray("BRIGHT:16"));
            QVERIFY(peer->seen().isEmpty() && peer->silent(0));
            return;
        }
        QVERIFY(announce(*peer, datagram));
        const QJsonObject state = m_app->lumetraState();
        QCOMPARE(state.value("connected").toBool(), true);
        QCOMPARE(state.value("ipAddress").toString(), QString("127.0.0.1"));
        QVERIFY(state.value("type").isString());
        QCOMPARE(state.value("type").toString(), type);
        QTEST(state.value("role").toString(), "role");
        // When it was heard, for the status line once the unit is gone.
        const double heardAgoMs = double(QDateTime::currentMSecsSinceEpoch()) - state.value("heardAt").toDouble();
        QVERIFY2(heardAgoMs >= 0 && heardAgoMs < 10000, qPrintable(QString::number(heardAgoMs)));
        QCOMPARE(peer->receive(), QByteArray("BRIGHT:16"));
    }

    void brightnessIsRememberedForTheNextPresence()
    {
        auto peer = unit();
        m_app->sendCommand("BRIGHT:7"); // before any peer: remembered all the same
        QVERIFY(announce(*peer));
        QCOMPARE(peer->receive(), QByteArray("BRIGHT:7"));

        m_app->sendCommand("BRIGHT:x");
        QCOMPARE(peer->receive(), QByteArray("BRIGHT:x")); // sent unchanged
        m_app->sendCommand("BRIGHT:12");
        QCOMPARE(peer->receive(), QByteArray("BRIGHT:12"));
        QVERIFY(announce(*peer));
        QCOMPARE(peer->receive(), QByteArray("BRIGHT:12"));
    }

    // The peer stays while it announces; a second announcer is only shown, and hears nothing.
    void peerStaysWhileItAnnounces()
    {
        auto a = unit("127.0.0.1");
        auto b = unit("127.0.0.2");
        QVERIFY2(b->bound(), "cannot bind 127.0.0.2");
        QVERIFY(announce(*a, presenceText + ":SIMPLE"));
        QCOMPARE(a->receive(), QByteArray("BRIGHT:16"));
        QCOMPARE(m_app->lumetraState().value("otherAddress").toString(), QString());
        QVERIFY(announce(*b));
        QVERIFY(b->silent());
        QJsonObject state = m_app->lumetraState();
        QCOMPARE(state.value("ipAddress").toString(), QString("127.0.0.1"));
        QCOMPARE(state.value("type").toString(), QString("SIMPLE"));
        QCOMPARE(state.value("otherAddress").toString(), QString("127.0.0.2"));

        // Both keep announcing: nothing changes, and everything still goes to the peer.
        QVERIFY(announce(*a, presenceText + ":SIMPLE"));
        QCOMPARE(a->receive(), QByteArray("BRIGHT:16"));
        b->send(presenceText, m_ports.appPort);
        m_app->sendCommand("FUNC:switchToOrbits()");
        QCOMPARE(a->receive(), QByteArray("FUNC:switchToOrbits()"));
        QVERIFY(b->silent());
        state = m_app->lumetraState();
        QCOMPARE(state.value("ipAddress").toString(), QString("127.0.0.1"));
        QCOMPARE(state.value("otherAddress").toString(), QString("127.0.0.2"));
    }

    // Two other hosts that take turns announcing do not queue a state for the screen each time:
    // the other address is published at most once a second, and the latest one stands.
    void rivalsTakingTurnsArePublishedOnceASecond()
    {
        auto a = unit("127.0.0.1");
        auto b = unit("127.0.0.2");
        auto c = unit("127.0.0.3");
        QVERIFY(announce(*a));
        QSignalSpy states(m_app.get(), &AppSocketInterface::lumetraStateChanged);
        int seconds = 0;
        for (int i = 0; i < 200; ++i) {
            b->send(presenceText, m_ports.appPort);
            c->send(presenceText, m_ports.appPort);
        }
        // A slow (emulated) link may have lost the burst's end from its full receive buffer:
        // the last one announces again, as a unit does, until it shows.
        const auto lastShown = [&] {
            return m_app->lumetraState().value("otherAddress").toString() == QString("127.0.0.3");
        };
        for (int attempt = 0; attempt < 10 && !lastShown(); ++attempt) {
            c->send(presenceText, m_ports.appPort);
            (void)QTest::qWaitFor(lastShown, 200);
            if (!lastShown()) {
                m_clock->advance(1000);
                ++seconds;
                (void)QTest::qWaitFor(lastShown, 2000);
            }
        }
        QVERIFY(lastShown());
        QVERIFY2(states.count() <= 3 + seconds, qPrintable(QString::number(states.count())));
        QCOMPARE(m_app->lumetraState().value("ipAddress").toString(), QString("127.0.0.1"));
    }

    void callsRunOnlyFromThePeer()
    {
        auto a = unit("127.0.0.1");
        auto b = unit("127.0.0.2");
        QVERIFY(announce(*a));
        a->receive();
        QSignalSpy calls(m_app.get(), &AppSocketInterface::runQmlFunc);
        b->send("FUNC:switchOffOrbits()", m_ports.appPort, QHostAddress::LocalHost);
        a->send("FUNC:switchToOrbits()", m_ports.appPort, QHostAddress::LocalHost);
        QVERIFY(calls.wait(3000));
        QTest::qWait(200);
        QCOMPARE(calls.size(), 1);
        QCOMPARE(calls.at(0).at(0).toString(), QString("switchToOrbits()"));
        QCOMPARE(m_app->lumetraState().value("ipAddress").toString(), QString("127.0.0.1"));
        m_app->sendCommand("x");
        QCOMPARE(a->receive(), QByteArray("x"));
    }

    // A button's echo the unit's own push-button caused comes marked after a zero byte; the call
    // is the same, and anything else after a zero byte is no mark.
    void unitPushButtonMark_data()
    {
        QTest::addColumn<QByteArray>("datagram");
        QTest::addColumn<bool>("pushButton");
        const QByteArray call = "FUNC:controlButtons.standingStartButton.doClick(false)";
        QTest::newRow("plain echo") << call << false;
        QTest::newRow("the unit's push-button") << call + QByteArray("\0push-button", 12) << true;
        QTest::newRow("another mark") << call + QByteArray("\0key", 4) << false;
        QTest::newRow("a longer mark") << call + QByteArray("\0push-buttons", 13) << false;
    }

    void unitPushButtonMark()
    {
        QFETCH(QByteArray, datagram);
        QFETCH(bool, pushButton);
        auto peer = unit();
        QVERIFY(announce(*peer));
        QSignalSpy calls(m_app.get(), &AppSocketInterface::runQmlFunc);
        peer->send(datagram, m_ports.appPort, QHostAddress::LocalHost);
        QVERIFY(calls.wait(3000));
        QCOMPARE(calls.at(0).at(0).toString(), QString("controlButtons.standingStartButton.doClick(false)"));
        QCOMPARE(calls.at(0).at(1).toBool(), pushButton);
    }

    // The screen is told when a unit becomes the peer, to send it what the strip shows; a peer
    // announcing itself again is no news.
    // A panel is sent no lamp call, live or in a catch-up; the same unit back as a gantry is.
    void panelIsSentNoLamps()
    {
        auto peer = unit();
        const QByteArray text("FUNC:showSimpleText()\t\"FINISH\"");
        const QStringList lampCalls{"FUNC:controlButtons.standingStartButton.doClick(false)",
                                    "FUNC:showLamps()\ttrue\ttrue\ttrue\ttrue\tfalse"};
        QVERIFY(announce(*peer, presenceText + QByteArray("\0role=panel", 11)));
        QCOMPARE(peer->receive(), QByteArray("BRIGHT:16"));
        for (const QString &call : lampCalls) {
            m_app->sendCommand(call);
            m_app->sendOwed(call);
        }
        m_app->sendCommand(QString::fromUtf8(text));
        QCOMPARE(peer->receive(), text);
        QVERIFY(peer->silent());

        QVERIFY(announce(*peer));
        QCOMPARE(m_app->lumetraState().value("role").toString(), QString("gantry"));
        QCOMPARE(peer->receive(), QByteArray("BRIGHT:16"));
        m_app->sendCommand(lampCalls.first());
        QCOMPARE(peer->receive(), lampCalls.first().toUtf8());
    }

    void peerJoinsOnce()
    {
        auto peer = unit();
        QSignalSpy joined(m_app.get(), &AppSocketInterface::peerJoined);
        QVERIFY(announce(*peer));
        QTRY_COMPARE_WITH_TIMEOUT(joined.count(), 1, 3000);
        QVERIFY(announce(*peer));
        QVERIFY(announce(*peer));
        QCOMPARE(joined.count(), 1);
    }

    // Without a key the presence, and the unit's request for the strip, may be forged from a
    // victim's address: a catch-up then begins at most once a second, and all of them send no
    // more than the allowance, however many requests come.
    void keylessCatchUpIsBounded()
    {
        auto peer = unit();
        QSignalSpy joined(m_app.get(), &AppSocketInterface::peerJoined);
        QSignalSpy calls(m_app.get(), &AppSocketInterface::runQmlFunc);
        QVERIFY(announce(*peer));
        QCOMPARE(peer->receive(), QByteArray("BRIGHT:16"));
        QTRY_COMPARE_WITH_TIMEOUT(joined.count(), 1, 3000);
        const QString lamps = "FUNC:showLamps()\ttrue\ttrue\ttrue\ttrue\tfalse";
        m_app->sendOwed(lamps);
        QCOMPARE(peer->receive(), lamps.toUtf8());
        // Past the allowance nothing goes out.
        m_app->sendOwed("FUNC:showMarqueeText()\t\"" + QString(AppSocket::keylessCatchUpBytes, 'x') + "\"");
        QVERIFY(peer->silent());
        // Requests begin a catch-up once a second at most, and never reach the screen.
        for (int i = 0; i < 40; ++i) // within the sender's burst
            peer->send("FUNC:resync()", m_ports.appPort);
        peer->send("FUNC:switchToOrbits()", m_ports.appPort);
        QTRY_COMPARE_WITH_TIMEOUT(calls.count(), 1, 3000);
        QCOMPARE(calls.first().first().toString(), QString("switchToOrbits()"));
        // No time has passed on the link's clock: not one more catch-up began.
        QCOMPARE(joined.count(), 1);
        m_clock->advance(AppSocket::keylessCatchUpIntervalMs);
        peer->send("FUNC:resync()", m_ports.appPort);
        QVERIFY(joined.wait(3000));
        QCOMPARE(joined.count(), 2);
    }

    // Without a key a catch-up that does not fit what is left of the allowance waits until it
    // fits, and then goes: counted in bytes sent, never more than the allowance in any window.
    void keylessCatchUpWaitsForRoom()
    {
        auto peer = unit();
        QVERIFY(announce(*peer));
        QCOMPARE(peer->receive(), QByteArray("BRIGHT:16"));
        // The longest text a unit is shown: 1,000 Cyrillic letters.
        const QString text = "FUNC:showMarqueeText()\t\"" + QString(1000, QChar(0x0416)) + "\"";
        const int bytes = text.toUtf8().size();
        QVERIFY(3 * bytes > SendBudget::keylessCatchUpBytes);
        m_app->sendOwed(text);
        QCOMPARE(peer->receive(), text.toUtf8());
        m_clock->advance(2000);
        m_app->sendOwed(text + " ");
        QCOMPARE(peer->receive(), (text + " ").toUtf8());
        m_clock->advance(3000);
        m_app->sendOwed(text + "  ");
        QVERIFY(peer->silent());
        // Once the first has left the window it goes, and not a millisecond before.
        QCOMPARE(m_clock->nextDueInMs(), SendBudget::catchUpWindowMs - 5000);
        m_clock->advance(SendBudget::catchUpWindowMs - 5000 - 1);
        QVERIFY(peer->silent(100));
        m_clock->advance(1);
        QCOMPARE(peer->receive(), (text + "  ").toUtf8());
    }

    // The unit's request for the strip begins a catch-up; the calls behind a flood of them keep
    // their room in the screen's backlog.
    void requestBeginsACatchUp()
    {
        auto peer = unit();
        QSignalSpy joined(m_app.get(), &AppSocketInterface::peerJoined);
        QVERIFY(announce(*peer));
        QTRY_COMPARE_WITH_TIMEOUT(joined.count(), 1, 3000);
        m_clock->advance(AppSocket::keylessCatchUpIntervalMs); // no catch-up began since
        peer->send("FUNC:resync()", m_ports.appPort);
        QVERIFY(joined.wait(3000));
        const QString text = "FUNC:showSimpleText()\t\"1\"";
        m_app->sendOwed(text);
        QVERIFY(peer->waitFor([&](const QByteArray &d) { return d == text.toUtf8(); }, 3000) >= 0);
        // More requests than the backlog holds, at the rate a sender may call: none of them is
        // left waiting in it.
        QSignalSpy calls(m_app.get(), &AppSocketInterface::runQmlFunc);
        for (int round = 0; round < 3; ++round) {
            for (int i = 0; i < 30; ++i)
                peer->send("FUNC:resync()", m_ports.appPort);
            // The sender's rate fills up again meanwhile, once the round has been read.
            (void)QTest::qWaitFor([] { return false; }, 50);
            m_clock->advance(250);
        }
        peer->send("FUNC:switchToOrbits()", m_ports.appPort);
        QVERIFY(calls.wait(3000));
        QCOMPARE(calls.first().first().toString(), QString("switchToOrbits()"));
    }

    // While the screen is busy, texts in a row wait as the newest alone, and every other call
    // keeps its place among them: a press behind a text runs after it, a text behind the press
    // after the press.
    void textsWaitingForTheScreenCollapse()
    {
        auto peer = unit();
        QVERIFY(announce(*peer));
        peer->receive();
        QSignalSpy calls(m_app.get(), &AppSocketInterface::runQmlFunc);
        const auto text = [](int i) { return QStringLiteral("showSimpleText(\"%1\")").arg(i); };
        for (int i = 1; i <= 40; ++i)
            peer->send("FUNC:showSimpleText()\t\"" + QByteArray::number(i) + "\"", m_ports.appPort);
        peer->send("FUNC:controlButtons.standingStartButton.doClick(false)", m_ports.appPort);
        peer->send("FUNC:showSimpleText()\t\"41\"", m_ports.appPort);
        // This thread is the screen, busy meanwhile.
        QThread::msleep(300);
        // The next text waits as long as the screen's share: time moves on for it.
        QVERIFY(advanceUntil([&] { return !calls.isEmpty() && calls.last().at(0).toString() == text(41); }, 20));
        QStringList run;
        for (const auto &call : calls)
            run << call.at(0).toString();
        const int press = run.indexOf("controlButtons.standingStartButton.doClick(false)");
        QVERIFY2(press > 0 && run.count("controlButtons.standingStartButton.doClick(false)") == 1, qPrintable(run.join(' ')));
        QCOMPARE(run.at(press - 1), text(40));
        QCOMPARE(run.mid(press + 1), QStringList{text(41)});
        QVERIFY2(run.size() <= 5, qPrintable(run.join(' ')));
    }

    // A flood of calls from another host, or the peer's own flood, leaves room for the peer.
    void floodFromAnotherHostLeavesThePeersCalls()
    {
        auto a = unit("127.0.0.1");
        auto b = unit("127.0.0.2");
        QVERIFY(announce(*a));
        a->receive();
        QSignalSpy calls(m_app.get(), &AppSocketInterface::runQmlFunc);
        // The peer's call first in each round: what the kernel holds for the socket is bounded
        // (about 200 small datagrams), and a loaded machine must not make it drop the peer's call
        // behind a flood the program has not read yet.
        for (int round = 0; round < 20; ++round) {
            a->send("FUNC:switchToOrbits()", m_ports.appPort);
            for (int i = 0; i < 100; ++i)
                b->send("FUNC:controlButtons.rollingStartButton.doClick(false)", m_ports.appPort);
            QTRY_COMPARE_WITH_TIMEOUT(calls.size(), round + 1, 5000);
        }
        for (const auto &call : calls)
            QCOMPARE(call.at(0).toString(), QString("switchToOrbits()"));
    }

    // A flood of the peer's presence is not answered (or logged, or published) each time.
    void presenceFloodIsNotAnsweredEachTime()
    {
        auto peer = unit();
        QVERIFY(announce(*peer));
        QCOMPARE(peer->receive(), QByteArray("BRIGHT:16"));
        for (int i = 0; i < 1000; ++i)
            peer->send(presenceText, m_ports.appPort);
        int replies = 0;
        while (!peer->receive(500).isNull())
            ++replies;
        QVERIFY2(replies >= 1 && replies <= 40, qPrintable(QString::number(replies)));
        QCOMPARE(m_app->lumetraState().value("connected").toBool(), true);
    }

    // What the screen sends while a call from the peer runs answers the peer: all answers
    // together stay within the bytes the peer has sent, so that a forged peer address makes no
    // amplifier. What the operator sends himself is never held back.
    void answersStayWithinWhatThePeerSent_data()
    {
        QTest::addColumn<QByteArray>("call");
        QTest::addColumn<QStringList>("answers");
        QTest::addColumn<QStringList>("sent");
        const QString hide = "FUNC:hideAllAnimations()\tfalse";
        const QString hideKeep = "FUNC:hideAllAnimations()\ttrue";
        const QString echo = "FUNC:controlButtons.resetButton.doClick(false)";
        QTest::newRow("a unit's click")
            << QByteArray("FUNC:controlButtons.resetButton.doClick(false)") << QStringList{hide} << QStringList{hide};
        QTest::newRow("a unit's click ending manual output")
            << QByteArray("FUNC:controlButtons.resetButton.doClick(false)") << QStringList{hideKeep, hide}
            << QStringList{hideKeep, hide};
        QTest::newRow("a click asking for its echo")
            << QByteArray("FUNC:controlButtons.resetButton.doClick(true)") << QStringList{hide, echo}
            << QStringList{hide};
        QTest::newRow("defaults filled in")
            << QByteArray("FUNC:showSimpleText()\t\"x\"") << QStringList{"FUNC:showSimpleText()\t\"x\"\tfalse\t40\ttrue"}
            << QStringList{"FUNC:showSimpleText()\t\"x\"\tfalse\t40\ttrue"}; // the presence's spare bytes
        QTest::newRow("more than the presence's spare bytes")
            << QByteArray("FUNC:showSimpleText()\t\"x\"") << QStringList{QString(60, 'x')} << QStringList{};
    }

    void answersStayWithinWhatThePeerSent()
    {
        QFETCH(QByteArray, call);
        QFETCH(QStringList, answers);
        QFETCH(QStringList, sent);
        auto peer = unit();
        QVERIFY(announce(*peer)); // 24 bytes in
        QCOMPARE(peer->receive(), QByteArray("BRIGHT:16")); // 9 out
        connect(m_app.get(), &AppSocketInterface::runQmlFunc, this, [&] {
            for (const QString &answer : answers)
                m_app->sendCommand(answer);
        });
        if (sent.size() < answers.size())
            QTest::ignoreMessage(QtWarningMsg, QRegularExpression("^Not sent to 127.0.0.1: an answer longer"));
        QSignalSpy calls(m_app.get(), &AppSocketInterface::runQmlFunc);
        peer->send(call, m_ports.appPort);
        QVERIFY(calls.wait(3000));
        disconnect(m_app.get(), &AppSocketInterface::runQmlFunc, this, nullptr);
        for (const QString &answer : sent)
            QCOMPARE(peer->receive(), answer.toUtf8());
        QVERIFY(peer->silent());
        // The operator's own commands go out whatever the peer sent.
        const QString own = "FUNC:showMarqueeText()\t\"" + QString(500, 'y') + "\"";
        m_app->sendCommand(own);
        QCOMPARE(peer->receive(), own.toUtf8());
    }

    void busyPortIsReported()
    {
        m_app.reset();
        QUdpSocket holder;
        QVERIFY(holder.bind(QHostAddress::AnyIPv4, m_ports.appPort));
        QTest::ignoreMessage(QtCriticalMsg,
                             QRegularExpression(QStringLiteral("Cannot receive on UDP port %1: .*second copy").arg(m_ports.appPort)));
        m_app = makeApp();
        QTRY_COMPARE_WITH_TIMEOUT(m_app->busyPort(), int(m_ports.appPort), 3000);
    }

    void peerLostAfterTenSeconds()
    {
        auto peer = unit();
        QVERIFY(announce(*peer, presenceText + ":SIMPLE"));
        peer->receive();
        QSignalSpy spy(m_app.get(), &AppSocketInterface::lumetraStateChanged);
        // Not a millisecond early.
        m_clock->advance(AppSocket::presenceTimeoutMs - 1);
        QVERIFY(!spy.wait(100));
        QCOMPARE(m_app->lumetraState().value("connected").toBool(), true);
        m_clock->advance(1);
        QVERIFY(spy.wait(3000));
        const QJsonObject state = m_app->lumetraState();
        QCOMPARE(state.value("connected").toBool(), false);
        QCOMPARE(state.value("ipAddress").toString(), QString("127.0.0.1"));
        QCOMPARE(state.value("type").toString(), QString("SIMPLE"));
        m_app->sendCommand("FUNC:switchToOrbits()");
        QCOMPARE(peer->receive(), QByteArray("FUNC:switchToOrbits()"));

        // Silent for the timeout: the next announcer takes its place.
        auto other = unit("127.0.0.2");
        QVERIFY(announce(*other));
        QCOMPARE(other->receive(), QByteArray("BRIGHT:16"));
        QCOMPARE(m_app->lumetraState().value("ipAddress").toString(), QString("127.0.0.2"));
        QCOMPARE(m_app->lumetraState().value("connected").toBool(), true);
    }

    void reportsKeepThePeer()
    {
        auto peer = unit();
        QVERIFY(announce(*peer));
        peer->receive();
        QSignalSpy state(m_app.get(), &AppSocketInterface::lumetraStateChanged);
        QSignalSpy reports(m_app.get(), &AppSocketInterface::gantryReported);
        const QByteArray report = GantryReport().commandText().toUtf8();
        // Every presence lost for twice the timeout, the reports heard: still the peer.
        for (int second = 1; second <= 2 * AppSocket::presenceTimeoutMs / 1000; ++second) {
            m_clock->advance(1000);
            peer->send(report, m_ports.appPort);
            QTRY_COMPARE_WITH_TIMEOUT(reports.count(), second, 3000);
        }
        QCOMPARE(m_app->lumetraState().value("connected").toBool(), true);
        // Nothing at all for the timeout: lost, and a report does not make it the peer again.
        m_clock->advance(AppSocket::presenceTimeoutMs);
        QTRY_COMPARE_WITH_TIMEOUT(m_app->lumetraState().value("connected").toBool(), false, 3000);
        peer->send(report, m_ports.appPort);
        QTRY_COMPARE_WITH_TIMEOUT(reports.count(), 2 * AppSocket::presenceTimeoutMs / 1000 + 1, 3000);
        QCOMPARE(m_app->lumetraState().value("connected").toBool(), false);
        // Another unit may take its place at once.
        auto other = unit("127.0.0.2");
        QVERIFY(announce(*other));
        QCOMPARE(m_app->lumetraState().value("ipAddress").toString(), QString("127.0.0.2"));
    }

    void framesAndCommandsInOrder()
    {
        auto peer = unit();
        QVERIFY(announce(*peer));
        peer->receive();
        QImage white(160, 40, QImage::Format_ARGB32_Premultiplied);
        white.fill(Qt::white);
        m_app->sendCommand("first");
        m_app->sendImage(white);
        m_app->sendImage(QImage());
        m_app->sendCommand("last");
        QCOMPARE(peer->receive(), QByteArray("first"));
        QCOMPARE(peer->receive(), "SCOREBOARD:0,0,800," + QByteArray(800, char(0xff)));
        QCOMPARE(peer->receive(), QByteArray("SCOREBOARD:0,0,800,"));
        QCOMPARE(peer->receive(), QByteArray("last"));
    }
};

QTEST_GUILESS_MAIN(TestAppSocket)
#include "tst_appsocket.moc"
