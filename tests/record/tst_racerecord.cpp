/*
 * Drives a RaceRecord on a fake clock and a fresh temporary folder per test. Each test feeds it
 * lamp events, texts, run names and feed data, then checks what the store holds for the day, the
 * CSV it writes and the signals it emits. init gives every test a new folder, a reset clock and
 * cleared settings, so nothing carries over from one test to the next. makeRecord ties each record
 * to that folder and clock, so a second call in the same test reopens the same database, as a
 * restart would. The data-driven actions test turns a small command language into calls and
 * compares the rows that describe renders.
 */
#include <QFile>
#include <QJsonObject>
#include <QMetaEnum>
#include <QSettings>
#include <QSignalSpy>
#include <QSysInfo>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

#include "FakeRecordClock.h"
#include "RecordRows.h"
#include "RaceRecord.h"

namespace {

// Defaults match what the tests pass for events other than RedLit and LightsOut: screen origin,
// red 0 and holdMs -1.
LampEvent lamp(LampEvent::Kind kind, const ActionOrigin &origin = ActionOrigin::Screen, int red = 0,
               qint64 holdMs = -1)
{
    LampEvent event;
    event.kind = kind;
    event.origin = origin;
    event.red = red;
    event.holdMs = holdMs;
    return event;
}

// Builds the feed object that setFeed takes: flag, time of day and elapsed text, with runMode
// always LAPS. The rows written afterwards carry these feed values.
QJsonObject runData(const QString &flag, const QString &timeOfDay, const QString &elapsed)
{
    return {{QStringLiteral("flagState"), flag},
            {QStringLiteral("timeOfDay"), timeOfDay},
            {QStringLiteral("elapsedTime"), elapsed},
            {QStringLiteral("runMode"), QStringLiteral("LAPS")}};
}

} // namespace

// QTest runs each private slot as a test, with init before it and cleanup after it, and with
// initTestCase once at the start.
class TestRaceRecord : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void actions_data();
    void actions();
    void feedValuesOnEveryRow();
    void holdIsLiveWhileTheRedsAreHeld();
    void lastStartsKeepTodaysTen();
    void lastStartsSurviveARestart();
    void holdLimitIsStored();
    void csvOfADay();
    void kindsKeepTheirStoredTexts();
    void daysOlderThanAYearGoAtStart();
    void systemClockKeepsTheLocalOffset();
    void unwritableFolderIsReported();
    void feedResetEndsTheRun();
    void csvNeutralisesFormulas_data();
    void csvNeutralisesFormulas();
    void exportRunsOffTheScreenThreadAndCounts();
    void exportOfADayWithFewerStartsThanListedIsNotSaved();

private:
    // Every record made here shares the current temporary folder, the store's default byte bound
    // and m_clock. Two records made in one test therefore read and write the same database file.
    std::unique_ptr<RaceRecord> makeRecord();

    // Held by pointer so that init can replace it and cleanup can destroy it. Destroying it
    // deletes the folder along with the database inside.
    std::unique_ptr<QTemporaryDir> m_dir;
    // Tests advance this clock, and each record sees the change through clock(). Both wall time
    // and the monotonic time move together.
    FakeRecordClock m_clock;
};

void TestRaceRecord::initTestCase()
{
    // These names choose the store that a default-constructed QSettings uses. That keeps init's
    // clear and the hold-limit check inside this test's own settings.
    QCoreApplication::setOrganizationName(QStringLiteral("Orvenna"));
    QCoreApplication::setApplicationName(QStringLiteral("tst_racerecord"));
}

void TestRaceRecord::init()
{
    // A new folder per test means each first record starts without a database file.
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
    // Resetting the clock makes every test start at the same wall time. The export file name and
    // the +02:00 offset checked below depend on that starting time.
    m_clock = FakeRecordClock();
    // Clears settings so that a hold limit stored by holdLimitIsStored cannot change the default
    // that later tests read.
    QSettings().clear();
}

void TestRaceRecord::cleanup()
{
    m_dir.reset();
}

std::unique_ptr<RaceRecord> TestRaceRecord::makeRecord()
{
    return std::make_unique<RaceRecord>(m_dir->path(), RecordStore::defaultMaxBytes, m_clock.clock());
}

