/*
 * Tests OrbitsStreamParser by feeding it byte chunks of record lines and checking both what it
 * publishes through the feed callback and what it reports afterwards. The helpers build heartbeat
 * ($F), passing ($J) and position ($G) records. They also turn each publication into a short
 * string: either a pipe-joined field line or a one-letter last-lap or finish state. The
 * data-driven slots cover line framing, field parsing, run-mode settling, run announcements ($B),
 * resets ($I), the last lap of a timed run, the finish state across runs and reconnects, JSON
 * output, the bound on buffered input, and two recorded captures read from RMONITOR_DATA. Every
 * slot and helper builds its own parser, so no state carries from one row to the next.
 */
#include <QFile>
#include <QTest>

#include "OrbitsStreamParser.h"

namespace {

// One publication as "laps|time to go|time of day|elapsed|flag|kind of run".
QString describe(const RunData &d)
{
    // remainingLaps goes through QString::number, so an empty or unreadable laps field shows up as
    // "0" in the expectations.
    return QStringList{QString::number(d.remainingLaps), d.remainingTime, d.timeOfDay,
                       d.elapsedTime, d.flagState, d.runMode}
        .join('|');
}

// All reads go in order to one parser, so a record split across reads passes only if the parser
// joins the pieces itself. The result holds one described string per publication, in the order
// they were published.
QStringList feedAll(OrbitsStreamParser &parser, const QList<QByteArray> &reads)
{
    QStringList published;
    for (const QByteArray &bytes : reads)
        parser.feed(bytes.constData(), bytes.size(),
                    [&](const RunData &d) { published << describe(d); });
    return published;
}

// Builds a record with an unquoted laps field and quoted other fields, with a fixed time of day
// and elapsed time. For example, ("14","00:12:45","Green ") is expected to publish
// "14|00:12:45|13:34:23|00:09:47|GREEN |LAPS".
QByteArray heartbeat(const char *laps, const char *toGo, const char *flag)
{
    return QByteArray("$F,") + laps + ",\"" + toGo + "\",\"13:34:23\",\"00:09:47\",\"" + flag
           + "\"\n";
}

// A heartbeat record of a timed run.
QByteArray timed(const char *toGo, const char *flag = "Green ")
{
    // 9999 laps with a non-zero time to go settles the run as TIMETOGO, as the "time to go" row
    // expects.
    return heartbeat("9999", toGo, flag);
}

// The lap time in the second field is the car's latest lap, which the last-lap check compares with
// the time to go.
QByteArray passing(const char *car, const char *lap)
{
    return QByteArray("$J,\"") + car + "\",\"" + lap + "\",\"00:04:35.248\"\n";
}

// Position "1" marks the leader; in the rows below, a rise in the leader's lap count counts as a
// crossing of the line.
QByteArray position(const char *pos, const char *car, const char *laps)
{
    return QByteArray("$G,") + pos + ",\"" + car + "\"," + laps + ",\"00:04:35.248\"\n";
}

// The last-lap state of each publication, "-" for false and "L" for true.
QString lastLaps(const QByteArray &records)
{
    OrbitsStreamParser parser;
    QString states;
    // All records go in one call, so the framing is not tested here, only the last-lap state.
    parser.feed(records.constData(), records.size(),
                [&](const RunData &d) { states += d.lastLap ? 'L' : '-'; });
    return states;
}

// Each publication: "F" finished, "L" last lap, "-" neither.
QString runEnds(const QByteArray &records, bool reconnectFirst = false)
{
    OrbitsStreamParser parser;
    QString states;
    // Each '|' splits the records into separately fed parts, standing for separate connections.
    const QList<QByteArray> parts = records.split('|');
    for (const QByteArray &part : parts) {
        // Comparing addresses finds the first element, because the range-for yields references
        // into the same const list that first() reads from. With reconnectFirst, newRun() runs
        // before every part except the first.
        if (reconnectFirst && &part != &parts.first())
            parser.newRun();
        parser.feed(part.constData(), part.size(), [&](const RunData &d) {
            // Finished wins over lastLap, so a publication with both set reads "F".
            states += d.finished ? 'F' : d.lastLap ? 'L' : '-';
        });
    }
    return states;
}

} // namespace

