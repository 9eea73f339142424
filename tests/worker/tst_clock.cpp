/*
 * Tests the Clock abstraction. The system clock runs real Qt timers, while a ManualClock's time
 * and timers move only when advance() is called. FiringLog creates timers through whichever Clock
 * it is given, keeps ownership of them, and records each timeout as "name@now", so a test can
 * compare both the order of firings and the clock time seen inside each handler against an
 * expected list. The manual-clock tests cover due times, the order of timers that fall due
 * together, repeating and zero intervals, interval changes, timers started or stopped by a handler
 * during one advance, destroyed timers or clock, and firing on a timer's own thread.
 */
#include <QSignalSpy>
#include <QTest>
#include <QThread>

#include <memory>

#include "Clock.h"
#include "ClockTimer.h"
#include "ManualClock.h"

namespace {

using Timers = std::vector<std::unique_ptr<ClockTimer>>;

// Timers on the clock that note "name@now" in `fired` when they fire.
struct FiringLog
{
    // Holds the clock by reference, because each firing handler reads its nowMs(); handlers must
    // therefore not run after the clock is gone.
    explicit FiringLog(Clock &clock)
        : clock(clock)
    {}

    // Each timer is owned through a unique_ptr in timers, so the returned raw pointer is valid
    // only while that entry lives; the timer is configured but not started, and callers start it.
    ClockTimer *add(const QString &name, int ms, bool singleShot = true)
    {
        timers.emplace_back(clock.createTimer());
        ClockTimer *timer = timers.back().get();
        timer->setSingleShot(singleShot);
        timer->setInterval(ms);
        // The timer itself is the context object, so the connection ends when the timer is
        // destroyed; name is captured by value because callers pass temporaries. The handler sees
        // the due time, not the advance's end: a timer due at 3000 during advance(5) from 2999
        // records "a@3000".
        QObject::connect(timer, &ClockTimer::timeout, timer, [this, name] {
            fired << QStringLiteral("%1@%2").arg(name).arg(clock.nowMs());
        });
        return timer;
    }

    Clock &clock;
    Timers timers;
    QStringList fired;
};

} // namespace

class TestClock : public QObject
{
    Q_OBJECT

  private slots:
    // A real timer, checked against QTimer-like behaviour: inactive with remainingTime() -1 before
    // start, and within 0..30 ms just after start(30).
    void systemClockRunsRealTimers()
    {
        Clock &clock = Clock::system();
        const qint64 before = clock.nowMs();
        std::unique_ptr<ClockTimer> timer(clock.createTimer());
        QVERIFY(!timer->isActive());
        QCOMPARE(timer->remainingTime(), -1);
        timer->setSingleShot(true);
        timer->setTimerType(Qt::PreciseTimer);
        QSignalSpy timeout(timer.get(), &ClockTimer::timeout);
        timer->start(30);
        QVERIFY(timer->isActive());
        QVERIFY(timer->remainingTime() >= 0 && timer->remainingTime() <= 30);
        QVERIFY(timeout.wait(5000));
        // The clock's own reading shows at least the 30 ms interval passed before the timeout.
        QVERIFY(clock.nowMs() - before >= 30);
        QVERIFY(!timer->isActive());
        QCOMPARE(timeout.count(), 1);

        // Stopped, it stays quiet; repeating, it fires again.
        timer->start();
        // start() with no argument reuses the 30 ms from start(30); stopping at once means no
        // timeout in the next 100 ms.
        timer->stop();
        QVERIFY(!timeout.wait(100));
        timer->setSingleShot(false);
        // Three or more timeouts at 10 ms prove a repeating timer keeps firing and stays active.
        timer->start(10);
        QTRY_VERIFY_WITH_TIMEOUT(timeout.count() >= 3, 5000);
        QVERIFY(timer->isActive());
    }

    void manualTimeMovesOnlyWhenAdvanced()
    {
        // A ManualClock begins at the time given, here 1000 ms; with no timers nextDueInMs() is
        // -1, and advance(0) leaves the time as it is.
        ManualClock clock(1000);
        QCOMPARE(clock.nowMs(), 1000);
        QCOMPARE(clock.nextDueInMs(), -1);
        clock.advance(250);
        QCOMPARE(clock.nowMs(), 1250);
        clock.advance(0);
        QCOMPARE(clock.nowMs(), 1250);
    }

