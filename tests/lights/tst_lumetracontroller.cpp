#include <QElapsedTimer>
#include <QJsonObject>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTest>

#include "LumetraController.h"

namespace {

int litReds(const QJsonObject &s)
{
    int n = 0;
    for (const char *key : {"red0Light", "red1Light", "red2Light", "red3Light"})
        n += s.value(QLatin1String(key)).toBool() ? 1 : 0;
    return n;
}

// Records every lights state with the time it was published, counted from the recorder's making
// or from an earlier start (a clock started before the controller's own timers).
struct Recorder
{
    explicit Recorder(LumetraController &c) : Recorder(c, started()) {}
    Recorder(LumetraController &c, const QElapsedTimer &since) : clock(since)
    {
        QObject::connect(&c, &LumetraController::lightsControllerStateChanged, &c,
                         [this](const QJsonObject &s) { events.append({clock.elapsed(), s}); });
    }
    struct Event
    {
        qint64 ms;
        QJsonObject state;
    };
    // The times at which the number of lit reds changed, with the new number.
    QList<QPair<qint64, int>> redChanges(int from) const
    {
        QList<QPair<qint64, int>> changes;
        int last = from;
        for (const Event &e : events) {
            const int n = litReds(e.state);
            if (n != last)
                changes.append({e.ms, n});
            last = n;
        }
        return changes;
    }
    static QElapsedTimer started()
    {
        QElapsedTimer t;
        t.start();
        return t;
    }
    QElapsedTimer clock;
    QList<Event> events;
};

// Waiting for a state: long enough for an emulated or loaded machine. The times themselves are
// checked from the recorded events.
constexpr int stateTimeout = 20000;

// Timers may be late on a loaded machine, never early.
constexpr qint64 lateTolerance = 300;

} // namespace

class TestLumetraController : public QObject
{
    Q_OBJECT

private slots:
    void initialStateBeforeTheEventLoop()
    {
        LumetraController c;
        QSignalSpy spy(&c, &LumetraController::lightsControllerStateChanged);
        const QJsonObject s = c.getState();
        QCOMPARE(s.keys().size(), 6);
        QCOMPARE(litReds(s), 0);
        QCOMPARE(s.value("yellowLight").toBool(), false);
        QCOMPARE(s.value("yellowActive").toBool(), true);
        QCOMPARE(spy.count(), 0);
    }

    void standingStartTimeline()
    {
        LumetraController c;
        Recorder rec(c);
        c.doStandingStart();
        QCOMPARE(rec.events.size(), 1);
        QCOMPARE(litReds(rec.events.first().state), 0);

        QTRY_COMPARE_WITH_TIMEOUT(litReds(c.getState()), 4, 3020 + lateTolerance * 4);
        const auto changes = rec.redChanges(0);
        QCOMPARE(changes.size(), 4);
        const qint64 expected[] = {20, 1020, 2020, 3020};
        qint64 previous = 0;
        for (int i = 0; i < 4; ++i) {
            QCOMPARE(changes[i].second, i + 1);
            const qint64 step = changes[i].first - previous;
            const qint64 nominal = expected[i] - (i ? expected[i - 1] : 0);
            QVERIFY2(step >= nominal - 2 && step <= nominal + lateTolerance,
                     qPrintable(QStringLiteral("step %1 took %2 ms").arg(i).arg(step)));
            previous = changes[i].first;
        }
        // Red 0 lit first, red 3 last.
        const QJsonObject afterFirst = rec.events.at(1).state;
        QVERIFY(afterFirst.value("red0Light").toBool());
        QVERIFY(!afterFirst.value("red3Light").toBool());

        // Nothing puts the reds out by itself.
        QTest::qWait(1200);
        QCOMPARE(litReds(c.getState()), 4);
    }

