/*
 * Tests LumetraController's lamp logic on a ManualClock, so timers fire only when the test
 * advances the clock and timings can be checked to the millisecond. Recorder hooks the state and
 * lamp-event signals and stamps each with the milliseconds since it was made. redChanges reduces
 * those states to the moments when the lit-red count changed. advanceUntil steps the clock one
 * millisecond at a time until a condition holds. Tests cover the standing start's timing, starts
 * pressed while one runs, the yellow toggle, the start-up lamp test, the state told to other
 * units, showLamps, the event and origin texts, and two runs on the real clock.
 */
#include <QJsonObject>
#include <QMetaEnum>
#include <QRegularExpression>
#include <QSet>
#include <QSignalSpy>
#include <QTest>

#include "LumetraController.h"
#include "ManualClock.h"

namespace {

// Counts the four red keys that are true; a missing key reads false, so the result is always 0 to
// 4.
int litReds(const QJsonObject &s)
{
    int n = 0;
    for (const char *key : {"red0Light", "red1Light", "red2Light", "red3Light"})
        n += s.value(QLatin1String(key)).toBool() ? 1 : 0;
    return n;
}

// Records every lights state with the time it was published, counted from the recorder's making,
// and every event.
struct Recorder
{
    // `since` is the clock at construction, so every recorded time is relative to the Recorder's
    // making, not to the clock's zero.
    Recorder(LumetraController &c, const ManualClock &clock)
        : clock(clock)
        , since(clock.nowMs())
    {
        // The lambdas read this->clock, the member; the constructor's parameter is not captured.
        QObject::connect(&c, &LumetraController::lightsControllerStateChanged, &c,
                         [this](const QJsonObject &s) { states.append({this->clock.nowMs() - since, s}); });
        QObject::connect(&c, &LumetraController::lampEvent, &c, [this](const LampEvent &e) {
            events << QStringLiteral("%1 %2").arg(this->clock.nowMs() - since).arg(e.describe());
        });
    }
    struct State
    {
        qint64 ms;
        QJsonObject state;
    };
    // The times at which the number of lit reds changed, with the new number.
    QList<QPair<qint64, int>> redChanges(int from) const
    {
        QList<QPair<qint64, int>> changes;
        int last = from;
        for (const State &e : states) {
            const int n = litReds(e.state);
            if (n != last)
                changes.append({e.ms, n});
            last = n;
        }
        return changes;
    }
    const ManualClock &clock;
    const qint64 since;
    QList<State> states;
    QStringList events;
};

// Moves the clock a millisecond at a time until `done`, for at most `limitMs`.
template<typename Done>
bool advanceUntil(ManualClock &clock, Done done, int limitMs)
{
    // done() is checked before each step and once more at the end, so a condition met by the very
    // last step still returns true.
    for (int ms = 0; ms < limitMs && !done(); ++ms)
        clock.advance(1);
    return done();
}

} // namespace

class TestLumetraController : public QObject
{
    Q_OBJECT

private slots:
    // startLampTest reports its event at once but publishes no state and lights nothing yet; the
    // reds wait for the clock.
    void initialStateBeforeTheEventLoop()
    {
        ManualClock clock;
        LumetraController c(clock);
        QSignalSpy spy(&c, &LumetraController::lightsControllerStateChanged);
        QSignalSpy events(&c, &LumetraController::lampEvent);
        const QJsonObject before = c.getState();
        QCOMPARE(before.keys().size(), 6);
        QCOMPARE(litReds(before), 0);
        QCOMPARE(before.value("yellowActive").toBool(), false);
        QVERIFY(!c.lampTestRunning());
        c.startLampTest();
        const QJsonObject s = c.getState();
        QCOMPARE(s.keys().size(), 6);
        QCOMPARE(litReds(s), 0);
        QCOMPARE(s.value("yellowLight").toBool(), false);
        QCOMPARE(s.value("yellowActive").toBool(), true);
        QCOMPARE(spy.count(), 0);
        QCOMPARE(events.count(), 1);
        QCOMPARE(events.at(0).at(0).value<LampEvent>().describe(), QStringLiteral("lamp-test start-up"));
    }