void TestRaceRecord::actions_data()
{
    // Each action: "<ms after the first> <what> [detail]" with "@ORIGIN" after <what> for an
    // origin other than the screen: lamp events (lamp-test, lamp-test-end, standing, rolling,
    // red N, out HOLD_MS, reset, yellow-on, yellow-off), text TEXT, run NAME. Origins: key,
    // push-button, unit, link, phone:SESSION, start-up.
    QTest::addColumn<QStringList>("actions");
    // Expected rows read "<ms since first action> kind|detail|source|hold".
    QTest::addColumn<QStringList>("rows");

    // Four reds are lit one second apart, and the lights go out 1500 ms after the fourth: 3020 +
    // 1500 = 4520. The start row takes "standing" as its detail from the earlier standing start,
    // and 1500 as its hold.
    QTest::newRow("standing start from the keyboard")
        << QStringList{"0 standing@key", "20 red@key 1", "1020 red@key 2", "2020 red@key 3",
                       "3020 red@key 4", "4520 out@key 1500"}
        << QStringList{"0 standing_start||key|", "20 red|1|key|", "1020 red|2|key|", "2020 red|3|key|",
                       "3020 red|4|key|", "4520 start|standing|key|1500"};
    QTest::newRow("rolling start from the screen")
        << QStringList{"0 rolling", "830 out 830"}
        << QStringList{"0 rolling_start||screen|", "830 start|rolling|screen|830"};
    // A reset before the fourth red produces a reset row and no start row.
    QTest::newRow("standing start put out before the fourth red")
        << QStringList{"0 standing", "20 red 1", "1020 red 2", "1500 reset"}
        << QStringList{"0 standing_start||screen|", "20 red|1|screen|", "1020 red|2|screen|",
                       "1500 reset||screen|"};
    QTest::newRow("reset with nothing lit")
        << QStringList{"0 reset"} << QStringList{"0 reset||screen|"};
    QTest::newRow("yellow from a push-button, off from the screen")
        << QStringList{"0 yellow-on@push-button", "5000 yellow-off"}
        << QStringList{"0 yellow_on||push-button|", "5000 yellow_off||screen|"};
    // The unit origin is stored under the source text "unit push-button".
    QTest::newRow("the unit's push-button on the operator")
        << QStringList{"0 rolling@unit", "400 out@unit 400"}
        << QStringList{"0 rolling_start||unit push-button|", "400 start|rolling|unit push-button|400"};
    QTest::newRow("the unit records what the link told it")
        << QStringList{"0 rolling@link", "2100 out@link 2100"}
        << QStringList{"0 rolling_start||link|", "2100 start|rolling|link|2100"};
    // A standing start issued at the same millisecond as the lights out gives a standing_start
    // row. It does not produce a second start row.
    QTest::newRow("a standing start again while the reds are held is the start")
        << QStringList{"0 rolling", "1200 out 1200", "1200 standing"}
        << QStringList{"0 rolling_start||screen|", "1200 start|rolling|screen|1200",
                       "1200 standing_start||screen|"};
    QTest::newRow("text on the panel, the lamp test")
        << QStringList{"0 text Pit lane closed, wait", "0 lamp-test@start-up", "5500 lamp-test-end@start-up"}
        << QStringList{"0 text|Pit lane closed, wait|screen|", "0 lamp_test||start-up|",
                       "5500 lamp_test_end||start-up|"};
    // The phone's session text follows a fixed prefix in the source column. Both the text row and
    // the yellow row carry that source.
    QTest::newRow("a phone's origin")
        << QStringList{"0 text@phone:10.0.0.7 Rain, pit lane open", "10 yellow-on@phone:10.0.0.7"}
        << QStringList{"0 text|Rain, pit lane open|телефон 10.0.0.7|", "10 yellow_on||телефон 10.0.0.7|"};
    // Run rows always have the source "feed", because recordRunStart takes no origin.
    QTest::newRow("run announced by the feed")
        << QStringList{"0 run Heat 3 Juniors"} << QStringList{"0 run|Heat 3 Juniors|feed|"};
}