    void interruptedStandingStart_data()
    {
        QTest::addColumn<QString>("action");
        QTest::addColumn<int>("reds");
        QTest::newRow("reset") << "reset" << 0;
        QTest::newRow("rolling start") << "rolling" << 4;
        QTest::newRow("standing start again") << "standing" << 0;
    }

    void interruptedStandingStart()
    {
        QFETCH(QString, action);
        QFETCH(int, reds);
        LumetraController c;
        c.doStandingStart();
        QTRY_COMPARE_WITH_TIMEOUT(litReds(c.getState()), 2, 1020 + lateTolerance * 2);

        Recorder rec(c);
        if (action == "reset")
            c.resetReds();
        else if (action == "rolling")
            c.doRollingStart();
        else
            c.doStandingStart();
        QCOMPARE(litReds(c.getState()), reds);
        QVERIFY(!rec.events.isEmpty());
        QCOMPARE(litReds(rec.events.first().state), reds);

        QTest::qWait(1500);
        const auto changes = rec.redChanges(reds);
        if (action == "standing") {
            // Starts again from dark: red 0 after 20 ms, red 1 a second later.
            QVERIFY(changes.size() >= 2);
            QCOMPARE(changes[0].second, 1);
            QVERIFY(changes[0].first <= 20 + lateTolerance);
            QVERIFY(changes[1].first - changes[0].first >= 998);
        } else {
            QVERIFY2(changes.isEmpty(), "no red may change after the interruption");
        }
    }

    void toggleYellowTwice()
    {
        LumetraController c;
        c.resetReds(); // ends the lamp test; its blinking goes on
        QVERIFY(c.getState().value("yellowActive").toBool());

        QSignalSpy spy(&c, &LumetraController::lightsControllerStateChanged);
        c.toggleYellow();
        QCOMPARE(spy.count(), 1);
        QCOMPARE(spy.at(0).at(0).toJsonObject().value("yellowActive").toBool(), true);
        QCOMPARE(c.getState().value("yellowActive").toBool(), false);
        QCOMPARE(c.getState().value("yellowLight").toBool(), false);

        c.toggleYellow();
        QCOMPARE(spy.count(), 2);
        const QJsonObject emitted = spy.at(1).at(0).toJsonObject();
        QCOMPARE(emitted.value("yellowActive").toBool(), false);
        QCOMPARE(emitted.value("yellowLight").toBool(), true);
        QCOMPARE(c.getState().value("yellowActive").toBool(), true);

        // The first tick puts the lamp out 500 ms later.
        QVERIFY(spy.wait(500 + lateTolerance));
        QCOMPARE(spy.last().at(0).toJsonObject().value("yellowLight").toBool(), false);
    }

    void lampTest()
    {
        // The clock starts before the controller, whose constructor starts the lamp test's timer:
        // the reds can then never seem early.
        QElapsedTimer sinceStart;
        sinceStart.start();
        LumetraController c;
        const qint64 constructed = sinceStart.elapsed();
        Recorder rec(c, sinceStart);
        QTRY_VERIFY_WITH_TIMEOUT(!c.getState().value("yellowActive").toBool(), stateTimeout);
        const QJsonObject end = c.getState();
        QCOMPARE(litReds(end), 0);
        QCOMPARE(end.value("yellowLight").toBool(), false);

        const auto changes = rec.redChanges(0);
        QCOMPARE(changes.size(), 2);
        QCOMPARE(changes[0].second, 4);
        QVERIFY2(changes[0].first >= 500 && changes[0].first <= constructed + 500 + lateTolerance,
                 qPrintable(QString::number(changes[0].first)));
        const qint64 lit = changes[1].first - changes[0].first;
        QVERIFY2(lit >= 4990 && lit <= 5000 + lateTolerance, qPrintable(QString::number(lit)));

        // The yellow lamp blinked while the reds were lit.
        int yellowChanges = 0;
        bool last = false;
        for (const auto &e : rec.events) {
            const bool y = e.state.value("yellowLight").toBool();
            yellowChanges += y != last;
            last = y;
        }
        QVERIFY2(yellowChanges >= 8, qPrintable(QString::number(yellowChanges)));

        // Dark and quiet afterwards.
        const int count = rec.events.size();
        QTest::qWait(700);
        QCOMPARE(rec.events.size(), count);
    }