    // The Recorder is made after the lamp test starts, so its 0 ms is the moment of the standing
    // start.
    void standingStartTimeline()
    {
        ManualClock clock;
        LumetraController c(clock);
        c.startLampTest();
        Recorder rec(c, clock);
        c.doStandingStart(ActionOrigin::Key);
        // The press publishes one state at once, with no red lit.
        QCOMPARE(rec.states.size(), 1);
        QCOMPARE(litReds(rec.states.first().state), 0);

        // The limit of 3020 ms is exact: the fourth red must be lit no later.
        QVERIFY(advanceUntil(clock, [&c] { return litReds(c.getState()) == 4; }, 3020));
        const auto changes = rec.redChanges(0);
        QCOMPARE(changes.size(), 4);
        // The first red comes 20 ms after the press, then one more each second.
        const qint64 expected[] = {20, 1020, 2020, 3020};
        for (int i = 0; i < 4; ++i) {
            QCOMPARE(changes[i].second, i + 1);
            QCOMPARE(changes[i].first, expected[i]);
        }
        // Red 0 lit first, red 3 last.
        const QJsonObject afterFirst = rec.states.at(1).state;
        QVERIFY(afterFirst.value("red0Light").toBool());
        QVERIFY(!afterFirst.value("red3Light").toBool());

        // Nothing puts the reds out by itself.
        clock.advance(1200);
        QCOMPARE(litReds(c.getState()), 4);
        // The standing start first ends the running lamp test, whose yellow goes on as a start-up
        // action, and only then begins its reds.
        QCOMPARE(rec.events, (QStringList{"0 lamp-test-end key", "0 yellow-on start-up", "0 standing key",
                                          "20 red 1 key", "1020 red 2 key", "2020 red 3 key", "3020 red 4 key"}));
    }

    // A start pressed while one runs, from any origin, at any point of the sequence or of the
    // hold: ignored and told; a reset always acts, the yellow still toggles. `first` begins at
    // 0 ms, `second` comes at `atMs`; the events are counted from the second press.
    void whileAStartRuns_data()
    {
        // `reds` is the lit count right after the second action, checked for every row but the
        // yellow one; `events` are timed from the second press.
        QTest::addColumn<QString>("first");
        QTest::addColumn<int>("atMs");
        QTest::addColumn<QString>("second");
        QTest::addColumn<int>("reds");
        QTest::addColumn<QStringList>("events");
        // A reset during the sequence puts the reds out, and no later red comes.
        QTest::newRow("reset 1.02 s into a standing start") << "standing" << 1020 << "reset" << 0
                                                            << QStringList{"0 reset screen"};
        // Reds were lit at 20, 1020 and 2020 ms, so 3 are lit at 2300 ms; the fourth is still due
        // at 3020 ms, which is 720 ms after the second press.
        QTest::newRow("standing start again at 2.3 s")
            << "standing" << 2300 << "standing" << 3 << QStringList{"0 ignored standing screen", "720 red 4 key"};
        // At 1020 ms two reds are lit; the standing start's third and fourth come at 2020 and 3020
        // ms, 1000 and 2000 ms after the rolling press.
        QTest::newRow("rolling start during a standing start")
            << "standing" << 1020 << "rolling" << 2
            << QStringList{"0 ignored rolling screen", "1000 red 3 key", "2000 red 4 key"};
        // At 10 ms no red is lit yet; the first comes at 20 ms, 10 ms after the second press.
        QTest::newRow("standing start before its first red")
            << "standing" << 10 << "standing" << 0
            << QStringList{"0 ignored standing screen", "10 red 1 key", "1010 red 2 key", "2010 red 3 key",
                           "3010 red 4 key"};
        QTest::newRow("standing start while a standing start's reds are held")
            << "standing" << 8000 << "standing" << 4 << QStringList{"0 ignored standing screen"};
        QTest::newRow("phone's rolling start while a rolling start's reds are held")
            << "rolling" << 8000 << "rolling@phone" << 4 << QStringList{"0 ignored rolling телефон 10.0.0.7"};
        QTest::newRow("push-button's standing start while a rolling start's reds are held")
            << "rolling" << 500 << "standing@push-button" << 4 << QStringList{"0 ignored standing push-button"};
        QTest::newRow("the link's start while reds are held")
            << "rolling" << 500 << "standing@link" << 4 << QStringList{"0 ignored standing link"};
        // The lights-out event carries 8000, the same as atMs, because the rolling start began at
        // 0 ms.
        QTest::newRow("reset while held: lights out") << "rolling" << 8000 << "reset" << 0
                                                      << QStringList{"0 lights-out 8000 screen"};
        // Reds still due at 2020 and 3020 ms show as 520 and 1520 ms after the yellow press.
        QTest::newRow("yellow still toggles") << "standing" << 1500 << "yellow" << 2
                                              << QStringList{"0 yellow-on screen", "520 red 3 key", "1520 red 4 key"};
        // The reset puts the rolling start's reds out, so the standing start that follows runs its
        // full sequence from the second press.
        QTest::newRow("a start after the reset acts")
            << "rolling" << 3000 << "reset,standing" << 0
            << QStringList{"0 lights-out 3000 screen", "0 standing screen", "20 red 1 screen", "1020 red 2 screen",
                           "2020 red 3 screen", "3020 red 4 screen"};
    }