void TestRaceRecord::actions()
{
    QFETCH(QStringList, actions);
    QFETCH(QStringList, rows);

    // An action word that is not in this map fails the test, and the failure message quotes the
    // whole action.
    const QHash<QString, LampEvent::Kind> kinds{
        {"lamp-test", LampEvent::LampTestStarted}, {"lamp-test-end", LampEvent::LampTestEnded},
        {"standing", LampEvent::StandingStart},    {"rolling", LampEvent::RollingStart},
        {"red", LampEvent::RedLit},                {"out", LampEvent::LightsOut},
        {"reset", LampEvent::Reset},               {"yellow-on", LampEvent::YellowOn},
        {"yellow-off", LampEvent::YellowOff},
    };
    // Phone is absent here because its word carries a session after the colon; the loop below
    // handles it separately.
    const QHash<QString, ActionOrigin::Kind> origins{
        {"key", ActionOrigin::Key},   {"push-button", ActionOrigin::PushButton},
        {"unit", ActionOrigin::UnitPushButton}, {"link", ActionOrigin::Link},
        {"start-up", ActionOrigin::StartUp},
    };
    auto record = makeRecord();
    // Taken before any advance, so describe renders each row's time as milliseconds since the
    // first action.
    const qint64 startMs = m_clock.wall.toMSecsSinceEpoch();
    qint64 at = 0;
    for (const QString &action : actions) {
        const QStringList words = action.split(QLatin1Char(' '));
        const qint64 ms = words.value(0).toLongLong();
        // Moves the clock by the gap since the previous action: "20 red" followed by "1020 red"
        // advances 1000. Equal times advance by 0, which is how the row at 1200 gets two actions.
        m_clock.advance(ms - at);
        at = ms;
        // "red@key" splits into "red" and "key". Without an @ the origin word is empty, which
        // selects the screen.
        const QString what = words.value(1).section(QLatin1Char('@'), 0, 0);
        const QString from = words.value(1).section(QLatin1Char('@'), 1);
        const ActionOrigin origin = from.isEmpty() ? ActionOrigin(ActionOrigin::Screen)
                                    : from.startsWith(QLatin1String("phone:"))
                                        ? ActionOrigin(ActionOrigin::Phone, from.mid(6))
                                        : ActionOrigin(origins.value(from));
        // Rejoins every word after the second, so texts containing spaces come through whole.
        const QString rest = words.mid(2).join(QLatin1Char(' '));
        if (what == QLatin1String("text")) {
            record->recordText(rest, origin);
        } else if (what == QLatin1String("run")) {
            record->recordRunStart(rest);
        } else {
            QVERIFY2(kinds.contains(what), qPrintable(action));
            const LampEvent::Kind kind = kinds.value(what);
            // The red number applies only to RedLit and the hold only to LightsOut. Every other
            // kind gets 0 and -1, matching lamp's defaults.
            record->recordLampEvent(lamp(kind, origin, kind == LampEvent::RedLit ? rest.toInt() : 0,
                                         kind == LampEvent::LightsOut ? rest.toLongLong() : -1));
        }
    }
    QCOMPARE(describe(record->store().rowsOfDay(m_clock.wall.date()), startMs), rows);
}

// Every row carries the feed values that were current when it was recorded. A flag change writes a
// flag row of its own, and from a run row onward each row carries that run's name.
void TestRaceRecord::feedValuesOnEveryRow()
{
    auto record = makeRecord();
    // A flag of only spaces is stored as an empty flag and writes no flag row. Compare the first
    // expected row, whose flag cell is empty.
    record->setFeed(runData(QStringLiteral("      "), QStringLiteral("14:03:20"), QStringLiteral("00:00:00")));
    record->recordRunStart(QStringLiteral("Final A"));
    record->setFeed(runData(QStringLiteral("GREEN"), QStringLiteral("14:03:21"), QStringLiteral("00:00:01")));
    record->recordLampEvent(lamp(LampEvent::RollingStart));
    m_clock.advance(640);
    // The flag stays GREEN here, so only the time and elapsed values change and no new flag row
    // appears.
    record->setFeed(runData(QStringLiteral("GREEN"), QStringLiteral("14:03:22"), QStringLiteral("00:00:02")));
    record->recordLampEvent(lamp(LampEvent::LightsOut, ActionOrigin::Screen, 0, 640));
    // The FINISH flag row is written before Final B's run row. It therefore still carries the name
    // Final A.
    record->setFeed(runData(QStringLiteral("FINISH"), QStringLiteral("14:20:00"), QStringLiteral("00:16:39")));
    record->recordRunStart(QStringLiteral("Final B"));

    const QVector<RecordRow> rows = record->store().rowsOfDay(m_clock.wall.date());
    QStringList seen;
    for (const RecordRow &row : rows)
        seen << QStringList{row.kind, row.detail, row.source, row.feedTimeOfDay, row.feedElapsed, row.flag,
                            row.runName}
                    .join(QLatin1Char('|'));
    QCOMPARE(seen, (QStringList{
                       "run|Final A|feed|14:03:20|00:00:00||Final A",
                       "flag|GREEN|feed|14:03:21|00:00:01|GREEN|Final A",
                       "rolling_start||screen|14:03:21|00:00:01|GREEN|Final A",
                       "start|rolling|screen|14:03:22|00:00:02|GREEN|Final A",
                       "flag|FINISH|feed|14:20:00|00:16:39|FINISH|Final A",
                       "run|Final B|feed|14:20:00|00:16:39|FINISH|Final B",
                   }));
    // Row 3 is the start row, and its hold is the 640 passed with LightsOut.
    QCOMPARE(rows.at(3).holdMs, 640);
}

