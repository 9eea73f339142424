/*
 * Checks the rows a LampRecorder writes into a RaceRecord while a LumetraController plays scripted
 * actions. Each data row gives actions as a wait, an origin and what to do, plus the rows
 * expected, timed from the first action. actions() plays them on a fresh record, controller and
 * pair of clocks, compares the day's stored rows as describe formats them, and checks one stored
 * row per lampEvent. The ManualClock runs the controller's timers and the FakeRecordClock stamps
 * the rows, and both always move by the same steps.
 */
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>

#include "FakeRecordClock.h"
#include "RecordRows.h"
#include "LampRecorder.h"
#include "LumetraController.h"
#include "ManualClock.h"
#include "RaceRecord.h"

namespace {

ActionOrigin origin(const QString &word)
{
    if (word.startsWith(QLatin1String("phone:")))
        return ActionOrigin(ActionOrigin::Phone, word.mid(6));
    const QHash<QString, ActionOrigin::Kind> kinds{
        {"key", ActionOrigin::Key},   {"screen", ActionOrigin::Screen},
        {"push-button", ActionOrigin::PushButton}, {"unit-push-button", ActionOrigin::UnitPushButton},
        {"link", ActionOrigin::Link}, {"start-up", ActionOrigin::StartUp},
        {"feed", ActionOrigin::Feed},
    };
    return ActionOrigin(kinds.value(word, ActionOrigin::StartUp));
}

} // namespace

// The lamps' rows as the controller's events make them, one per event, driven by a manual clock.
class TestLampRecorder : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void actions_data();
    void actions();
};

void TestLampRecorder::initTestCase()
{
    // Settings are cleared under this test's own application name, so every run starts with empty
    // stored settings.
    QCoreApplication::setOrganizationName(QStringLiteral("Orvenna"));
    QCoreApplication::setApplicationName(QStringLiteral("tst_lamprecorder"));
    QSettings().clear();
}