    // The Recorder is made after the clock has moved atMs, so every recorded time counts from the
    // second action.
    void whileAStartRuns()
    {
        QFETCH(QString, first);
        QFETCH(int, atMs);
        QFETCH(QString, second);
        QFETCH(int, reds);
        QFETCH(QStringList, events);
        ManualClock clock;
        LumetraController c(clock);
        // The first start must always be accepted.
        QCOMPARE(first == "rolling" ? c.doRollingStart(ActionOrigin::Key) : c.doStandingStart(ActionOrigin::Key),
                 true);
        clock.advance(atMs);

        Recorder rec(c, clock);
        QSignalSpy notice(&c, &LumetraController::startIgnoredNoticeChanged);
        // Reset and yellow return nothing here, so acted stays true for them; in a list of actions
        // only the last start's result counts.
        bool acted = true;
        for (const QString &action : second.split(QLatin1Char(','))) {
            // With no '@' the origin part is empty and falls through to Screen.
            const QString what = action.section(QLatin1Char('@'), 0, 0);
            const QString from = action.section(QLatin1Char('@'), 1);
            const ActionOrigin origin = from == "phone"         ? ActionOrigin(ActionOrigin::Phone, "10.0.0.7")
                                        : from == "push-button" ? ActionOrigin(ActionOrigin::PushButton)
                                        : from == "link"        ? ActionOrigin(ActionOrigin::Link)
                                                                : ActionOrigin(ActionOrigin::Screen);
            if (what == "reset")
                c.resetReds(origin);
            else if (what == "yellow")
                c.toggleYellow(origin);
            else if (what == "rolling")
                acted = c.doRollingStart(origin);
            else
                acted = c.doStandingStart(origin);
        }
        // A row is an ignored-start case exactly when its first expected event says so.
        const bool ignored = events.first().contains("ignored");
        QCOMPARE(acted, !ignored);
        QCOMPARE(c.startIgnoredNotice(), ignored);
        if (second != "yellow") {
            QCOMPARE(litReds(c.getState()), reds);
        }
        if (ignored) {
            // Not a single lamp changed at the press.
            QVERIFY(rec.states.isEmpty());
            QCOMPARE(notice.count(), 1);
        }

        // 4000 ms covers every red still due (the last is 3020 ms after a press) and the end of
        // the ignored-start notice.
        clock.advance(4000);
        QCOMPARE(rec.events, events);
        // Every row ends with all four lit unless the second action is a lone reset;
        // "reset,standing" ends lit because its standing start finishes at 3020 ms.
        QCOMPARE(litReds(c.getState()), 4 * int(second != "reset"));
        // The notice lasts a few seconds.
        QVERIFY(!c.startIgnoredNotice());
    }