void TestRaceRecord::holdIsLiveWhileTheRedsAreHeld()
{
    auto record = makeRecord();
    QSignalSpy holding(record.get(), &RaceRecord::holdingChanged);
    QSignalSpy hold(record.get(), &RaceRecord::holdMsChanged);
    // holding() is false until the fourth red is lit.
    QVERIFY(!record->holding());

    record->recordLampEvent(lamp(LampEvent::StandingStart));
    for (int red = 1; red <= 3; ++red)
        record->recordLampEvent(lamp(LampEvent::RedLit, ActionOrigin::Screen, red));
    QVERIFY(!record->holding());
    record->recordLampEvent(lamp(LampEvent::RedLit, ActionOrigin::Screen, 4));
    QVERIFY(record->holding());
    // Holding begins at the fourth red, with the hold counter starting from 0.
    QCOMPARE(record->holdMs(), 0);

    m_clock.advance(700);
    // Clearing first means the wait catches a tick that comes after the advance. That tick reads
    // 700 from the fake monotonic clock.
    hold.clear();
    QVERIFY(hold.wait());
    QCOMPARE(record->holdMs(), 700);

    m_clock.advance(1234 - 700);
    record->recordLampEvent(lamp(LampEvent::LightsOut, ActionOrigin::Screen, 0, 1234));
    QVERIFY(!record->holding());
    QCOMPARE(record->holdMs(), 1234);
    // There are exactly two changes: on at the fourth red and off at lights out.
    QCOMPARE(holding.count(), 2);
    // No more ticks once the reds are out.
    hold.clear();
    m_clock.advance(500);
    // No holdMsChanged arrives within three tick periods once the reds are out, and holdMs stays
    // at the final hold.
    QVERIFY(!hold.wait(3 * RaceRecord::holdTickMs));
    QCOMPARE(record->holdMs(), 1234);
}

// Twelve starts are recorded, with holds of 100 ms up to 1200 ms. Only lastStartsShown of them
// remain, and only starts recorded on the current day are listed.
void TestRaceRecord::lastStartsKeepTodaysTen()
{
    auto record = makeRecord();
    QSignalSpy changed(record.get(), &RaceRecord::lastStartsChanged);
    record->setFeed(runData(QStringLiteral("GREEN"), QStringLiteral("10:00:00"), QStringLiteral("00:00:00")));
    for (int i = 1; i <= 12; ++i) {
        record->recordLampEvent(lamp(LampEvent::RollingStart));
        // The i-th start is held for 100*i ms, and the clock moves by the same amount.
        m_clock.advance(100 * i);
        record->recordLampEvent(lamp(LampEvent::LightsOut, ActionOrigin::Screen, 0, 100 * i));
        m_clock.advance(60000);
    }
    // lastStartsChanged fires once per start, even after the list is full.
    QCOMPARE(changed.count(), 12);
    const QVariantList starts = record->lastStarts();
    QCOMPARE(starts.size(), RaceRecord::lastStartsShown);
    const QVariantMap last = starts.last().toMap();
    QCOMPARE(last.value("holdMs").toInt(), 1200);
    QCOMPARE(last.value("kind").toString(), QStringLiteral("rolling"));
    QCOMPARE(last.value("flag").toString(), QStringLiteral("GREEN"));
    // The oldest entry kept is the third start, 300 ms; the first two, 100 and 200, have been
    // dropped.
    QCOMPARE(starts.first().toMap().value("holdMs").toInt(), 300);
    // The time text keeps the fake clock's UTC offset.
    QVERIFY(last.value("time").toString().endsWith("+02:00"));

    // A start on the next day empties the list.
    m_clock.advance(24 * 3600 * 1000);
    record->recordLampEvent(lamp(LampEvent::RollingStart));
    m_clock.advance(50);
    record->recordLampEvent(lamp(LampEvent::LightsOut, ActionOrigin::Screen, 0, 50));
    QCOMPARE(record->lastStarts().size(), 1);
}