    // What a unit catching up with this strip is told: the lamp test's lamps are no one's
    // decision, so dark while it runs; afterwards the lamps as they are.
    void decidedStateLeavesTheLampTestOut()
    {
        LumetraController c;
        const auto dark = [](const QJsonObject &s) {
            return litReds(s) == 0 && !s.value("yellowActive").toBool() && !s.value("yellowLight").toBool();
        };
        QVERIFY(c.lampTestRunning());
        QTRY_COMPARE_WITH_TIMEOUT(litReds(c.getState()), 4, stateTimeout);
        QVERIFY(c.lampTestRunning());
        QVERIFY(dark(c.decidedState()));
        QTRY_VERIFY_WITH_TIMEOUT(!c.lampTestRunning(), stateTimeout);
        QVERIFY(dark(c.getState()));
        c.doRollingStart();
        c.toggleYellow();
        QCOMPARE(c.decidedState(), c.getState());
        QCOMPARE(litReds(c.decidedState()), 4);
        QVERIFY(c.decidedState().value("yellowActive").toBool());
    }

    // A unit told the operator's lamps: lights what they show; during its own lamp test dark
    // lamps let the test run on to its dark end, anything lit ends it.
    void showLamps_data()
    {
        QTest::addColumn<bool>("inLampTest");
        QTest::addColumn<int>("reds"); // told: the first `reds` lit
        QTest::addColumn<bool>("yellow");
        QTest::addColumn<int>("litAfter");
        QTest::addColumn<bool>("yellowAfter");
        QTest::addColumn<bool>("lampTestAfter");
        QTest::newRow("lamp test, told dark") << true << 0 << false << 4 << true << true;
        QTest::newRow("lamp test, told four reds") << true << 4 << false << 4 << false << false;
        QTest::newRow("lamp test, told the yellow") << true << 0 << true << 0 << true << false;
        QTest::newRow("lamp test, told a start under way") << true << 2 << false << 0 << false << false;
        QTest::newRow("dark, told four reds") << false << 4 << false << 4 << false << false;
        QTest::newRow("dark, told the yellow") << false << 0 << true << 0 << true << false;
        QTest::newRow("dark, told dark") << false << 0 << false << 0 << false << false;
    }

    void showLamps()
    {
        QFETCH(bool, inLampTest);
        QFETCH(int, reds);
        QFETCH(bool, yellow);
        QFETCH(int, litAfter);
        QFETCH(bool, yellowAfter);
        QFETCH(bool, lampTestAfter);
        LumetraController c;
        QTRY_COMPARE_WITH_TIMEOUT(litReds(c.getState()), 4, stateTimeout);
        if (!inLampTest) {
            c.toggleYellow();
            c.resetReds();
        }
        c.showLamps(reds > 0, reds > 1, reds > 2, reds > 3, yellow);
        // A start under way begins from no red; the rest is at once.
        QCOMPARE(litReds(c.getState()), litAfter);
        QCOMPARE(c.getState().value("yellowActive").toBool(), yellowAfter);
        QCOMPARE(c.lampTestRunning(), lampTestAfter);
    }

    // The strip shows the time of day as 24-hour hh:mm:ss.
    void currentTime()
    {
        LumetraController c;
        const QString text = c.getCurrentTime();
        QVERIFY2(QRegularExpression("^([01][0-9]|2[0-3]):[0-5][0-9]:[0-5][0-9]$").match(text).hasMatch(),
                 qPrintable(text));
    }
};

QTEST_GUILESS_MAIN(TestLumetraController)
#include "tst_lumetracontroller.moc"