// Each slot named x_data supplies the rows that QtTest runs through slot x.
class TestOrbitsStreamParser : public QObject
{
    Q_OBJECT

private slots:
    void framingAndRecords_data()
    {
        QTest::addColumn<QList<QByteArray>>("reads");
        QTest::addColumn<QStringList>("published");

        const QByteArray green = heartbeat("14", "00:12:45", "Green ");
        // The flag is upper-cased with its trailing blank kept, and 14 laps settles the mode as
        // LAPS.
        const QString greenLaps = "14|00:12:45|13:34:23|00:09:47|GREEN |LAPS";

        QTest::newRow("LF") << QList<QByteArray>{green} << QStringList{greenLaps};
        QByteArray crlf = green;
        crlf.replace("\n", "\r\n");
        QTest::newRow("CR LF") << QList<QByteArray>{crlf} << QStringList{greenLaps};
        // The split at byte 20 falls inside the quoted time-of-day field.
        QTest::newRow("split over two reads")
            << QList<QByteArray>{green.left(20), green.mid(20)} << QStringList{greenLaps};
        QTest::newRow("split byte by byte") << [&] {
            QList<QByteArray> bytes;
            for (char c : crlf)
                bytes << QByteArray(1, c);
            return bytes;
        }() << QStringList{greenLaps};
        // With LF replaced by CR no line is ever completed, so neither of the two records
        // publishes.
        QByteArray crOnly = green + green;
        crOnly.replace("\n", "\r");
        QTest::newRow("CR alone ends no line") << QList<QByteArray>{crOnly} << QStringList{};
        // CRs inside a line are dropped rather than splitting it, so "1\r4" reads as 14 and the
        // time of day rejoins.
        QTest::newRow("CR inside a line")
            << QList<QByteArray>{"$F,1\r4,\"00:12:45\",\"13:34:\r23\",\"00:09:47\",\"Green \"\n"}
            << QStringList{greenLaps};
        // A record must start with its tag at the very first byte of the line.
        QTest::newRow("leading blank") << QList<QByteArray>{" " + green} << QStringList{};
        // Tags are matched case-sensitively.
        QTest::newRow("tag in lower case")
            << QList<QByteArray>{"$f" + green.mid(2)} << QStringList{};
        // An unknown tag, an empty line, plain text, a $G record and "$FF" all publish nothing;
        // "$FF" shows that the tag is matched whole, not as a prefix.
        QTest::newRow("other tags and lines")
            << QList<QByteArray>{"$A,\"1\"\n\nhello\n$G,5,\"5\",,\"00:00:00.000\"\n$FF,1,2,3,4,5\n"}
            << QStringList{};
        // An all-blank flag is kept as is and settles no mode.
        QTest::newRow("six blanks")
            << QList<QByteArray>{heartbeat("0", "00:00:00", "      ")}
            << QStringList{"0|00:00:00|13:34:23|00:09:47|      |undefined"};
        // FINISH leaves the mode undefined even though 3 laps are given.
        QTest::newRow("finish in mixed case")
            << QList<QByteArray>{heartbeat("3", "00:00:00", "fInIsh")}
            << QStringList{"3|00:00:00|13:34:23|00:09:47|FINISH|undefined"};
        // Only the case changes; the blanks inside and around the flag stay, and any such flag
        // with laps other than 9999 settles LAPS.
        QTest::newRow("blanks around the flag stay")
            << QList<QByteArray>{heartbeat("3", "00:00:00", " Gr een ")}
            << QStringList{"3|00:00:00|13:34:23|00:09:47| GR EEN |LAPS"};
        // Laps other than 9999 give LAPS; 9999 gives TIMETOGO with time left and ELAPSEDTIME with
        // 00:00:00.
        QTest::newRow("laps to go")
            << QList<QByteArray>{heartbeat("9998", "00:10:00", "Green")}
            << QStringList{"9998|00:10:00|13:34:23|00:09:47|GREEN|LAPS"};
        QTest::newRow("time to go")
            << QList<QByteArray>{heartbeat("9999", "00:10:00", "Green")}
            << QStringList{"9999|00:10:00|13:34:23|00:09:47|GREEN|TIMETOGO"};
        QTest::newRow("elapsed time")
            << QList<QByteArray>{heartbeat("9999", "00:00:00", "Yellow")}
            << QStringList{"9999|00:00:00|13:34:23|00:09:47|YELLOW|ELAPSEDTIME"};
        // The blank-flag record settles nothing. The second record settles LAPS, and the third
        // keeps it even though on its own it would give ELAPSEDTIME.
        QTest::newRow("settled once per run")
            << QList<QByteArray>{heartbeat("0", "00:00:00", "      ") + heartbeat("5", "00:00:00", "Green")
                                 + heartbeat("9999", "00:00:00", "Green")}
            << QStringList{"0|00:00:00|13:34:23|00:09:47|      |undefined",
                           "5|00:00:00|13:34:23|00:09:47|GREEN|LAPS",
                           "9999|00:00:00|13:34:23|00:09:47|GREEN|LAPS"};
        QTest::newRow("settled anew after $B and $I")
            << QList<QByteArray>{heartbeat("5", "00:00:00", "Green") + "$B,95,\"Test Race\"\n"
                                 + heartbeat("9999", "00:00:00", "Green") + "$I,\"x\"\n"
                                 + heartbeat("9999", "00:05:00", "Green")}
            << QStringList{"5|00:00:00|13:34:23|00:09:47|GREEN|LAPS",
                           "9999|00:00:00|13:34:23|00:09:47|GREEN|ELAPSEDTIME",
                           "9999|00:05:00|13:34:23|00:09:47|GREEN|TIMETOGO"};
        // An empty laps field reads as 0, and because 0 is not 9999 the mode is LAPS.
        QTest::newRow("empty laps field")
            << QList<QByteArray>{heartbeat("", "00:10:00", "Green")}
            << QStringList{"0|00:10:00|13:34:23|00:09:47|GREEN|LAPS"};
        // Surrounding blanks and a plus sign are accepted, so " +7 " reads as 7.
        QTest::newRow("laps with blanks and sign")
            << QList<QByteArray>{heartbeat(" +7 ", "00:10:00", "Green")}
            << QStringList{"7|00:10:00|13:34:23|00:09:47|GREEN|LAPS"};
        // An embedded blank and a value past the int range both fall back to 0 rather than
        // dropping the record.
        QTest::newRow("laps not a number")
            << QList<QByteArray>{heartbeat("1 2", "00:10:00", "Green")}
            << QStringList{"0|00:10:00|13:34:23|00:09:47|GREEN|LAPS"};
        QTest::newRow("laps that overflow")
            << QList<QByteArray>{heartbeat("99999999999", "00:10:00", "Green")}
            << QStringList{"0|00:10:00|13:34:23|00:09:47|GREEN|LAPS"};
        // The tag counts as the first field, so flag "d" is the sixth; "e", f and g are ignored.
        QTest::newRow("fields beyond the sixth ignored")
            << QList<QByteArray>{"$F,7,\"a\",\"b\",\"c\",\"d\",\"e\",f,g\n"}
            << QStringList{"7|a|b|c|D|LAPS"};
        // A $F with only four data fields and a bare "$F" are dropped without harming the complete
        // record that follows.
        QTest::newRow("fewer than six fields dropped")
            << QList<QByteArray>{"$F,14,\"00:12:45\",\"13:34:23\",\"00:09:47\"\n$F\n" + green}
            << QStringList{greenLaps};
        // Bytes are read as Latin-1, so 0xE9 becomes é, and upper-casing the flag gives É.
        QTest::newRow("Latin-1 bytes")
            << QList<QByteArray>{"$F,2,\"a\",\"b\",\"\xe9t\xe9\",\"\xe9\"\n"}
            << QStringList{QString::fromUtf8("2|a|b|été|É|LAPS")};
        // The overlong line spans three reads, and its terminated tail is thrown away along with
        // the rest. Only the green record that follows publishes.
        QTest::newRow("overlong line then a good record") << [&] {
            QList<QByteArray> reads;
            reads << "$F,1,\"" + QByteArray(30000, 'x');
            reads << QByteArray(40000, 'y') << "\",\"\",\"\",\"Green\"\n" + green;
            return reads;
        }() << QStringList{greenLaps};
        // The same holds when the whole overlong line arrives in a single read.
        QTest::newRow("overlong line in one read")
            << QList<QByteArray>{"$F,1," + QByteArray(70000, 'x') + ",b,c,d\n" + green}
            << QStringList{greenLaps};
    }