void TestRaceRecord::lastStartsSurviveARestart()
{
    {
        auto record = makeRecord();
        for (int hold : {400, 900}) {
            record->recordLampEvent(lamp(LampEvent::RollingStart));
            m_clock.advance(hold);
            record->recordLampEvent(lamp(LampEvent::LightsOut, ActionOrigin::Screen, 0, hold));
        }
        // Waiting for committed ensures both start rows are in the file before the second record
        // opens it.
        QSignalSpy committed(record.get(), &RaceRecord::committed);
        QVERIFY(committed.wait());
    }
    auto record = makeRecord();
    QSignalSpy changed(record.get(), &RaceRecord::lastStartsChanged);
    // The reopened record fills its last-starts list from the database and signals once that is
    // done. The list is then in recording order.
    QVERIFY(changed.wait());
    const QVariantList starts = record->lastStarts();
    QCOMPARE(starts.size(), 2);
    QCOMPARE(starts.at(0).toMap().value("holdMs").toInt(), 400);
    QCOMPARE(starts.at(1).toMap().value("holdMs").toInt(), 900);
}

// setHoldLimitMs emits once and stores the value under record/holdLimitMs. A new record then
// starts with the stored value instead of the default.
void TestRaceRecord::holdLimitIsStored()
{
    {
        auto record = makeRecord();
        QCOMPARE(record->holdLimitMs(), RaceRecord::defaultHoldLimitMs);
        QSignalSpy changed(record.get(), &RaceRecord::holdLimitMsChanged);
        record->setHoldLimitMs(3500);
        QCOMPARE(changed.count(), 1);
    }
    QCOMPARE(QSettings().value("record/holdLimitMs").toInt(), 3500);
    QCOMPARE(makeRecord()->holdLimitMs(), 3500);
}

void TestRaceRecord::csvOfADay()
{
    auto record = makeRecord();
    record->recordLampEvent(lamp(LampEvent::LampTestStarted, ActionOrigin::StartUp));
    m_clock.advance(60000);
    record->setFeed(runData(QStringLiteral("      "), QStringLiteral("14:04:20"), QStringLiteral("00:00:00")));
    // The commas and quotes in the name exercise the CSV quoting.
    record->recordRunStart(QStringLiteral("Heat 2, \"Seniors\""));
    m_clock.advance(1000);
    record->recordLampEvent(lamp(LampEvent::StandingStart, ActionOrigin::Key));
    // lastSequence identifies the row just written, so a gantry confirmation can be attached to
    // that exact row.
    const qint64 standingStart = record->lastSequence();
    // The unit's confirmation of a row already on disk (reading the day writes what waits), and
    // below of rows still queued.
    QCOMPARE(record->store().rowsOfDay(m_clock.wall.date()).last().gantryMs, qint64(-1));
    record->recordGantryMs(standingStart, 31);
    m_clock.advance(20);
    for (int red = 1; red <= 4; ++red) {
        record->recordLampEvent(lamp(LampEvent::RedLit, ActionOrigin::Key, red));
        // The first and fourth reds are confirmed while their rows may still be waiting in the
        // queue.
        if (red == 1)
            record->recordGantryMs(record->lastSequence(), 12);
        if (red == 4)
            record->recordGantryMs(record->lastSequence(), 9);
        // Reds are one second apart, and the fourth is held 1480 ms, matching the hold passed with
        // LightsOut.
        m_clock.advance(red < 4 ? 1000 : 1480);
    }
    record->recordLampEvent(lamp(LampEvent::LightsOut, ActionOrigin::PushButton, 0, 1480));
    m_clock.advance(30);
    // The flag changes to GREEN after the start, which writes a flag row.
    record->setFeed(runData(QStringLiteral("GREEN"), QStringLiteral("14:04:26"), QStringLiteral("00:00:01")));
    m_clock.advance(5000);
    record->recordText(QStringLiteral("Black flag\nKart 12"), ActionOrigin::Screen);

    QFile expectedFile(QStringLiteral(RECORD_DATA "/expected-day.csv"));
    QVERIFY(expectedFile.open(QIODevice::ReadOnly));
    // The host is this machine's.
    const QString expected =
        QString::fromUtf8(expectedFile.readAll()).replace(QStringLiteral(",HOST,"), QLatin1Char(',') + QSysInfo::machineHostName() + QLatin1Char(','));

    const QString csv = record->dayCsv(m_clock.wall.date());
    // Every record ends in CRLF; the file in the repository has plain line ends.
    QCOMPARE(csv.count(QStringLiteral("\r\n")), 11);
    QCOMPARE(QString(csv).replace(QStringLiteral("\r\n"), QStringLiteral("\n")), expected);

    const QString folder = m_dir->filePath(QStringLiteral("export"));
    const QString path = record->exportDay(m_clock.wall.date(), folder);
    // The export file is named race-record- followed by the day's ISO date, inside the folder
    // passed.
    QCOMPARE(path, folder + QStringLiteral("/race-record-2026-06-14.csv"));
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    // The file is a UTF-8 byte order mark followed by exactly the text that dayCsv returns.
    QCOMPARE(file.readAll(), QByteArray("\xEF\xBB\xBF") + csv.toUtf8());

    // The default folder is the record's own; the default day is today.
    const QString todays = record->exportDay();
    QCOMPARE(QFileInfo(todays).absolutePath(), QFileInfo(record->databasePath()).absolutePath());
    QVERIFY(QFile::exists(todays));
    // Another day has the header alone.
    QCOMPARE(record->dayCsv(QDate(2026, 6, 13)).count(QStringLiteral("\r\n")), 1);
}