    void toggleYellowTwice()
    {
        ManualClock clock;
        LumetraController c(clock);
        c.startLampTest();
        // After this reset the lamp test is over but the yellow is still active.
        c.resetReds(ActionOrigin::Screen); // ends the lamp test; its blinking goes on
        QVERIFY(c.getState().value("yellowActive").toBool());

        QSignalSpy spy(&c, &LumetraController::lightsControllerStateChanged);
        QSignalSpy events(&c, &LumetraController::lampEvent);
        // Switching the yellow off yields one published state, and getState then shows the yellow
        // inactive and dark.
        c.toggleYellow(ActionOrigin::Key);
        QCOMPARE(spy.count(), 1);
        QCOMPARE(spy.at(0).at(0).toJsonObject().value("yellowActive").toBool(), true);
        QCOMPARE(c.getState().value("yellowActive").toBool(), false);
        QCOMPARE(c.getState().value("yellowLight").toBool(), false);

        // Switching it back on lights the lamp at once and logs yellow-on after the earlier
        // yellow-off.
        c.toggleYellow(ActionOrigin::Key);
        QCOMPARE(spy.count(), 2);
        const QJsonObject emitted = spy.at(1).at(0).toJsonObject();
        QCOMPARE(emitted.value("yellowActive").toBool(), false);
        QCOMPARE(emitted.value("yellowLight").toBool(), true);
        QCOMPARE(c.getState().value("yellowActive").toBool(), true);
        QCOMPARE(events.count(), 2);
        QCOMPARE(events.at(0).at(0).value<LampEvent>().describe(), QStringLiteral("yellow-off key"));
        QCOMPARE(events.at(1).at(0).value<LampEvent>().describe(), QStringLiteral("yellow-on key"));

        // The first tick puts the lamp out 500 ms later, not sooner.
        clock.advance(499);
        QCOMPARE(spy.count(), 2);
        clock.advance(1);
        QCOMPARE(spy.count(), 3);
        QCOMPARE(spy.last().at(0).toJsonObject().value("yellowLight").toBool(), false);
    }

    // The Recorder is made before startLampTest, so its times count from the start of the test.
    void lampTest()
    {
        ManualClock clock;
        LumetraController c(clock);
        Recorder rec(c, clock);
        c.startLampTest();
        // The lamp test is over once the yellow is no longer active; 20000 ms is only an upper
        // bound.
        QVERIFY(advanceUntil(clock, [&c] { return !c.getState().value("yellowActive").toBool(); }, 20000));
        const QJsonObject end = c.getState();
        QCOMPARE(litReds(end), 0);
        QCOMPARE(end.value("yellowLight").toBool(), false);

        const auto changes = rec.redChanges(0);
        // All four reds go on together at 500 ms and go out together 5000 ms later, at 5500 ms.
        QCOMPARE(changes.size(), 2);
        QCOMPARE(changes[0].second, 4);
        QCOMPARE(changes[0].first, 500);
        QCOMPARE(changes[1].first - changes[0].first, 5000);

        // The yellow lamp blinked every 500 ms while the reds were lit.
        int yellowChanges = 0;
        // Starts false because the yellow is dark before the test.
        bool last = false;
        for (const auto &e : rec.states) {
            const bool y = e.state.value("yellowLight").toBool();
            yellowChanges += y != last;
            last = y;
        }
        // At 5.5 s the test ends before the eleventh blink.
        QCOMPARE(yellowChanges, 10);
        QCOMPARE(rec.events, (QStringList{"0 lamp-test start-up", "5500 lamp-test-end start-up"}));

        // Dark and quiet afterwards.
        const int count = rec.states.size();
        clock.advance(700);
        QCOMPARE(rec.states.size(), count);
        // No timer is left pending once the lamp test has ended.
        QCOMPARE(clock.activeTimers(), 0);
    }

    // What a unit catching up with this strip is told: the lamp test's lamps are no one's
    // decision, so dark while it runs; afterwards the lamps as they are.
    void decidedStateLeavesTheLampTestOut()
    {
        // decidedState hides the lamp test's lamps while getState shows them; after the test the
        // two agree.
        ManualClock clock;
        LumetraController c(clock);
        c.startLampTest();
        const auto dark = [](const QJsonObject &s) {
            return litReds(s) == 0 && !s.value("yellowActive").toBool() && !s.value("yellowLight").toBool();
        };
        QVERIFY(c.lampTestRunning());
        // 500 ms in, the test has lit all four reds.
        clock.advance(500);
        QCOMPARE(litReds(c.getState()), 4);
        QVERIFY(c.lampTestRunning());
        QVERIFY(dark(c.decidedState()));
        // 5500 ms in total: the test is over and the strip is dark.
        clock.advance(5000);
        QVERIFY(!c.lampTestRunning());
        QVERIFY(dark(c.getState()));
        c.doRollingStart(ActionOrigin::Key);
        c.toggleYellow(ActionOrigin::Key);
        QCOMPARE(c.decidedState(), c.getState());
        QCOMPARE(litReds(c.decidedState()), 4);
        QVERIFY(c.decidedState().value("yellowActive").toBool());
    }

