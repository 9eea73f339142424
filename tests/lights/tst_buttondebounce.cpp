/*
 * Drives PushButtons through a FakeGpio whose clock the test sets, or the real clock in one test,
 * and checks when buttonPressed fires against a press time of 5 ms and a release time of 20 ms.
 * Each step sets the clock, delivers the line levels that change at that moment, then calls
 * confirmDue so that any press whose press time has run out is reported. The standing start line
 * is the one driven in most cases. WarningLog gathers the warnings, which the tests count and
 * search.
 */
#include <QElapsedTimer>
#include <QSignalSpy>
#include <QTest>

#include <memory>

#include "FakeGpio.h"
#include "PushButtons.h"
#include "WarningLog.h"

namespace {

// Buttons on a fake access that the test keeps a hand on.
struct Bench
{
    // Members are built in the order they are declared: the fake exists before PushButtons takes
    // ownership of it, and the spy attaches only once the buttons exist.
    Bench()
        : gpio(new FakeGpio)
        , buttons(std::unique_ptr<GpioAccess>(gpio), fourLines())
        , presses(&buttons, &PushButtons::buttonPressed)
    {
    }
    // Owned by buttons through the unique_ptr. It stays valid only as long as buttons does and
    // must not be deleted here.
    FakeGpio *gpio;
    PushButtons buttons;
    QSignalSpy presses;
};

// True when any logged warning names the button and contains "since the start", which is how a
// line found pressed at its first read is reported.
bool heldAtStartWarning(const QString &button)
{
    for (const QString &line : WarningLog::lines()) {
        if (line.contains(button) && line.contains("since the start"))
            return true;
    }
    return false;
}

// The index of standingStart in fourLines, which follows the order reset, signal, standingStart,
// rollingStart.
constexpr int standingStart = 2;

} // namespace

// The debounce of an edge access: press time 5 ms, release time 20 ms.
class TestButtonDebounce : public QObject
{
    Q_OBJECT

private slots:
    void edges_data()
    {
        // "H0 L100": the level (H released, L pressed) from that millisecond on; the first one
        // is the line's first read. The clock runs a millisecond at a time.
        QTest::addColumn<QString>("edges");
        QTest::addColumn<QList<int>>("pressedAt");
        QTest::addColumn<bool>("warned");
        // Low from 100 ms, plus the 5 ms press time, gives a press at 105.
        QTest::newRow("clean press") << "H0 L100" << QList<int>{105} << false;
        QTest::newRow("glitch shorter than the press time") << "H0 L100 H104" << QList<int>{} << false;
        QTest::newRow("low exactly the press time") << "H0 L100 H105" << QList<int>{105} << false;
        // The last fall is at 104 and the line then stays low, so the press comes at 104 + 5 =
        // 109.
        QTest::newRow("glitches, then held") << "H0 L100 H101 L102 H103 L104" << QList<int>{109} << false;
        QTest::newRow("bounces after the press") << "H0 L100 H200 L201 H202 L210 H216" << QList<int>{105} << false;
        QTest::newRow("released long enough, pressed again") << "H0 L100 H200 L300" << QList<int>{105, 305} << false;
        // Released for only 19 ms, less than the 20 ms release time, so the second fall counts as
        // a bounce.
        QTest::newRow("released too short, pressed again") << "H0 L100 H200 L219" << QList<int>{105} << false;
        QTest::newRow("released exactly the release time, pressed again")
            << "H0 L100 H200 L220" << QList<int>{105, 225} << false;
        QTest::newRow("held at start") << "L0" << QList<int>{} << true;
        QTest::newRow("held at start, glitch high") << "L0 H50 L55" << QList<int>{} << true;
        QTest::newRow("held at start, released, pressed") << "L0 H50 L100" << QList<int>{105} << true;
        // Low for only 3 ms at the start is shorter than the press time, so it is not taken as
        // held, and no warning follows.
        QTest::newRow("low at start for less than the press time, released, pressed")
            << "L0 H3 L100" << QList<int>{105} << false;
        // High for only 7 ms, less than the release time, so the line still counts as held since
        // the start: there is a warning and no press.
        QTest::newRow("low at start, released too short, held") << "L0 H3 L10" << QList<int>{} << true;
    }