void TestRaceRecord::kindsKeepTheirStoredTexts()
{
    // Existing databases and CSV files hold these texts.
    const QStringList stored{"lamp_test", "lamp_test_end", "standing_start", "rolling_start", "red", "start",
                             "reset", "yellow_on", "yellow_off", "text", "run", "flag", "start_ignored",
                             "rows_lost", "day_full", "feed_reset"};
    // QMetaEnum lists the keys in declaration order, so position i must match the i-th stored
    // text.
    const QMetaEnum kinds = QMetaEnum::fromType<RecordKind::Kind>();
    // Equal counts mean that adding a kind without adding its stored text fails here.
    QCOMPARE(kinds.keyCount(), stored.size());
    for (int i = 0; i < kinds.keyCount(); ++i) {
        const auto kind = RecordKind::Kind(kinds.value(i));
        QCOMPARE(RecordKind::text(kind), stored.at(i));
        QCOMPARE(RecordKind::fromText(stored.at(i)), std::optional<RecordKind::Kind>(kind));
    }
    // fromText is case sensitive and rejects the empty string.
    QVERIFY(!RecordKind::fromText(QStringLiteral("Start")));
    QVERIFY(!RecordKind::fromText(QString()));
}

// Each makeRecord here is a temporary object, destroyed at the end of its statement, so each line
// is a separate program run. Old days are removed when a record is constructed.
void TestRaceRecord::daysOlderThanAYearGoAtStart()
{
    const QDate first = m_clock.wall.date();
    makeRecord()->recordText(QStringLiteral("first day"), ActionOrigin::Screen);
    // Widened to qint64 before multiplying, because days × 86,400,000 ms passes the int range
    // after about 24 days.
    m_clock.advance(qint64(RecordStore::keepDays - 1) * 24 * 3600 * 1000);
    makeRecord()->recordText(QStringLiteral("365 days later"), ActionOrigin::Screen);
    QCOMPARE(makeRecord()->store().rowsOfDay(first).size(), 1);
    m_clock.advance(24 * 3600 * 1000);
    auto record = makeRecord();
    // One more day later, the new record has removed the first day, while the later day stays.
    QVERIFY(record->store().rowsOfDay(first).isEmpty());
    QCOMPARE(record->store().rowsOfDay(first.addDays(RecordStore::keepDays - 1)).size(), 1);
}