    void framingAndRecords()
    {
        QFETCH(QList<QByteArray>, reads);
        QFETCH(QStringList, published);
        OrbitsStreamParser parser;
        QCOMPARE(feedAll(parser, reads), published);
    }

    void runAnnouncements_data()
    {
        QTest::addColumn<QByteArray>("records");
        QTest::addColumn<QString>("runName");
        QTest::addColumn<int>("announced");
        // A heartbeat alone publishes once and announces no run, so the name stays null.
        QTest::newRow("none") << QByteArray("$F,12,\"00:05:00\",\"13:00:00\",\"00:02:00\",\"Green \"\n")
                              << QString() << 0;
        // The third field is the name; a quoted comma stays part of it, a missing name gives a
        // null name but still counts, and a later $B replaces the name while the count goes up.
        QTest::newRow("$B with its name") << QByteArray("$B,95,\"Test Race\"\n") << "Test Race" << 1;
        QTest::newRow("$B, CR LF") << QByteArray("$B,3,\"Heat 2\"\r\n") << "Heat 2" << 1;
        QTest::newRow("a comma in the name")
            << QByteArray("$B,95,\"Final A, Juniors\"\n") << "Final A, Juniors" << 1;
        QTest::newRow("without a name") << QByteArray("$B,95\n") << QString() << 1;
        QTest::newRow("the last of two counts")
            << QByteArray("$B,1,\"Practice\"\n$B,2,\"Race\"\n") << "Race" << 2;
    }