    void firesAtItsDueTimeNotBefore()
    {
        ManualClock clock;
        FiringLog log(clock);
        ClockTimer *timer = log.add("a", 3000);
        timer->start();
        QVERIFY(timer->isActive());
        QCOMPARE(timer->remainingTime(), 3000);
        QCOMPARE(clock.activeTimers(), 1);
        // Stopping one millisecond short: nothing has fired, and both remainingTime() and
        // nextDueInMs() report the 1 ms left.
        clock.advance(2999);
        QCOMPARE(log.fired, QStringList());
        QCOMPARE(timer->remainingTime(), 1);
        QCOMPARE(clock.nextDueInMs(), 1);
        // Overshooting by 4 ms fires the timer once at its due time 3000 while the clock ends at
        // 3004; the single-shot timer then leaves the active count, and a later advance does not
        // fire it again.
        clock.advance(5);
        QCOMPARE(log.fired, QStringList{"a@3000"});
        QCOMPARE(clock.nowMs(), 3004);
        QVERIFY(!timer->isActive());
        QCOMPARE(timer->remainingTime(), -1);
        QCOMPARE(clock.activeTimers(), 0);
        clock.advance(10000);
        QCOMPARE(log.fired.size(), 1);
    }

    void zeroIntervalFiresOnTheNextAdvance()
    {
        ManualClock clock;
        FiringLog log(clock);
        // A zero interval does not fire inside start(); it needs an advance, even one of zero.
        log.add("a", 0)->start();
        QCOMPARE(log.fired, QStringList());
        clock.advance(0);
        QCOMPARE(log.fired, QStringList{"a@0"});
    }

    void repeatingFiresAsOftenAsItFits()
    {
        ManualClock clock;
        FiringLog log(clock);
        ClockTimer *timer = log.add("r", 100, false);
        timer->start();
        // A 100 ms repeating timer over 350 ms fires at 100, 200 and 300, leaving 50 ms to the
        // next at 400.
        clock.advance(350);
        QCOMPARE(log.fired, (QStringList{"r@100", "r@200", "r@300"}));
        QVERIFY(timer->isActive());
        QCOMPARE(timer->remainingTime(), 50);
        // A repeating timer of no interval cannot hold the clock: 1 ms apart.
        log.fired.clear();
        // Restarted at 350 with no interval, it fires at once and then every millisecond, so
        // advance(3) gives four firings, 350 to 353, rather than looping at 350 forever.
        timer->start(0);
        clock.advance(3);
        QCOMPARE(log.fired, (QStringList{"r@350", "r@351", "r@352", "r@353"}));
    }

    void firesInDueOrder_data()
    {
        QTest::addColumn<QList<int>>("intervals");
        QTest::addColumn<QStringList>("fired");
        // Timers t0, t1, t2 are named by index and started in that order at 0; they fire by due
        // time, not start order.
        QTest::newRow("later started, earlier due")
            << QList<int>{300, 100, 200} << QStringList{"t1@100", "t2@200", "t0@300"};
        // Equal due times (t0 and t2 at 200) fire in the order the timers were started.
        QTest::newRow("same due time: first started first")
            << QList<int>{200, 100, 200} << QStringList{"t1@100", "t0@200", "t2@200"};
        // A timer due exactly at the end of the advance fires; one due 1 ms later does not.
        QTest::newRow("beyond the advance") << QList<int>{1001, 1000} << QStringList{"t1@1000"};
    }

    void firesInDueOrder()
    {
        QFETCH(QList<int>, intervals);
        QFETCH(QStringList, fired);
        ManualClock clock;
        FiringLog log(clock);
        for (int i = 0; i < intervals.size(); ++i)
            log.add(QStringLiteral("t%1").arg(i), intervals.at(i))->start();
        clock.advance(1000);
        QCOMPARE(log.fired, fired);
    }

    // A handler's own timers take part in the same advance: started, stopped or started again.
    void handlersChangeTimersWithinOneAdvance()
    {
        ManualClock clock;
        FiringLog log(clock);
        ClockTimer *first = log.add("first", 100);
        ClockTimer *started = log.add("started", 50);
        ClockTimer *stopped = log.add("stopped", 150);
        ClockTimer *again = log.add("again", 120);
        ClockTimer *tooLate = log.add("tooLate", 150);
        connect(first, &ClockTimer::timeout, this, [&] {
            started->start();
            stopped->stop();
            again->start();
            tooLate->start();
        });
        first->start();
        stopped->start();
        again->start();
        // Trace: "first" fires at 100; its handler starts "started" due 150, stops "stopped"
        // before its 150, restarts "again" from 120 to 220, and starts "tooLate" due 250, past the
        // 230 reached, so it stays active with 20 ms left.
        clock.advance(230);
        QCOMPARE(log.fired, (QStringList{"first@100", "started@150", "again@220"}));
        QVERIFY(tooLate->isActive());
        QCOMPARE(tooLate->remainingTime(), 20);
        clock.advance(20);
        QCOMPARE(log.fired.last(), QStringLiteral("tooLate@250"));
    }