void TestRaceRecord::systemClockKeepsTheLocalOffset()
{
    // Checked twice against local time: same UTC offset, same date and within a minute. The
    // monotonic reading does not go backwards.
    const RecordClock clock = RecordClock::system();
    for (int i = 0; i < 2; ++i) {
        const QDateTime local = QDateTime::currentDateTime();
        const QDateTime wall = clock.wall();
        QCOMPARE(wall.offsetFromUtc(), local.offsetFromUtc());
        QVERIFY(qAbs(wall.toMSecsSinceEpoch() - local.toMSecsSinceEpoch()) < 60000);
        QCOMPARE(wall.date(), local.date());
    }
    const qint64 first = clock.monotonicMs();
    QVERIFY(clock.monotonicMs() >= first);
}

void TestRaceRecord::unwritableFolderIsReported()
{
    // A file where the folder should be: the record cannot be opened.
    const QString blocked = m_dir->filePath(QStringLiteral("blocked"));
    QFile file(blocked);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.close();
    // A file occupies the folder's path, so the folder cannot be created.
    RaceRecord record(blocked, RecordStore::defaultMaxBytes, m_clock.clock());
    QSignalSpy error(&record, &RaceRecord::writeErrorChanged);
    // The write error is reported through a signal rather than at construction.
    QVERIFY(error.wait());
    QVERIFY(!record.writeError().isEmpty());
    // The screen goes on; the rows wait in memory and are written once the folder can be made.
    record.recordLampEvent(lamp(LampEvent::RollingStart));
    record.recordLampEvent(lamp(LampEvent::LightsOut, ActionOrigin::Screen, 0, 0));
    // Reading the day includes rows still held in memory, so both rows appear even though none is
    // on disk.
    QCOMPARE(record.store().rowsOfDay(m_clock.wall.date()).size(), 2);
    QCOMPARE(record.store().pendingRows(), 2);
    QCOMPARE(record.lastStarts().size(), 1);
    QVERIFY(QFile::remove(blocked));
    // check() retries writing at once, rather than waiting. Once the blocking file is removed, it
    // creates the folder and flushes the queued rows.
    record.store().check();
    QCOMPARE(record.store().pendingRows(), 0);
    QTRY_VERIFY(record.writeError().isEmpty());
    QVERIFY(QFile::exists(record.databasePath()));
    QCOMPARE(record.store().rowsOfDay(m_clock.wall.date()).size(), 2);
}

// A feed reset writes a feed_reset row with no run name. It also ends the run, so later rows carry
// an empty run name.
void TestRaceRecord::feedResetEndsTheRun()
{
    auto record = makeRecord();
    record->recordRunStart(QStringLiteral("Heat 2"));
    record->recordText(QStringLiteral("during"), ActionOrigin::Screen);
    record->recordFeedReset();
    record->recordText(QStringLiteral("after"), ActionOrigin::Screen);
    QStringList rows;
    for (const RecordRow &row : record->store().rowsOfDay(m_clock.wall.date()))
        rows << row.kind + QLatin1Char('|') + row.detail + QLatin1Char('|') + row.source + QLatin1Char('|') + row.runName;
    QCOMPARE(rows, (QStringList{"run|Heat 2|feed|Heat 2", "text|during|screen|Heat 2", "feed_reset||feed|",
                                "text|after|screen|"}));
}

// A cell that starts with =, + , - or @ gets a leading apostrophe. A cell that also contains a
// comma is then quoted whole, apostrophe included. An = inside the text and an empty text are left
// as they are.
void TestRaceRecord::csvNeutralisesFormulas_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("cell");
    QTest::newRow("sum") << "=SUM(A1:A9)" << "'=SUM(A1:A9)";
    QTest::newRow("plus") << "+7 laps" << "'+7 laps";
    QTest::newRow("minus") << "-1 lap, kart 7" << "\"'-1 lap, kart 7\"";
    QTest::newRow("at") << "@kart12" << "'@kart12";
    QTest::newRow("a command") << "=cmd|' /C calc'!A0" << "'=cmd|' /C calc'!A0";
    QTest::newRow("inside") << "Kart 12 = out" << "Kart 12 = out";
    QTest::newRow("empty") << "" << "";
}