    void runAnnouncements()
    {
        QFETCH(QByteArray, records);
        QFETCH(QString, runName);
        QFETCH(int, announced);
        OrbitsStreamParser parser;
        int published = 0;
        parser.feed(records.constData(), records.size(), [&](const RunData &) { ++published; });
        // runName() and runsAnnounced() are read after feeding and reflect the last $B seen.
        QCOMPARE(parser.runName(), runName);
        QCOMPARE(int(parser.runsAnnounced()), announced);
        // The announcement is no run data.
        QCOMPARE(published, announced == 0 ? 1 : 0);
    }

    void resetIsNoRun_data()
    {
        QTest::addColumn<QByteArray>("records");
        QTest::addColumn<QString>("runName");
        QTest::addColumn<int>("announced");
        QTest::addColumn<bool>("lastWasReset");
        // $I carries the timing software's time and date, not a run's name.
        const QByteArray reset("$I,\"10:03:08\",\"27 Jan 09\"\r\n");
        QTest::newRow("$I alone") << reset << QString() << 0 << true;
        QTest::newRow("$I ends the run") << "$B,95,\"Heat 2\"\n" + reset << QString() << 1 << true;
        QTest::newRow("$B after $I") << reset + "$B,95,\"Heat 2\"\n" << "Heat 2" << 1 << false;
    }

    void resetIsNoRun()
    {
        QFETCH(QByteArray, records);
        QFETCH(QString, runName);
        QFETCH(int, announced);
        QFETCH(bool, lastWasReset);
        OrbitsStreamParser parser;
        int published = 0;
        parser.feed(records.constData(), records.size(), [&](const RunData &) { ++published; });
        QCOMPARE(parser.runName(), runName);
        QCOMPARE(int(parser.runsAnnounced()), announced);
        // Every row holds exactly one $I.
        QCOMPARE(int(parser.resets()), 1);
        QCOMPARE(parser.lastWasReset(), lastWasReset);
        // runMode() reports the currently settled mode, which is undefined because no heartbeat
        // follows.
        QCOMPARE(parser.runMode(), QStringLiteral("undefined"));
        QCOMPARE(published, 0);
    }