void TestLampRecorder::actions_data()
{
    // Each action: "<ms to wait first> <origin> <what>": standing, rolling, reset, yellow,
    // lamp-test, or wait (nothing). Origins: key, screen, push-button, unit-push-button, link,
    // phone:SESSION, start-up, feed. The rows: "<ms> kind|detail|source|hold_ms".
    QTest::addColumn<QStringList>("actions");
    QTest::addColumn<QStringList>("rows");

    QTest::newRow("the lamp test runs out")
        << QStringList{"0 start-up lamp-test", "6000 start-up wait"}
        << QStringList{"0 lamp_test||start-up|", "5500 lamp_test_end||start-up|"};
    // The rolling start ends the lamp test and the yellow comes back first; the reset 1000 ms
    // later gives hold 1000 on the start row at 1200, that is 1200 − 200.
    QTest::newRow("rolling start during the lamp test")
        << QStringList{"0 start-up lamp-test", "200 key rolling", "1000 key reset", "6000 start-up wait"}
        << QStringList{"0 lamp_test||start-up|", "200 lamp_test_end||key|", "200 yellow_on||start-up|",
                       "200 rolling_start||key|", "1200 start|rolling|key|1000"};
    // The two toggles record off then on; when the lamp test runs out at 5500 a yellow_off row
    // from start-up follows its end.
    QTest::newRow("the yellow switched off during the lamp test")
        << QStringList{"0 start-up lamp-test", "1000 key yellow", "1000 key yellow", "6000 start-up wait"}
        << QStringList{"0 lamp_test||start-up|", "1000 yellow_off||key|", "2000 yellow_on||key|",
                       "5500 lamp_test_end||start-up|", "5500 yellow_off||start-up|"};
    // The reds come at 20, 1020, 2020 and 3020; the reset at 4520 gives hold 4520 − 3020 = 1500,
    // counted from the fourth red.
    QTest::newRow("standing start from the keyboard")
        << QStringList{"0 key standing", "4520 key reset"}
        << QStringList{"0 standing_start||key|", "20 red|1|key|", "1020 red|2|key|", "2020 red|3|key|",
                       "3020 red|4|key|", "4520 start|standing|key|1500"};
    // A reset after two reds writes a reset row and no start, and the 3000 ms wait shows no
    // further reds.
    QTest::newRow("reset during a standing start")
        << QStringList{"0 screen standing", "1500 key reset", "3000 key wait"}
        << QStringList{"0 standing_start||screen|", "20 red|1|screen|", "1020 red|2|screen|",
                       "1500 reset||key|"};
    // The rolling start at 2500 is recorded as start_ignored, the fourth red still comes at 3020,
    // and the reset at 2500 + 1500 = 4000 gives hold 980.
    QTest::newRow("F4 during a standing start is ignored: the standing start goes on")
        << QStringList{"0 key standing", "2500 key rolling", "1500 key reset"}
        << QStringList{"0 standing_start||key|", "20 red|1|key|", "1020 red|2|key|", "2020 red|3|key|",
                       "2500 start_ignored|rolling|key|", "3020 red|4|key|", "4000 start|standing|key|980"};
    QTest::newRow("a standing start again while the reds are held is ignored, not the start")
        << QStringList{"0 screen rolling", "1200 key standing", "20 key wait"}
        << QStringList{"0 rolling_start||screen|", "1200 start_ignored|standing|key|"};
    // With no waits, all four actions happen at 0 ms and still give four rows in order, the start
    // with hold 0.
    QTest::newRow("two actions in one pass of the event loop")
        << QStringList{"0 key rolling", "0 key reset", "0 screen yellow", "0 screen yellow"}
        << QStringList{"0 rolling_start||key|", "0 start|rolling|key|0", "0 yellow_on||screen|",
                       "0 yellow_off||screen|"};
    // Waits add up, so the rows fall at 0, 5000, 5010 and 5020; a phone's source is "телефон"
    // followed by its session.
    QTest::newRow("yellow toggles")
        << QStringList{"0 push-button yellow", "5000 screen yellow", "10 phone:10.0.0.7 yellow",
                       "10 key yellow"}
        << QStringList{"0 yellow_on||push-button|", "5000 yellow_off||screen|",
                       "5010 yellow_on||телефон 10.0.0.7|", "5020 yellow_off||key|"};
    QTest::newRow("the yellow following the timing feed's flag, then a key against it")
        << QStringList{"0 feed yellow", "38000 feed yellow", "9000 feed yellow", "400 key yellow"}
        << QStringList{"0 yellow_on||feed|", "38000 yellow_off||feed|", "47000 yellow_on||feed|",
                       "47400 yellow_off||key|"};
    // A reset with no reds out still writes a reset row.
    QTest::newRow("F1 with the reds out, then a click on the screen's rolling start")
        << QStringList{"0 key reset", "300 screen rolling"}
        << QStringList{"0 reset||key|", "300 rolling_start||screen|"};
    // The unit-push-button origin is written as "unit push-button"; hold 3500 − 3020 = 480.
    QTest::newRow("the unit's push-button, as the operator records it")
        << QStringList{"0 unit-push-button standing", "3500 unit-push-button reset"}
        << QStringList{"0 standing_start||unit push-button|", "20 red|1|unit push-button|",
                       "1020 red|2|unit push-button|", "2020 red|3|unit push-button|",
                       "3020 red|4|unit push-button|", "3500 start|standing|unit push-button|480"};
    // For a rolling start the hold runs from the start itself to the reset: 700 here, 2100 in the
    // next row.
    QTest::newRow("this box's push-button")
        << QStringList{"0 push-button rolling", "700 push-button reset"}
        << QStringList{"0 rolling_start||push-button|", "700 start|rolling|push-button|700"};
    QTest::newRow("the operator's calls, as the unit records them")
        << QStringList{"0 link rolling", "2100 link reset"}
        << QStringList{"0 rolling_start||link|", "2100 start|rolling|link|2100"};
    // Another phone's reset after two reds ends the first phone's standing start.
    QTest::newRow("a phone's standing start, its reds and the reset from another phone")
        << QStringList{"0 phone:10.0.0.23 standing", "1100 phone:10.0.0.24 reset"}
        << QStringList{"0 standing_start||телефон 10.0.0.23|", "20 red|1|телефон 10.0.0.23|",
                       "1020 red|2|телефон 10.0.0.23|", "1100 reset||телефон 10.0.0.24|"};

    // Each ignored start keeps its own origin, the reds go on, and the reset at 4000 gives hold
    // 4000 − 3020 = 980.
    QTest::newRow("starts pressed while one runs are kept with their origin, the hold goes on")
        << QStringList{"0 key standing", "2300 key standing", "1000 phone:10.0.0.7 rolling", "700 key reset"}
        << QStringList{"0 standing_start||key|", "20 red|1|key|", "1020 red|2|key|", "2020 red|3|key|",
                       "2300 start_ignored|standing|key|", "3020 red|4|key|",
                       "3300 start_ignored|rolling|телефон 10.0.0.7|", "4000 start|standing|key|980"};

    QStringList pairs;
    QStringList pairRows;
    // Each action waits 5 ms, so pair i starts at 10·i and resets at 10·i + 5 with hold 5; startMs
    // takes out the first wait, so the first start row reads 0.
    for (int i = 0; i < 100; ++i) {
        pairs << QStringLiteral("5 key rolling") << QStringLiteral("5 key reset");
        pairRows << QStringLiteral("%1 rolling_start||key|").arg(10 * i)
                 << QStringLiteral("%1 start|rolling|key|5").arg(10 * i + 5);
    }
    QTest::newRow("100 start and reset pairs 5 ms apart") << pairs << pairRows;
    pairs.clear();
    pairRows.clear();
    for (int i = 0; i < 100; ++i) {
        // Each reset comes 5 ms after its standing start, before the first red at 20 ms, so only
        // standing_start and reset rows appear.
        pairs << QStringLiteral("5 screen standing") << QStringLiteral("5 screen reset");
        pairRows << QStringLiteral("%1 standing_start||screen|").arg(10 * i)
                 << QStringLiteral("%1 reset||screen|").arg(10 * i + 5);
    }
    QTest::newRow("100 standing starts put out 5 ms later") << pairs << pairRows;
}