    // A unit told the operator's lamps: lights what they show; during its own lamp test dark
    // lamps let the test run on to its dark end, anything lit ends it. The events carry the link.
    void showLamps_data()
    {
        // Each row starts 500 ms into the lamp test with four reds lit; rows not in the lamp test
        // first make the strip dark.
        QTest::addColumn<bool>("inLampTest");
        QTest::addColumn<int>("reds"); // told: the first `reds` lit
        QTest::addColumn<bool>("yellow");
        QTest::addColumn<int>("litAfter");
        QTest::addColumn<bool>("yellowAfter");
        QTest::addColumn<bool>("lampTestAfter");
        QTest::addColumn<QStringList>("events");
        QTest::newRow("lamp test, told dark") << true << 0 << false << 4 << true << true << QStringList{};
        // Anything lit ends the lamp test, whose yellow goes on as start-up; four reds are then
        // lit as a rolling start and the yellow switched off, as told.
        QTest::newRow("lamp test, told four reds")
            << true << 4 << false << 4 << false << false
            << QStringList{"lamp-test-end link", "yellow-on start-up", "rolling link", "yellow-off link"};
        // The yellow alone: the test ends, its start-up yellow stays, and a reset puts the reds
        // out.
        QTest::newRow("lamp test, told the yellow")
            << true << 0 << true << 0 << true << false
            << QStringList{"lamp-test-end link", "yellow-on start-up", "reset link"};
        // Two reds told means a start under way: it is shown as a standing start from no red, so
        // none is lit right after.
        QTest::newRow("lamp test, told a start under way")
            << true << 2 << false << 0 << false << false
            << QStringList{"lamp-test-end link", "yellow-on start-up", "standing link", "yellow-off link"};
        QTest::newRow("dark, told four reds") << false << 4 << false << 4 << false << false
                                              << QStringList{"rolling link"};
        QTest::newRow("dark, told the yellow") << false << 0 << true << 0 << true << false
                                               << QStringList{"yellow-on link"};
        QTest::newRow("dark, told dark") << false << 0 << false << 0 << false << false << QStringList{};
    }

    // Every row first lets the lamp test light its reds, so the rows can tell a test that runs on
    // from one that is ended.
    void showLamps()
    {
        QFETCH(bool, inLampTest);
        QFETCH(int, reds);
        QFETCH(bool, yellow);
        QFETCH(int, litAfter);
        QFETCH(bool, yellowAfter);
        QFETCH(bool, lampTestAfter);
        QFETCH(QStringList, events);
        ManualClock clock;
        LumetraController c(clock);
        c.startLampTest();
        clock.advance(500);
        QCOMPARE(litReds(c.getState()), 4);
        if (!inLampTest) {
            // The toggle and reset leave the strip dark and the lamp test over before showLamps is
            // called.
            c.toggleYellow(ActionOrigin::Key);
            c.resetReds(ActionOrigin::Key);
        }
        QStringList seen;
        // Connected after the setup, so only showLamps's own events are seen.
        connect(&c, &LumetraController::lampEvent, this, [&seen](const LampEvent &e) { seen << e.describe(); });
        // The first `reds` lamps are told lit: for example, 2 gives true, true, false, false.
        c.showLamps(reds > 0, reds > 1, reds > 2, reds > 3, yellow);
        // A start under way begins from no red; the rest is at once.
        QCOMPARE(litReds(c.getState()), litAfter);
        QCOMPARE(c.getState().value("yellowActive").toBool(), yellowAfter);
        QCOMPARE(c.lampTestRunning(), lampTestAfter);
        QCOMPARE(seen, events);
    }

