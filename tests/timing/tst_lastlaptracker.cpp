/*
 * Checks that LastLapTracker caps both how many cars it remembers and how long a registration may
 * be, that cars it already knows keep counting past the cap, and that endRun empties the table so
 * a new run fills it again.
 */
#include <QTest>

#include "LastLapTracker.h"

namespace {

QByteArray car(int number)
{
    return QByteArray::number(number);
}

} // namespace

class TestLastLapTracker : public QObject
{
    Q_OBJECT

private slots:
    // A stream of made-up cars fills the table only so far; the cars already known go on
    // counting, and the leader's crossing still begins the last lap.
    void madeUpCarsAreBounded_data()
    {
        QTest::addColumn<QByteArray>("leader");
        QTest::addColumn<bool>("lastLap");
        QTest::newRow("among the first") << car(7) << true;
        // The longest allowed number takes the first slot, so car numbers 0 to maxCars-2 fill the
        // remaining maxCars-1 slots, and maxCars-1 is the first number turned away.
        QTest::newRow("last that found room") << car(LastLapTracker::maxCars - 2) << true;
        QTest::newRow("beyond the table") << car(LastLapTracker::maxCars - 1) << false;
        QTest::newRow("number too long")
            << QByteArray(LastLapTracker::maxRegistrationLength + 1, '9') << false;
        QTest::newRow("longest number kept")
            << QByteArray(LastLapTracker::maxRegistrationLength, '8') << true;
    }

    void madeUpCarsAreBounded()
    {
        QFETCH(QByteArray, leader);
        QFETCH(bool, lastLap);
        LastLapTracker tracker;
        // Registered before the 200000 numbered cars, so the longest allowed number is already
        // known when the table fills.
        tracker.passing(QByteArray(LastLapTracker::maxRegistrationLength, '8'), 60000);
        for (int i = 0; i < 200000; ++i)
            tracker.passing(car(i), 60000);
        // One character over the limit: it is never stored, so the count stays at maxCars.
        tracker.passing(QByteArray(LastLapTracker::maxRegistrationLength + 1, '9'), 60000);
        QCOMPARE(tracker.knownCars(), LastLapTracker::maxCars);

        // The latest lap of the leader: 40 s, with 30 s to go.
        tracker.passing(leader, 40000);
        // For a leader the tracker knows, 30 s to go against a 40 s lap makes heartbeat report the
        // last lap. A leader it never stored gives false.
        tracker.leaderPosition(5, leader, 30000);
        QCOMPARE(tracker.heartbeat(false), lastLap);
        QCOMPARE(tracker.knownCars(), LastLapTracker::maxCars);
    }

    void newRunHasRoomAgain()
    {
        LastLapTracker tracker;
        for (int i = 0; i < LastLapTracker::maxCars + 10; ++i)
            tracker.passing(car(i), 60000);
        tracker.endRun();
        QCOMPARE(tracker.knownCars(), 0);
        tracker.passing(car(LastLapTracker::maxCars + 5), 40000);
        tracker.leaderPosition(1, car(LastLapTracker::maxCars + 5), 30000);
        // Room again after endRun: a car numbered beyond the old cap is counted, and its crossing
        // begins the last lap.
        QVERIFY(tracker.heartbeat(false));
    }
};

QTEST_GUILESS_MAIN(TestLastLapTracker)
#include "tst_lastlaptracker.moc"