void TestLampRecorder::actions()
{
    QFETCH(QStringList, actions);
    QFETCH(QStringList, rows);

    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    FakeRecordClock wall;
    ManualClock clock;
    RaceRecord record(dir.path(), RecordStore::defaultMaxBytes, wall.clock());
    LumetraController lights(clock);
    LampRecorder recorder(&lights, &record);
    int events = 0;
    // The count of lampEvent signals, checked at the end against the rows stored.
    connect(&lights, &LumetraController::lampEvent, this, [&events] { ++events; });

    // The first action's wait counts from here; times are from the first action's.
    const qint64 startMs = wall.wall.toMSecsSinceEpoch() + actions.value(0).section(' ', 0, 0).toLongLong();
    for (const QString &action : qAsConst(actions)) {
        const QStringList words = action.split(QLatin1Char(' '));
        // Every action must have exactly three words, or the row fails.
        QCOMPARE(words.size(), 3);
        // Both clocks move together, from one lamp timer to the next, so that each row has the
        // time its event had.
        for (qint64 left = words.at(0).toLongLong(); left > 0;) {
            const qint64 due = clock.nextDueInMs();
            // With no timer due (negative) or a timer due after the wait, the rest of the wait is
            // taken in one step; otherwise the clocks stop at the timer, as the reds at 20 and
            // 1020 show. A timer due now gives a step of 1 ms, so left always shrinks and the loop
            // ends.
            const qint64 step = due < 0 || due > left ? left : std::max<qint64>(due, 1);
            wall.advance(step);
            clock.advance(step);
            left -= step;
        }
        const ActionOrigin from = origin(words.at(1));
        const QString what = words.at(2);
        if (what == QLatin1String("standing"))
            lights.doStandingStart(from);
        else if (what == QLatin1String("rolling"))
            lights.doRollingStart(from);
        else if (what == QLatin1String("reset"))
            lights.resetReds(from);
        else if (what == QLatin1String("yellow"))
            lights.toggleYellow(from);
        else if (what == QLatin1String("lamp-test"))
            lights.startLampTest();
        else
            QCOMPARE(what, QStringLiteral("wait"));
    }
    // The rows are read for the fake wall clock's date once all waits have passed.
    const QVector<RecordRow> stored = record.store().rowsOfDay(wall.wall.date());
    QCOMPARE(describe(stored, startMs), rows);
    // One row per lamp event: no event goes unrecorded and no row is written without one.
    QCOMPARE(stored.size(), events);
}

QTEST_GUILESS_MAIN(TestLampRecorder)
#include "tst_lamprecorder.moc"
