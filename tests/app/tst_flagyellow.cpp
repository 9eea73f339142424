/*
 * Drives the yellow-flag rule on a manual clock and checks each change of the yellow and its
 * origin. Every test builds a lights controller on that clock, a feed and the rule, routes the
 * rule's toggle requests back to the controller as feed toggles, and logs each yellow on or off
 * with the clock's time. Scripted steps publish heartbeats, press, drop the feed or switch the
 * option between clock jumps; a captured session is instead written to the fixture's peer, one
 * second per heartbeat.
 */
#include <QFile>
#include <QSignalSpy>
#include <QTest>

#include "FakeOrbitsSource.h"
#include "FlagYellow.h"
#include "LumetraController.h"
#include "ManualClock.h"
#include "OrbitsSourceFixture.h"

namespace {

// The yellow's changes as "<ms> on|off <origin>", the time on the test's clock.
struct YellowLog
{
    QStringList changes;

    // The lights object is the connection's context; the clock is read by reference at each
    // change, so it must outlive the lights.
    void follow(LumetraController &lights, const ManualClock &clock)
    {
        QObject::connect(&lights, &LumetraController::lampEvent, &lights, [this, &clock](const LampEvent &event) {
            if (event.kind == LampEvent::YellowOn || event.kind == LampEvent::YellowOff)
                changes << QStringLiteral("%1 %2 %3")
                               .arg(clock.nowMs())
                               .arg(event.kind == LampEvent::YellowOn ? "on" : "off", event.origin.recordText());
        });
    }
};

// What the screen does with the rule's request: the press of СИГНАЛ, for the feed.
void pressForTheFeed(FlagYellow &rule, LumetraController &lights)
{
    // Every toggle the rule asks for becomes a feed-origin toggle, which is why the rule's changes
    // log as feed.
    QObject::connect(&rule, &FlagYellow::toggleRequested, &lights,
                     [&lights] { lights.toggleYellow(ActionOrigin(ActionOrigin::Feed)); });
}

bool yellowOn(const LumetraController &lights)
{
    // A missing yellowActive entry reads as false.
    return lights.getState().value(QLatin1String("yellowActive")).toBool();
}

ActionOrigin pressOrigin(const QString &word)
{
    // A phone press keeps what follows the six-character prefix.
    if (word.startsWith(QLatin1String("phone:")))
        return ActionOrigin(ActionOrigin::Phone, word.mid(6));
    const QHash<QString, ActionOrigin::Kind> kinds{
        {"key", ActionOrigin::Key},
        {"screen", ActionOrigin::Screen},
        {"push-button", ActionOrigin::PushButton},
        {"unit-push-button", ActionOrigin::UnitPushButton},
        {"link", ActionOrigin::Link},
    };
    return ActionOrigin(kinds.value(word, ActionOrigin::Screen));
}

// A heartbeat's run data as the feed publishes it: the flag as the timing software pads it.
QJsonObject heartbeat(const QString &flag)
{
    // RED becomes RED and three blanks; YELLOW and FINISH already fill six; a lone dash stands for
    // six blanks.
    const QString padded = flag == QLatin1String("-") ? QStringLiteral("      ") : flag.leftJustified(6);
    return QJsonObject{{"flagState", padded}, {"remainingLaps", 9999}, {"runMode", "TIMETOGO"},
                       {"timeOfDay", "14:00:00"}, {"elapsedTime", "00:01:00"},
                       {"remainingTime", "00:09:00"}, {"lastLap", false}, {"finished", false}};
}

} // namespace

// The yellow following the timing feed's flag: heartbeat sequences on the test's clock, with
// presses, a quiet feed and a lost one, against the yellow's changes and who made them.
class TestFlagYellow : public QObject
{
    Q_OBJECT

private slots:
    void sequences_data();
    void sequences();
    void everyPressHolds_data();
    void everyPressHolds();
    void replayedRecording_data();
    void replayedRecording();
};