    // Every kind has its own name in the logs, with what it carries.
    void describeEveryKind_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("text");
        QTest::newRow("lamp test") << int(LampEvent::LampTestStarted) << "lamp-test key";
        QTest::newRow("lamp test end") << int(LampEvent::LampTestEnded) << "lamp-test-end key";
        QTest::newRow("standing") << int(LampEvent::StandingStart) << "standing key";
        QTest::newRow("rolling") << int(LampEvent::RollingStart) << "rolling key";
        QTest::newRow("red") << int(LampEvent::RedLit) << "red 3 key";
        QTest::newRow("lights out") << int(LampEvent::LightsOut) << "lights-out 1500 key";
        QTest::newRow("reset") << int(LampEvent::Reset) << "reset key";
        QTest::newRow("yellow on") << int(LampEvent::YellowOn) << "yellow-on key";
        QTest::newRow("yellow off") << int(LampEvent::YellowOff) << "yellow-off key";
        QTest::newRow("ignored") << int(LampEvent::StartIgnored) << "ignored rolling key";
    }

    void describeEveryKind()
    {
        QFETCH(int, kind);
        QFETCH(QString, text);
        // Every field is filled, so each kind shows whichever ones it uses: red 3, hold 1500 ms,
        // rolling, and the key origin.
        LampEvent event;
        event.kind = LampEvent::Kind(kind);
        event.red = 3;
        event.holdMs = 1500;
        event.rolling = true;
        event.origin = ActionOrigin(ActionOrigin::Key);
        QCOMPARE(event.describe(), text);
    }

    // A kind added to the enumeration gets a name of its own.
    void everyKindHasItsOwnName()
    {
        // fromType needs Kind to be registered with the meta-object system, so every enumerated
        // kind is reached here.
        const QMetaEnum kinds = QMetaEnum::fromType<LampEvent::Kind>();
        QSet<QString> names;
        for (int i = 0; i < kinds.keyCount(); ++i) {
            LampEvent event;
            event.kind = LampEvent::Kind(kinds.value(i));
            // The name is the first word of describe(); it must not be empty or repeat another
            // kind's, and a failure reports the enum key.
            const QString name = event.describe().section(QLatin1Char(' '), 0, 0);
            QVERIFY2(!name.isEmpty() && !names.contains(name), kinds.key(i));
            names << name;
        }
    }

    // As the race record stores each origin.
    void recordTextOfEveryOrigin_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("text");
        QTest::newRow("key") << int(ActionOrigin::Key) << "key";
        QTest::newRow("screen") << int(ActionOrigin::Screen) << "screen";
        QTest::newRow("push-button") << int(ActionOrigin::PushButton) << "push-button";
        QTest::newRow("unit push-button") << int(ActionOrigin::UnitPushButton) << "unit push-button";
        QTest::newRow("link") << int(ActionOrigin::Link) << "link";
        // Only the phone row's text includes the session passed by the test below.
        QTest::newRow("phone") << int(ActionOrigin::Phone) << "телефон 3f9a2c (10.0.0.23)";
        QTest::newRow("start-up") << int(ActionOrigin::StartUp) << "start-up";
        QTest::newRow("gantry") << int(ActionOrigin::Gantry) << "adopted from the gantry";
        QTest::newRow("feed") << int(ActionOrigin::Feed) << "feed";
    }

    void recordTextOfEveryOrigin()
    {
        QFETCH(int, kind);
        QFETCH(QString, text);
        // Only a phone's origin carries its session.
        const QString session = kind == ActionOrigin::Phone ? QStringLiteral("3f9a2c (10.0.0.23)") : QString();
        QCOMPARE(ActionOrigin(ActionOrigin::Kind(kind), session).recordText(), text);
    }

    // The strip shows the time of day as 24-hour hh:mm:ss.
    void currentTime()
    {
        // A controller made without a clock runs on the system clock.
        LumetraController c;
        const QString text = c.getCurrentTime();
        // Accepts only 00 to 23 hours and 00 to 59 minutes and seconds, two digits each.
        QVERIFY2(QRegularExpression("^([01][0-9]|2[0-3]):[0-5][0-9]:[0-5][0-9]$").match(text).hasMatch(),
                 qPrintable(text));
    }

    // The real clock still drives the lamps: one standing start's first red, in real time.
    void systemClockDrivesTheLamps()
    {
        LumetraController c;
        QSignalSpy events(&c, &LumetraController::lampEvent);
        c.doStandingStart(ActionOrigin::Screen);
        // The standing-start event is emitted inside doStandingStart before wait() begins, so the
        // wait catches the first red, due about 20 ms later.
        QVERIFY(events.wait(5000));
        QCOMPARE(events.last().at(0).value<LampEvent>().describe(), QStringLiteral("red 1 screen"));
    }
};

QTEST_GUILESS_MAIN(TestLumetraController)
#include "tst_lumetracontroller.moc"