    void changingTheIntervalStartsAgain()
    {
        ManualClock clock;
        FiringLog log(clock);
        ClockTimer *timer = log.add("a", 100);
        // Setting the interval of a stopped timer does not start it.
        timer->setInterval(500); // stopped: stays stopped
        QVERIFY(!timer->isActive());
        timer->start();
        clock.advance(400);
        // At 400, a new interval of 300 counts from now, so the timer falls due at 700, not at 300
        // or 500 from its start.
        timer->setInterval(300);
        QCOMPARE(timer->interval(), 300);
        clock.advance(299);
        QCOMPARE(log.fired, QStringList());
        clock.advance(1);
        QCOMPARE(log.fired, QStringList{"a@700"});
    }

    void goneTimersNeverFire()
    {
        auto clock = std::make_unique<ManualClock>();
        FiringLog log(*clock);
        log.add("a", 10)->start();
        log.add("b", 20)->start();
        // Destroying timer "a" before its due time removes it from the clock, so only "b" fires.
        log.timers.front().reset();
        clock->advance(100);
        QCOMPARE(log.fired, QStringList{"b@20"});
        // The clock may go first.
        log.timers.back()->start();
        // With the clock destroyed, the still-active timer must accept stop() and its own
        // destruction.
        clock.reset();
        log.timers.back()->stop();
        log.timers.clear();
    }

    // A timer fires on the thread it belongs to, and advance() returns once its handler has run.
    void firesOnItsOwnThread()
    {
        ManualClock clock;
        QThread worker;
        worker.start();
        QObject home;
        home.moveToThread(&worker);
        ClockTimer *timer = nullptr;
        ClockTimer *chained = nullptr;
        QList<QThread *> threads;
        QStringList fired;
        QMetaObject::invokeMethod(
            &home,
            [&] {
                // Created from inside the worker thread with home passed in, so both timers live
                // on the worker's thread.
                timer = clock.createTimer(&home);
                chained = clock.createTimer(&home);
                chained->setSingleShot(true);
                connect(chained, &ClockTimer::timeout, &home,
                        [&] { fired << QStringLiteral("chained@%1").arg(clock.nowMs()); });
                timer->setSingleShot(true);
                connect(timer, &ClockTimer::timeout, &home, [&] {
                    threads << QThread::currentThread();
                    fired << QStringLiteral("timer@%1").arg(clock.nowMs());
                    chained->start(500);
                });
                timer->start(3000);
            },
            Qt::BlockingQueuedConnection);
        // BlockingQueuedConnection makes invokeMethod return only after the lambda ran on the
        // worker, so the started timer is already counted here.
        QCOMPARE(clock.activeTimers(), 1);
        // The timer fires at 3000 on the worker thread; its handler starts "chained" for 500 ms,
        // due 3500, just beyond 3499. The checks need no QTRY because advance() returns after the
        // handler ran.
        clock.advance(3499);
        QCOMPARE(fired, QStringList{"timer@3000"});
        QCOMPARE(threads, QList<QThread *>{&worker});
        // The last millisecond reaches 3500, where the timer started inside a handler fires.
        clock.advance(1);
        QCOMPARE(fired, (QStringList{"timer@3000", "chained@3500"}));

        // Stopped there before it falls due: nothing fires.
        QMetaObject::invokeMethod(
            &home,
            [&] {
                // Started and stopped within the same call on the worker, so it never becomes due.
                timer->start(10);
                timer->stop();
            },
            Qt::BlockingQueuedConnection);
        clock.advance(100);
        QCOMPARE(fired.size(), 2);
        // The worker is stopped and joined before home and the timers go out of scope.
        worker.quit();
        QVERIFY(worker.wait(5000));
    }
};

QTEST_GUILESS_MAIN(TestClock)
#include "tst_clock.moc"