void TestFlagYellow::sequences_data()
{
    // Steps: "<ms> <what>", the time absolute: "hb FLAG" a heartbeat ("-" for the feed's six
    // blanks), "<from>-<to> hb FLAG" one a second from..to, "press ORIGIN" the operator's
    // СИГНАЛ, "lost" the feed lost (its run data cleared), "on"/"off" the option, "lamp-test"
    // the start-up lamp test, "wait" nothing (the feed quiet up to then).
    QTest::addColumn<bool>("option");
    QTest::addColumn<QStringList>("steps");
    QTest::addColumn<QStringList>("changes");
    QTest::addColumn<bool>("yellowAtEnd");

    QTest::newRow("off, the flag changes nothing")
        << false << QStringList{"0-3000 hb GREEN", "4000-8000 hb YELLOW", "9000-10000 hb GREEN"}
        << QStringList{} << false;
    // The key press at 500 turns the yellow on; with the rule off, the GREENs after it leave it
    // on.
    QTest::newRow("off, the operator's yellow stays under GREEN")
        << false << QStringList{"0 hb YELLOW", "500 press key", "1000-3000 hb GREEN"}
        << QStringList{"500 on key"} << true;
    // GREENs find it already off; the YELLOW at 3000 turns it on, the later YELLOWs repeat the
    // flag, and the GREEN at 7000 turns it off.
    QTest::newRow("YELLOW turns it on, the next GREEN off")
        << true << QStringList{"0-2000 hb GREEN", "3000-6000 hb YELLOW", "7000-8000 hb GREEN"}
        << QStringList{"3000 on feed", "7000 off feed"} << false;
    QTest::newRow("a second yellow period")
        << true << QStringList{"0-1000 hb YELLOW", "2000 hb GREEN", "3000-4000 hb YELLOW", "5000 hb GREEN"}
        << QStringList{"0 on feed", "2000 off feed", "3000 on feed", "5000 off feed"} << false;
    // Blanks, RED and FINISH pass without a change, so the YELLOW of 5000 lasts to the end.
    QTest::newRow("other flags leave the yellow as it is")
        << true
        << QStringList{"0 hb -", "1000 hb YELLOW", "2000-3000 hb RED", "4000 hb GREEN", "5000 hb YELLOW",
                       "6000-7000 hb FINISH", "8000 hb -"}
        << QStringList{"1000 on feed", "4000 off feed", "5000 on feed"} << true;
    // Trace: on at 0; the key at 1500 turns it off; the YELLOWs to 5000 leave it off; the GREEN at
    // 6000 finds it off; the YELLOW at 7000 is a new flag and turns it on.
    QTest::newRow("a press holds until the flag changes")
        << true
        << QStringList{"0 hb YELLOW", "1500 press key", "2000-5000 hb YELLOW", "6000 hb GREEN", "7000 hb YELLOW"}
        << QStringList{"0 on feed", "1500 off key", "7000 on feed"} << true;
    QTest::newRow("a yellow pressed under GREEN stays while GREEN lasts")
        << true
        << QStringList{"0-1000 hb GREEN", "1500 press screen", "2000-5000 hb GREEN", "6000 hb YELLOW",
                       "7000 hb GREEN"}
        << QStringList{"1500 on screen", "7000 off feed"} << false;
    // Three presses toggle off, on, off; the RED at 4000 changes nothing, and the YELLOW at 5000
    // follows a different flag, so it switches.
    QTest::newRow("the press against the flag holds, then a change of flag rules again")
        << true << QStringList{"0 hb YELLOW", "300 press key", "600 press key", "900 press key",
                               "1000-3000 hb YELLOW", "4000 hb RED", "5000 hb YELLOW"}
        << QStringList{"0 on feed", "300 off key", "600 on key", "900 off key", "5000 on feed"} << true;
    QTest::newRow("a press under RED holds; GREEN then finds the yellow off")
        << true << QStringList{"0 hb YELLOW", "1000 hb RED", "1500 press key", "2000-4000 hb RED", "5000 hb GREEN"}
        << QStringList{"0 on feed", "1500 off key"} << false;
    // A minute with no heartbeats switches nothing; the GREEN at 61000 still turns it off.
    QTest::newRow("a quiet feed switches nothing")
        << true << QStringList{"0-1000 hb YELLOW", "60000 wait", "61000 hb GREEN"}
        << QStringList{"0 on feed", "61000 off feed"} << false;
    QTest::newRow("a quiet feed after GREEN leaves a pressed yellow on")
        << true << QStringList{"0 hb GREEN", "500 press key", "120000 wait"}
        << QStringList{"500 on key"} << true;
    // The loss clears the feed's run data, yet the yellow stays as the last flag left it.
    QTest::newRow("a lost feed switches nothing")
        << true << QStringList{"0-2000 hb YELLOW", "2500 lost", "60000 wait"}
        << QStringList{"0 on feed"} << true;
    QTest::newRow("back after a loss with GREEN: off")
        << true << QStringList{"0-2000 hb YELLOW", "2500 lost", "60000 hb GREEN"}
        << QStringList{"0 on feed", "60000 off feed"} << false;
    // YELLOW before the loss and after it is no change of flag, so the press at 500 still holds.
    QTest::newRow("back after a loss under the same flag: the press still holds")
        << true << QStringList{"0 hb YELLOW", "500 press phone:10.0.0.7", "1000 lost", "30000-33000 hb YELLOW"}
        << QStringList{"0 on feed", "500 off телефон 10.0.0.7"} << false;
    QTest::newRow("the first heartbeat under YELLOW, as after a start mid-race")
        << true << QStringList{"0-3000 hb YELLOW"} << QStringList{"0 on feed"} << true;
    // The last YELLOW came at 2000; turning the rule on at 2500 switches at once, logged as the
    // feed.
    QTest::newRow("turned on under a live YELLOW: on at once")
        << false << QStringList{"0-2000 hb YELLOW", "2500 on", "3000 hb YELLOW"}
        << QStringList{"2500 on feed"} << true;
    QTest::newRow("turned on under a live GREEN: the operator's yellow goes")
        << false << QStringList{"0 hb GREEN", "500 press key", "1000 on"}
        << QStringList{"500 on key", "1000 off feed"} << false;
    // With the last heartbeat 5000 ms old, turning on switches nothing; the YELLOW at 9500 does.
    QTest::newRow("turned on while the feed is quiet: the next heartbeat decides")
        << false << QStringList{"0 hb YELLOW", "5000 on", "9000 wait", "9500 hb YELLOW"}
        << QStringList{"9500 on feed"} << true;
    QTest::newRow("turned on after the feed was lost: the next heartbeat decides")
        << false << QStringList{"0 hb YELLOW", "1000 lost", "2000 on", "30000 hb YELLOW"}
        << QStringList{"30000 on feed"} << true;
    QTest::newRow("turned off: the yellow stays and follows nothing")
        << true << QStringList{"0 hb YELLOW", "1000 off", "2000-3000 hb GREEN", "4000 hb YELLOW"}
        << QStringList{"0 on feed"} << true;
    // Heartbeats from 0 to 5000 log nothing under the lamp test; the one at 6000 switches the
    // yellow on.
    QTest::newRow("the lamp test's yellow is nobody's: the first heartbeat after it decides")
        << true << QStringList{"0 lamp-test", "0-7000 hb YELLOW"} << QStringList{"6000 on feed"} << true;
    QTest::newRow("GREEN during the lamp test leaves its end dark")
        << true << QStringList{"0 lamp-test", "0-7000 hb GREEN"} << QStringList{} << false;
}