    void lastLapOfATimedRun_data()
    {
        QTest::addColumn<QByteArray>("records");
        QTest::addColumn<QString>("lastLaps");

        // Car 1 has just done a 40 s lap.
        const QByteArray lap40 = passing("1", "00:00:40.000");
        // The leader crossing: car 1 is in position 1 with 5 laps after a 40 s lap.
        const QByteArray leads = lap40 + position("1", "1", "5");

        // The test compares the time to go known at the crossing, 30 s, with the 40 s lap; 30 <
        // 40, so the next heartbeats carry the last lap.
        QTest::newRow("leader crosses with less than a lap left")
            << timed("00:00:30") + leads + timed("00:00:29") + timed("00:00:28") << "-LL";
        QTest::newRow("more than a lap left")
            << timed("00:00:41") + leads + timed("00:00:40") << "--";
        // 40 s left against a 40 s lap is not less, so no last lap; the later 39 s heartbeat does
        // not change that.
        QTest::newRow("exactly one lap left") << timed("00:00:40") + leads + timed("00:00:39") << "--";
        // 40 s against 40.5 s is less, so the fraction decides the case.
        QTest::newRow("fraction of the lap time counts")
            << timed("00:00:40") + passing("1", "0:00:40.5") + position("1", "1", "5")
                   + timed("00:00:39")
            << "-L";
        // A 9999-lap run with no time left is an elapsed-time run, so it has no last lap.
        QTest::newRow("no time to go in a run without a limit")
            << heartbeat("9999", "00:00:00", "Green") + leads + heartbeat("9999", "00:00:00", "Green")
            << "--";
        // No time to go is known at the crossing, so the later 30 s heartbeat does not trigger a
        // last lap.
        QTest::newRow("crossing before any heartbeat record") << leads + timed("00:00:30") << "-";
        QTest::newRow("time to go not a time")
            << timed("soon") + leads + timed("00:00:29") << "--";
        // Car 1 crosses in position 2, so it is not treated as the leader.
        QTest::newRow("not the leader")
            << timed("00:00:30") + lap40 + position("2", "1", "5") + timed("00:00:29") << "--";
        // Car 1 leads with a 20 s lap against 30 s, so no last lap. Car 2 then leads after its own
        // 40 s lap with 29 s known, and 29 < 40 gives the last lap.
        QTest::newRow("lap time of the leader's own car")
            << timed("00:00:30") + passing("1", "00:00:20.000") + passing("2", "00:00:40.000")
                   + position("1", "1", "5") + timed("00:00:29") + position("1", "2", "6")
                   + timed("00:00:20")
            << "--L";
        // The 29.999 s lap replaces the 40 s one, and 30 s is not less than it.
        QTest::newRow("the latest lap time of the car")
            << timed("00:00:30") + lap40 + passing("1", "00:00:29.999") + position("1", "1", "5")
                   + timed("00:00:29")
            << "--";
        QTest::newRow("leader without a lap time")
            << timed("00:00:30") + position("1", "1", "5") + timed("00:00:29") << "--";
        // Trace: the repeated 5 laps is a correction; car 2's 4 and 5 do not exceed the highest
        // count, 5; its 6 is a crossing with 27 s known, under its 40 s lap, so the sixth
        // heartbeat reads L.
        QTest::newRow("corrections are no crossings and keep the highest count")
            << timed("00:01:00") + leads + timed("00:00:30") + leads + timed("00:00:29")
                   + passing("2", "00:00:40.000") + position("1", "2", "4") + timed("00:00:28")
                   + position("1", "2", "5") + timed("00:00:27") + position("1", "2", "6")
                   + timed("00:00:26")
            << "-----L";
        // An empty lap count is no crossing; the later 7 is one, with 29 s known, so L.
        QTest::newRow("empty laps is no crossing")
            << timed("00:00:30") + lap40 + position("1", "1", "") + timed("00:00:29")
                   + position("1", "1", "7") + timed("00:00:28")
            << "--L";
        // Time to go reaching zero under a live flag starts the last lap without any crossing.
        QTest::newRow("time runs out with a live flag")
            << timed("00:00:02") + timed("00:00:01") + timed("00:00:00") + timed("00:00:00")
            << "--LL";
        // A blank flag or Finish does not count as live, but Yellow does.
        QTest::newRow("time runs out without a live flag")
            << timed("00:05:00") + timed("00:00:00", "      ") + timed("00:00:00", "Finish")
                   + timed("00:00:00", "Yellow")
            << "---L";
        // In a laps run, zero time to go means nothing.
        QTest::newRow("no time left in a laps run")
            << heartbeat("5", "00:00:00", "Green") + heartbeat("1", "00:00:00", "Green") << "--";
        // The mode never settles under a blank flag or Finish, so zero time gives no last lap.
        QTest::newRow("run not settled while time runs out")
            << timed("00:00:00", "      ") + timed("00:00:00", "Finish") << "--";
        QTest::newRow("$B ends the last lap")
            << timed("00:00:01") + timed("00:00:00") + "$B,95,\"Test Race\"\n" + timed("00:05:00")
            << "-L-";
        QTest::newRow("$I ends the last lap")
            << timed("00:00:30") + leads + timed("00:00:29") + "$I,\"x\"\n" + timed("00:00:28")
            << "-L-";
        // The crossing happened before $B, so the heartbeat after $B does not inherit it.
        QTest::newRow("a begun last lap does not outlive its run")
            << timed("00:00:30") + leads + "$B,95,\"Test Race\"\n" + timed("00:00:29") << "--";
        // The 40 s lap recorded before $B is forgotten, so the leader has no lap time after it.
        QTest::newRow("lap times start afresh with the run")
            << timed("00:05:00") + lap40 + "$B,95,\"Test Race\"\n" + timed("00:00:30")
                   + position("1", "1", "5") + timed("00:00:29")
            << "---";
        // After $B the highest count starts over, so 2 laps counts as a crossing even though 5 was
        // seen before.
        QTest::newRow("leader crossings start afresh with the run")
            << timed("00:05:00") + leads + "$B,95,\"Test Race\"\n" + timed("00:00:30") + lap40
                   + position("1", "1", "2") + timed("00:00:29")
            << "--L";
        // Each malformed $J is ignored: a missing field, a non-time lap, a bad last field,
        // one-digit minutes, 60 seconds and four fraction digits. So car 1 has no lap time.
        QTest::newRow("malformed passings are ignored")
            << timed("00:00:30") + "$J,\"1\",\"00:00:40.000\"\n" + "$J,\"1\",\"forty\",\"00:04:35.248\"\n"
                   + "$J,\"1\",\"00:00:40\",\"later\"\n" + "$J,\"1\",\"00:0:40.000\",\"00:04:35.248\"\n"
                   + "$J,\"1\",\"00:00:60.000\",\"00:04:35.248\"\n" + "$J,\"1\",\"00:00:40.0000\",\"00:04:35.248\"\n"
                   + position("1", "1", "5") + timed("00:00:29")
            << "--";
        // Each malformed $G is ignored, including the ones with 9 laps, so the valid 5-lap record
        // still counts as a crossing.
        QTest::newRow("malformed positions are ignored")
            << timed("00:00:30") + lap40 + "$G,1,\"1\",9\n" + "$G,x,\"1\",9,\"00:04:35.248\"\n"
                   + "$G,1,\"1\",9x,\"00:04:35.248\"\n" + "$G,1,\"1\",9,\"late\"\n"
                   + "$G,1,\"1\",99999999999,\"00:04:35.248\"\n" + position("1", "1", "5")
                   + timed("00:00:29")
            << "-L";
    }