    void edges()
    {
        QFETCH(QString, edges);
        QFETCH(QList<int>, pressedAt);
        QFETCH(bool, warned);
        QList<QPair<int, bool>> changes;
        for (const QString &token : edges.split(' ')) {
            QVERIFY(token.size() > 1 && (token.at(0) == 'H' || token.at(0) == 'L'));
            changes.append({token.mid(1).toInt(), token.at(0) == 'L'});
        }

        WarningLog log;
        Bench bench;
        QList<int> reported;
        int next = 0;
        // Running 200 ms past the last change lets every press time and release time run out.
        const int end = changes.last().first + 200;
        for (int ms = 0; ms <= end; ++ms) {
            bench.gpio->setNowMs(ms);
            // All changes for this millisecond are delivered before confirmDue, so a press is
            // reported on the exact millisecond its press time ends.
            for (; next < changes.size() && changes.at(next).first == ms; ++next)
                bench.gpio->level(standingStart, changes.at(next).second);
            bench.buttons.confirmDue();
            while (bench.presses.count() > reported.size()) {
                QCOMPARE(bench.presses.at(reported.size()).at(0).toString(), QString("standingStart"));
                reported << ms;
            }
        }
        QCOMPARE(reported, pressedAt);
        QCOMPARE(heldAtStartWarning("standingStart"), warned);
        QCOMPARE(WarningLog::lines().size(), warned ? 1 : 0);
    }

    // Edges read late are judged by when they happened, not by when they were read.
    void lateEdgesJudgedByTheirTimes_data()
    {
        QTest::addColumn<int>("fallingMs");
        QTest::addColumn<int>("risingMs");
        QTest::addColumn<bool>("pressed");
        QTest::newRow("10 ms press") << 100 << 110 << true;
        QTest::newRow("2 ms glitch") << 100 << 102 << false;
    }

    void lateEdgesJudgedByTheirTimes()
    {
        QFETCH(int, fallingMs);
        QFETCH(int, risingMs);
        QFETCH(bool, pressed);
        Bench bench;
        // The first read, released, comes at 0 ms. The clock then jumps to 150 ms and both edges
        // arrive late, stamped with their own times, so 10 ms low counts as a press and 2 ms low
        // does not.
        bench.gpio->level(standingStart, false);
        bench.gpio->setNowMs(150);
        bench.gpio->levelAt(standingStart, true, fallingMs);
        bench.gpio->levelAt(standingStart, false, risingMs);
        bench.buttons.confirmDue();
        QCOMPARE(bench.presses.count(), pressed ? 1 : 0);
    }

    void fourAtOnceInTableOrder()
    {
        Bench bench;
        for (int i = 0; i < 4; ++i)
            bench.gpio->level(i, false);
        bench.gpio->setNowMs(50);
        // The edges are delivered in reverse order, yet the presses come out in table order.
        for (int i = 3; i >= 0; --i)
            bench.gpio->level(i, true);
        // At 54 ms only 4 ms have passed since the fall, so nothing is confirmed until 55 ms.
        bench.gpio->setNowMs(54);
        bench.buttons.confirmDue();
        QCOMPARE(bench.presses.count(), 0);
        bench.gpio->setNowMs(55);
        bench.buttons.confirmDue();
        QStringList names;
        for (const auto &args : bench.presses)
            names << args.at(0).toString();
        QCOMPARE(names, QStringList({"reset", "signal", "standingStart", "rollingStart"}));
    }

    // On the real clock: the timer confirms the press, never early, and sleeps while nothing
    // is pressed or changing.
    void timerConfirmsOnTheRealClock()
    {
        Bench bench;
        bench.gpio->useRealClock();
        for (int i = 0; i < 4; ++i)
            bench.gpio->level(i, false);
        QVERIFY(!bench.buttons.confirming());
        QCOMPARE(bench.buttons.releasedButtons().size(), 4);

        QElapsedTimer sincePress;
        sincePress.start();
        bench.gpio->level(standingStart, true);
        QVERIFY(bench.buttons.confirming());
        QVERIFY(bench.presses.wait(10000));
        QVERIFY2(sincePress.nsecsElapsed() >= 5 * FakeGpio::msNs, qPrintable(QString::number(sincePress.nsecsElapsed())));
        QCOMPARE(bench.presses.count(), 1);
        // A held button has no time left to run out, so the timer stops.
        QVERIFY(!bench.buttons.confirming()); // held: nothing to wait for

        bench.gpio->level(standingStart, false);
        QVERIFY(bench.buttons.confirming());
        QTRY_VERIFY_WITH_TIMEOUT(!bench.buttons.confirming(), 10000);
        QVERIFY(bench.buttons.releasedButtons().contains("standingStart"));
        QCOMPARE(bench.presses.count(), 1);
    }

    void linesGoToTheAccess()
    {
        Bench bench;
        QVERIFY(bench.buttons.buttonsReady());
        QCOMPARE(bench.buttons.pinNumbers(), QStringList({"0", "1", "2", "3"}));
        QVERIFY(!bench.buttons.buttonsPolled());
    }

    void eachFailureSaidOnce()
    {
        WarningLog log;
        Bench bench;
        // Three rounds of the same two failures still leave one warning for each distinct text.
        for (int i = 0; i < 3; ++i) {
            bench.gpio->fail("line busy");
            bench.gpio->fail("permission denied");
        }
        QCOMPARE(WarningLog::lines(), QStringList({"line busy", "permission denied"}));
    }
};

QTEST_GUILESS_MAIN(TestButtonDebounce)
#include "tst_buttondebounce.moc"