void TestFlagYellow::sequences()
{
    QFETCH(bool, option);
    QFETCH(QStringList, steps);
    QFETCH(QStringList, changes);
    QFETCH(bool, yellowAtEnd);

    ManualClock clock;
    LumetraController lights(clock);
    FakeOrbitsSource feed;
    FlagYellow rule(&lights, &feed, clock);
    pressForTheFeed(rule, lights);
    rule.setEnabled(option);
    YellowLog log;
    log.follow(lights, clock);

    // Steps give absolute times: each advances the clock by the difference from now, e.g. from
    // 1500 to 2000 by 500.
    const auto at = [&clock](qint64 ms) {
        QVERIFY2(ms >= clock.nowMs(), "steps go forward in time");
        clock.advance(ms - clock.nowMs());
    };
    for (const QString &step : steps) {
        const QStringList words = step.split(QLatin1Char(' '));
        const QString when = words.value(0);
        const QString what = words.value(1);
        const QString argument = words.value(2);
        // A time of 2000-5000 gives from 2000 and to 5000, and the loop runs the step at 2000,
        // 3000, 4000 and 5000; a single time runs once.
        const qint64 from = when.section(QLatin1Char('-'), 0, 0).toLongLong();
        const qint64 to = when.contains(QLatin1Char('-')) ? when.section(QLatin1Char('-'), 1).toLongLong() : from;
        for (qint64 ms = from; ms <= to; ms += 1000) {
            at(ms);
            if (what == QLatin1String("hb")) {
                feed.publish(heartbeat(argument));
            } else if (what == QLatin1String("press")) {
                lights.toggleYellow(pressOrigin(argument));
            } else if (what == QLatin1String("lost")) {
                feed.setSourceConnected(false);
                feed.clear();
            } else if (what == QLatin1String("on") || what == QLatin1String("off")) {
                rule.setEnabled(what == QLatin1String("on"));
            } else if (what == QLatin1String("lamp-test")) {
                lights.startLampTest();
            } else {
                QCOMPARE(what, QStringLiteral("wait"));
            }
        }
    }
    // Compared in order and in full, so an extra or a missing switch fails the row.
    QCOMPARE(log.changes, changes);
    QCOMPARE(yellowOn(lights), yellowAtEnd);
}

void TestFlagYellow::everyPressHolds_data()
{
    QTest::addColumn<QString>("origin");
    // Each word goes through pressOrigin, covering each of its kinds and the phone prefix.
    QTest::newRow("key") << "key";
    QTest::newRow("screen") << "screen";
    QTest::newRow("push-button") << "push-button";
    QTest::newRow("the unit's push-button") << "unit-push-button";
    QTest::newRow("link") << "link";
    QTest::newRow("phone") << "phone:10.0.0.23";
}