    void lastLapOfATimedRun()
    {
        QFETCH(QByteArray, records);
        QFETCH(QString, lastLaps);
        // The :: is needed because QFETCH declared a local lastLaps that hides the helper.
        QCOMPARE(::lastLaps(records), lastLaps);
    }

    // The finish stands through the end of the run and the idle records, until the next run's
    // live flag; a new connection ("|" here) starts the run afresh as "$B" does.
    void finishUntilTheNextRun_data()
    {
        QTest::addColumn<QByteArray>("records");
        QTest::addColumn<bool>("reconnect");
        QTest::addColumn<QString>("states");
        // An announcement of the next run, inserted between runs.
        const QByteArray b = "$B,95,\"Next\"\n";
        // The Finish flag after the last lap sets finished, which outranks lastLap.
        QTest::newRow("finish after the last lap")
            << timed("00:00:01") + timed("00:00:00") + timed("00:00:00", "Finish") << false << "-LF";
        QTest::newRow("through $B and idle records")
            << timed("00:00:01") + timed("00:00:00") + timed("00:00:00", "Finish") + b
                   + timed("00:10:00", "      ") + timed("00:10:00", "      ")
            << false << "-LFFF";
        // The finish lasts through $B and the blank-flag record, and only the Green flag clears
        // it.
        QTest::newRow("until the next run's live flag")
            << timed("00:00:00", "Finish") + b + timed("00:10:00", "      ") + timed("00:10:00", "Green ")
            << false << "FF-";
        QTest::newRow("laps run") << heartbeat("1", "00:00:00", "Green") + heartbeat("0", "00:00:00", "Finish")
                                  << false << "-F";
        // newRun() drops both the last lap and the finish, as $B would.
        QTest::newRow("a reconnect forgets the last lap")
            << timed("00:00:01") + timed("00:00:00") + "|" + timed("00:00:34") << true << "-L-";
        QTest::newRow("a reconnect forgets the finish")
            << timed("00:00:00", "Finish") + "|" + timed("00:00:34", "      ") << true << "F-";
        QTest::newRow("without a reconnect the last lap stays")
            << timed("00:00:01") + timed("00:00:00") + "|" + timed("00:00:34") << false << "-LL";
    }