void TestRaceRecord::csvNeutralisesFormulas()
{
    QFETCH(QString, text);
    QFETCH(QString, cell);
    auto record = makeRecord();
    record->setFeed(runData(text, text, text));
    record->recordText(text, ActionOrigin::Screen);
    const QStringList lines = record->dayCsv(m_clock.wall.date()).split(QStringLiteral("\r\n"));
    // The text row: detail, feed time, feed elapsed and flag are the operator's or the feed's
    // texts.
    const QString line = lines.value(lines.size() - 2);
    QVERIFY2(line.contains(QStringLiteral(",text,") + cell + QLatin1Char(',')), qPrintable(line));
    // The feed cells follow the detail: time of day, elapsed, then flag. A blank flag is stored
    // empty, as in feedValuesOnEveryRow.
    QVERIFY2(line.contains(QLatin1Char(',') + cell + QLatin1Char(',') + cell + QLatin1Char(',')
                           + (text.trimmed().isEmpty() ? QString() : cell) + QLatin1Char(',')),
             qPrintable(line));
}

// saveDay works in the background: exporting() stays true until exported fires. The signal's
// arguments are the path, the number of rows and whether the file was saved.
void TestRaceRecord::exportRunsOffTheScreenThreadAndCounts()
{
    auto record = makeRecord();
    for (int i = 0; i < 3; ++i) {
        record->recordLampEvent(lamp(LampEvent::RollingStart));
        m_clock.advance(1000);
        record->recordLampEvent(lamp(LampEvent::LightsOut, ActionOrigin::Key, 0, 1000));
    }
    const QString folder = m_dir->filePath(QStringLiteral("export"));
    QSignalSpy exported(record.get(), &RaceRecord::exported);
    // A null QDate selects the current day, as the file name checked below shows.
    record->saveDay(QDate(), folder);
    QVERIFY(record->exporting());
    QVERIFY(exported.wait());
    QVERIFY(!record->exporting());
    // Three starts of two rows each make 6 rows; the file adds a header, giving 7 CRLFs.
    QCOMPARE(exported.at(0).at(1).toInt(), 6);
    QVERIFY(exported.at(0).at(2).toBool());
    QCOMPARE(record->exportStatus(),
             QStringLiteral("Сохранено строк: 6 в %1/race-record-2026-06-14.csv").arg(folder));
    QFile file(exported.at(0).at(0).toString());
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(file.readAll().count("\r\n"), 7);

    // A folder that cannot be written: no "Сохранено".
    const QString blocked = m_dir->filePath(QStringLiteral("blocked"));
    QFile in(blocked);
    QVERIFY(in.open(QIODevice::WriteOnly));
    in.close();
    // The target folder's path is taken by a file. The export therefore reports not saved, with an
    // empty path and a failure status.
    record->saveDay(QDate(), blocked);
    QVERIFY(exported.wait());
    QVERIFY(!exported.at(1).at(2).toBool());
    QVERIFY(exported.at(1).at(0).toString().isEmpty());
    QVERIFY2(record->exportStatus().startsWith(QStringLiteral("Протокол дня не сохранён: ")),
             qPrintable(record->exportStatus()));
    QVERIFY(!record->exportSaved());
}

void TestRaceRecord::exportOfADayWithFewerStartsThanListedIsNotSaved()
{
    // The panel lists starts of the day that a file of another program's day does not hold:
    // the record was set aside meanwhile, say. The export says so.
    auto record = makeRecord();
    record->recordLampEvent(lamp(LampEvent::RollingStart));
    record->recordLampEvent(lamp(LampEvent::LightsOut, ActionOrigin::Key, 0, 100));
    // Flushes the rows to the file before another connection edits it.
    record->store().check();
    {
        // A separately named connection keeps clear of the record's own connection. The inner
        // scope lets db go out of scope before removeDatabase is called.
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("edit"));
        db.setDatabaseName(record->databasePath());
        QVERIFY(db.open());
        QSqlQuery query(QStringLiteral("DELETE FROM actions WHERE kind = 'start'"), db);
        QVERIFY(query.isActive());
        db.close();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("edit"));
    QSignalSpy exported(record.get(), &RaceRecord::exported);
    // The panel lists one start, but the file now holds none. The export reports this mismatch as
    // not saved.
    record->saveDay();
    QVERIFY(exported.wait());
    QVERIFY(!exported.at(0).at(2).toBool());
    QVERIFY2(record->exportStatus().startsWith(QStringLiteral("Сохранено не всё: в файле 1 строк и 0 стартов, на панели стартов 1")),
             qPrintable(record->exportStatus()));
}

// This creates a core application without a GUI. Each QSignalSpy::wait and QTRY_ macro spins its
// event loop, so timers and queued signals run.
QTEST_GUILESS_MAIN(TestRaceRecord)
#include "tst_racerecord.moc"