// СИГНАЛ from wherever the operator presses it holds against the flag until the flag changes.
void TestFlagYellow::everyPressHolds()
{
    QFETCH(QString, origin);
    ManualClock clock;
    LumetraController lights(clock);
    FakeOrbitsSource feed;
    FlagYellow rule(&lights, &feed, clock);
    pressForTheFeed(rule, lights);
    rule.setEnabled(true);

    // On at 0; the press at 400 turns it off.
    feed.publish(heartbeat(QStringLiteral("YELLOW")));
    QVERIFY(yellowOn(lights));
    clock.advance(400);
    lights.toggleYellow(pressOrigin(origin));
    // YELLOWs at 1400 to 5400 leave the press standing.
    for (int i = 0; i < 5; ++i) {
        clock.advance(1000);
        feed.publish(heartbeat(QStringLiteral("YELLOW")));
        QVERIFY(!yellowOn(lights));
    }
    clock.advance(1000);
    feed.publish(heartbeat(QStringLiteral("GREEN")));
    QVERIFY(!yellowOn(lights));
    clock.advance(1000);
    // The GREEN at 6400 left it off; the YELLOW at 7400 is a change of flag and turns it on.
    feed.publish(heartbeat(QStringLiteral("YELLOW")));
    QVERIFY(yellowOn(lights));
}

void TestFlagYellow::replayedRecording_data()
{
    QTest::addColumn<bool>("option");
    // Index of the heartbeat after which the key is pressed; -1 matches none.
    QTest::addColumn<int>("pressAt");
    QTest::addColumn<QStringList>("changes");

    // The capture's heartbeats, one a second from 0: 11 without a flag, 256 green, 38 yellow
    // (from the 267th, counted with grep), 35 green, 34 finish, 5 without a flag.
    QTest::newRow("followed") << true << -1 << QStringList{"267000 on feed", "305000 off feed"};
    // Heartbeat 280 is at 280000 ms; the press there turns the yellow off, and the green at 305000
    // finds it off.
    QTest::newRow("pressed off during the yellow")
        << true << 280 << QStringList{"267000 on feed", "280000 off key"};
    QTest::newRow("off") << false << -1 << QStringList{};
}

// A real recording with a yellow period, through the feed's own socket and parser.
void TestFlagYellow::replayedRecording()
{
    QFETCH(bool, option);
    QFETCH(int, pressAt);
    QFETCH(QStringList, changes);

    QFile capture(QStringLiteral(RMONITOR_DATA "/Orbits_Mock_Session.txt"));
    QVERIFY(capture.open(QIODevice::ReadOnly));
    OrbitsSourceFixture f;
    QVERIFY(f.connect());
    ManualClock &clock = f.clock;
    // Times are logged relative to this reading, so heartbeat 0 is at 0 whatever the fixture's
    // clock shows.
    const qint64 startMs = clock.nowMs();
    LumetraController lights(clock);
    FlagYellow rule(&lights, &f.source, clock);
    pressForTheFeed(rule, lights);
    rule.setEnabled(option);
    QStringList seen;
    QObject::connect(&lights, &LumetraController::lampEvent, &lights, [&](const LampEvent &event) {
        if (event.kind == LampEvent::YellowOn || event.kind == LampEvent::YellowOff)
            seen << QStringLiteral("%1 %2 %3")
                        .arg(clock.nowMs() - startMs)
                        .arg(event.kind == LampEvent::YellowOn ? "on" : "off", event.origin.recordText());
    });

    QSignalSpy published(&f.source, &TimingFeed::runDataUpdated);
    QByteArray pending;
    int heartbeats = 0;
    while (!capture.atEnd()) {
        const QByteArray line = capture.readLine();
        // Lines are held until a heartbeat line, one starting with $F; records after the last
        // heartbeat are never written.
        pending += line;
        if (!line.startsWith("$F"))
            continue;
        // Each heartbeat a second after the last, the records since the last with it.
        clock.advance(heartbeats == 0 ? 0 : 1000);
        // The update may come during the write; only if none has is the spy waited on, up to five
        // seconds.
        const int before = published.count();
        f.peer->write(pending);
        pending.clear();
        if (published.count() == before)
            QVERIFY(published.wait(5000));
        QCOMPARE(f.source.runData().value(QLatin1String("flagState")).toString().isEmpty(), false);
        if (heartbeats == pressAt)
            lights.toggleYellow(ActionOrigin(ActionOrigin::Key));
        ++heartbeats;
    }
    // 11 + 256 + 38 + 35 + 34 + 5 = 379, so yellow starts at heartbeat 267 (267000 ms) and green
    // at 305 (305000 ms).
    QCOMPARE(heartbeats, 379);
    QCOMPARE(seen, changes);
    // Each row ends off: turned off by the green, by the press, or never on.
    QVERIFY(!yellowOn(lights));
}

QTEST_GUILESS_MAIN(TestFlagYellow)
#include "tst_flagyellow.moc"