    void finishUntilTheNextRun()
    {
        QFETCH(QByteArray, records);
        QFETCH(bool, reconnect);
        QFETCH(QString, states);
        QCOMPARE(runEnds(records, reconnect), states);
    }

    void runDataKeepsValuesAfterB()
    {
        OrbitsStreamParser parser;
        QVERIFY(!parser.hasRunData());
        // A default RunData already serialises all eight keys.
        QCOMPARE(RunData().toJson().size(), 8);
        feedAll(parser, {heartbeat("5", "00:00:00", "Green"), "$B,95,\"Test Race\"\n"});
        QVERIFY(parser.hasRunData());
        QCOMPARE(parser.runData().remainingLaps, 5);
        QCOMPARE(parser.runData().runMode, QString("LAPS"));
        // runData() keeps the values last published before $B, while runMode() shows the reset
        // mode.
        QCOMPARE(parser.runMode(), QString("undefined"));

        const QJsonObject json = parser.runData().toJson();
        // QJsonObject::keys() returns the keys sorted, which fixes this order.
        QCOMPARE(json.keys(), QStringList({"elapsedTime", "finished", "flagState", "lastLap",
                                           "remainingLaps", "remainingTime", "runMode", "timeOfDay"}));
        // lastLap is a JSON bool and remainingLaps a JSON number, not strings.
        QVERIFY(json.value("lastLap").isBool());
        QVERIFY(json.value("remainingLaps").isDouble());
        QCOMPARE(json.value("remainingLaps").toInt(), 5);
    }

    void streamWithoutLineEndsStaysBounded()
    {
        OrbitsStreamParser parser;
        // 20 chunks of 1 MiB of '$' with no line end test whether buffering stays within
        // maxLineLength.
        const QByteArray chunk(1 << 20, '$');
        int published = 0;
        for (int i = 0; i < 20; ++i)
            parser.feed(chunk.constData(), chunk.size(), [&](const RunData &) { ++published; });
        QVERIFY(parser.pendingLineSize() <= OrbitsStreamParser::maxLineLength);
        // The leading newline ends the junk line, which is discarded; only the heartbeat publishes
        // and nothing stays pending.
        const QByteArray good = "\n" + heartbeat("3", "00:01:00", "Green");
        parser.feed(good.constData(), good.size(), [&](const RunData &) { ++published; });
        QCOMPARE(published, 1);
        QCOMPARE(parser.pendingLineSize(), 0);
    }

    void realCapture_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<int>("publications");
        QTest::addColumn<QStringList>("runModes");
        QTest::addColumn<QList<int>>("runLengths");
        QTest::addColumn<int>("firstLastLap");
        QTest::addColumn<int>("lastLapCount");
        // Worked out from the captures with a separate script, not with this parser. The mock
        // session's last lap runs from record 300 to its 34 finish records, where it ends.
        QTest::newRow("mock session, LF")
            << "Orbits_Mock_Session.txt" << 379
            << QStringList{"undefined", "TIMETOGO", "undefined"} << QList<int>{11, 363, 5} << 300
            << 75 - 34;
        // This CR LF capture runs as ELAPSEDTIME throughout, so no publication carries a last lap.
        QTest::newRow("Sebring, CR LF")
            << "2009_Sebring_ALMS_Session_4.txt" << 7683
            << QStringList{"undefined", "ELAPSEDTIME", "undefined"} << QList<int>{23, 7425, 235}
            << 0 << 0;
    }

    void realCapture()
    {
        QFETCH(QString, file);
        QFETCH(int, publications);
        QFETCH(QStringList, runModes);
        QFETCH(QList<int>, runLengths);
        QFETCH(int, firstLastLap);
        QFETCH(int, lastLapCount);
        // RMONITOR_DATA is a string-literal macro, joined to "/" at compile time.
        QFile capture(QStringLiteral(RMONITOR_DATA "/") + file);
        QVERIFY(capture.open(QIODevice::ReadOnly));
        const QByteArray bytes = capture.readAll();

        // Fed in awkward pieces, so records are split across reads.
        OrbitsStreamParser parser;
        QStringList modes;
        QList<int> lengths;
        int count = 0;
        int first = 0;
        int lastLaps = 0;
        // 997-byte pieces split records across reads; qMin shortens the final piece.
        for (int pos = 0; pos < bytes.size(); pos += 997) {
            parser.feed(bytes.constData() + pos, qMin(997, bytes.size() - pos),
                        [&](const RunData &d) {
                            ++count;
                            // lastLaps is only incremented for last-lap publications, and first
                            // keeps the index of the first one.
                            if (d.lastLap && ++lastLaps == 1)
                                first = count;
                            // A new streak starts whenever the mode differs from the previous
                            // publication, so runLengths counts consecutive publications per mode.
                            if (modes.isEmpty() || modes.last() != d.runMode) {
                                modes << d.runMode;
                                lengths << 0;
                            }
                            ++lengths.last();
                        });
        }
        QCOMPARE(count, publications);
        QCOMPARE(modes, runModes);
        QCOMPARE(lengths, runLengths);
        QCOMPARE(first, firstLastLap);
        QCOMPARE(lastLaps, lastLapCount);
    }

    void mockSessionLastLapBegins()
    {
        // The leader begins his last lap with 24 s to go: at his crossing on line 474, after
        // a 39.746 s lap; the heartbeat record after it is the first to carry it.
        QFile capture(QStringLiteral(RMONITOR_DATA "/Orbits_Mock_Session.txt"));
        QVERIFY(capture.open(QIODevice::ReadOnly));
        OrbitsStreamParser parser;
        int lineNumber = 0;
        int firstLine = 0;
        // readLine keeps the newline, so each feed completes one line; the loop stops at the first
        // last-lap publication.
        while (!capture.atEnd() && !firstLine) {
            const QByteArray line = capture.readLine();
            ++lineNumber;
            parser.feed(line.constData(), line.size(), [&](const RunData &d) {
                if (d.lastLap)
                    firstLine = lineNumber;
            });
        }
        QCOMPARE(firstLine, 476);
        // Feeding stops right after that publication, so runData() still holds the values of that
        // heartbeat.
        QCOMPARE(parser.runData().remainingTime, QString("00:00:24"));
        QCOMPARE(parser.runData().runMode, QString("TIMETOGO"));
    }
};

// Q_OBJECT in a .cpp file needs the included moc output; QTEST_GUILESS_MAIN supplies main without
// a GUI application.
QTEST_GUILESS_MAIN(TestOrbitsStreamParser)
#include "tst_orbitsstreamparser.moc"
