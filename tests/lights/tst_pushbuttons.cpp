/*
 * Runs PushButtons against a FakeGpioTree, which supplies the platform paths and lets the test
 * write release files, sysfs value files, chips, line settings, export records and a `gpio` tool
 * script. Each test waits for buttonsReady through prepared() before it polls. Presses are then
 * driven by calling pollButtons, two calls per press, or by letting the 20 ms poll run. Covered
 * are board detection, the LUMETRA_GPIO_LINES and LUMETRA_GPIO_CONFIRM_MS settings, the release of
 * sysfs exports, debouncing, lines held at start, value files that come and go, warnings said
 * once, and a hanging tool.
 */
#include <QFileInfo>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>

#include "FakeGpioTree.h"
#include "PushButtons.h"
#include "SysfsExports.h"
#include "WarningLog.h"

namespace {
// In button order reset, signal, standingStart, rollingStart: pin 2 is reset, 4 standingStart, 15
// rollingStart.
const QStringList defaultPins{"2", "3", "4", "15"};
// The numbers used when the release file names the known board; 89 is reset.
const QStringList boardPins{"89", "102", "88", "100"};

// The board is prepared in the background; presses count once it is done.
bool prepared(PushButtons &c)
{
    if (!c.buttonsReady())
        QSignalSpy(&c, &PushButtons::buttonsPrepared).wait(10000);
    return c.buttonsReady();
}

bool processGone(qint64 pid)
{
    QFile status(QStringLiteral("/proc/%1/status").arg(pid));
    return !status.open(QIODevice::ReadOnly) || status.readAll().contains("\nState:\tZ");
}
} // namespace

class TestPushButtons : public QObject
{
    Q_OBJECT

private slots:
    // Only a release file with exactly one BOARD line naming the board, in exact case and with its
    // suffix, selects the board's pins.
    void boardDetection_data()
    {
        QTest::addColumn<QByteArray>("release");
        QTest::addColumn<bool>("knownBoard");
        QTest::newRow("exact name") << QByteArray("BOARD=orangepi-r1plus-lts\n") << true;
        QTest::newRow("full release file")
            << QByteArray("BOARD=orangepi-r1plus-lts\nBOARD_NAME=\"Orange Pi R1 Plus LTS\"\n"
                          "BOARDFAMILY=rockchip64\nVERSION=22.02.1\n")
            << true;
        QTest::newRow("without -lts") << QByteArray("BOARD=orangepi-r1plus\n") << false;
        QTest::newRow("capital letter") << QByteArray("BOARD=Orangepi-r1plus-lts\n") << false;
        QTest::newRow("two BOARD lines")
            << QByteArray("BOARD=orangepi-r1plus-lts\nBOARD=orangepi-r1plus-lts\n") << false;
        QTest::newRow("no board line") << QByteArray("VERSION=22.02.1\n") << false;
        QTest::newRow("no release file") << QByteArray() << false;
    }

    void boardDetection()
    {
        QFETCH(QByteArray, release);
        QFETCH(bool, knownBoard);
        FakeGpioTree tree;
        // A null release writes no release file at all, unlike an empty one.
        if (!release.isNull())
            tree.setRelease(release);
        // Both sets of pins exist, so the choice shows only in pinNumbers.
        tree.addPins(defaultPins + boardPins);

        PushButtons c(tree.platform());
        QVERIFY(prepared(c));
        QCOMPARE(c.pinNumbers(), knownBoard ? boardPins : defaultPins);
        if (knownBoard) {
            // The tool is called with each line's index, first to set every line as an input and
            // then once more per line.
            QCOMPARE(tree.gpioLog(), QByteArray("mode 0 in\nmode 1 in\nmode 2 in\nmode 3 in\n"
                                                "mode 0 up\nmode 1 up\nmode 2 up\nmode 3 up\n"));
        } else {
            QCOMPARE(tree.gpioLog(), QByteArray());
        }
        // Each number is written from the start of the file: only the last one remains.
        QCOMPARE(tree.exported(), knownBoard ? QByteArray("100") : QByteArray("15"));
    }

    // Lines from LUMETRA_GPIO_CHIP and LUMETRA_GPIO_LINES; sysfs numbers are the chip's base
    // (from its sysfs folder) plus the offset.
    void configuredLines_data()
    {
        QTest::addColumn<QString>("chip");
        QTest::addColumn<QString>("lines");
        QTest::addColumn<QStringList>("pins");
        QTest::addColumn<QString>("warning");
        QTest::newRow("defaults") << "" << "" << defaultPins << "";
        QTest::newRow("sysfs numbers") << "" << "reset=7, rollingStart=8" << QStringList{"7", "3", "4", "8"} << "";
        QTest::newRow("offsets on a chip by label")
            << "gpio2" << "reset=25,signal=26" << QStringList{"89", "90", "68", "79"} << "";
        // gpio3 is at base 96, so the defaults 2, 3, 4 and 15 give 98, 99, 100 and 111.
        QTest::newRow("chip alone: default numbers as offsets")
            << "gpio3" << "" << QStringList{"98", "99", "100", "111"} << "";
        // 64+25, 96+6, 64+24 and 96+4: a chip can be named by label, by gpiochip<base> or by
        // device path.
        QTest::newRow("chip:offset per line")
            << "" << "reset=gpio2:25,signal=gpio3:6,standingStart=gpiochip64:24,rollingStart=/dev/gpiochip96:4"
            << boardPins << "";
        // An unresolved line leaves an empty entry for its button only; the other three keep
        // working.
        QTest::newRow("unknown chip")
            << "" << "reset=gpio9:1" << QStringList{"", "3", "4", "15"} << "GPIO chip gpio9 not found";
        QTest::newRow("line name")
            << "" << "signal=PA6" << QStringList{"2", "", "4", "15"} << "needs the GPIO character device";
        // An unknown button or an empty line refuses the whole setting, so no pins are listed.
        QTest::newRow("unknown button")
            << "" << "start=5" << QStringList() << "unknown button \"start\"";
        QTest::newRow("no line")
            << "" << "reset=" << QStringList() << "\"reset=\" in LUMETRA_GPIO_LINES";
    }

    void configuredLines()
    {
        QFETCH(QString, chip);
        QFETCH(QString, lines);
        QFETCH(QStringList, pins);
        QFETCH(QString, warning);
        WarningLog log;
        FakeGpioTree tree;
        // Three chips of 32 lines each, at bases 0, 64 and 96.
        tree.addChip(0, 32, "gpio0");
        tree.addChip(64, 32, "gpio2");
        tree.addChip(96, 32, "gpio3");
        tree.setLines(chip, lines);
        PushButtons c(tree.platform());
        QVERIFY(prepared(c));
        QCOMPARE(c.pinNumbers(), pins);
        const QStringList about = WarningLog::lines().filter(warning.isEmpty() ? "\n" : warning);
        QCOMPARE(about.size(), warning.isEmpty() ? 0 : 1);
        // Each configuration warning said once, whatever else went wrong.
        QCOMPARE(WarningLog::lines().removeDuplicates(), 0);
    }

    // The line settings as a whole: any fault refuses them all with one warning naming it, and
    // then no button works; a button never lands on another button's line.
    void settingsCheckedWhole_data()
    {
        QTest::addColumn<QString>("chip");
        QTest::addColumn<QString>("lines");
        QTest::addColumn<QString>("confirm");
        QTest::addColumn<QStringList>("pins");
        QTest::addColumn<QString>("warning");
        QTest::newRow("all four") << "" << "reset=7,signal=8,standingStart=9,rollingStart=10" << ""
                                  << QStringList{"7", "8", "9", "10"} << "";
        QTest::newRow("confirm time") << "" << "" << "10" << defaultPins << "";
        QTest::newRow("typo in a name") << "" << "reset=7,sgnal=3,standingStart=9,rollingStart=10" << ""
                                        << QStringList() << "unknown button \"sgnal\"";
        QTest::newRow("line given twice") << "" << "reset=7,signal=7" << "" << QStringList()
                                          << "reset and signal on the same line 7";
        QTest::newRow("line of another button's default")
            << "" << "reset=3" << "" << QStringList() << "reset and signal on the same line 3";
        // With gpio2 as the chip, reset=25 and signal=gpio2:25 both resolve to the same line.
        QTest::newRow("offset twice on a chip")
            << "gpio2" << "reset=25,signal=gpio2:25" << "" << QStringList() << "on the same line gpio2:25";
        QTest::newRow("button given twice") << "" << "reset=7,reset=8" << "" << QStringList()
                                            << "button reset given twice";
        QTest::newRow("number with letters") << "" << "reset=12x" << "" << QStringList()
                                             << "\"12x\" is not a number";
        QTest::newRow("negative number") << "" << "reset=-3" << "" << QStringList() << "\"-3\" is not a number";
        QTest::newRow("chip without offset") << "" << "reset=gpio2:" << "" << QStringList()
                                             << "\"gpio2:\" is not a number";
        // The confirm time is checked with the lines: 10 is accepted, while "fast" and 5000 refuse
        // the whole setting.
        QTest::newRow("confirm not a number") << "" << "" << "fast" << QStringList()
                                              << "LUMETRA_GPIO_CONFIRM_MS=fast";
        QTest::newRow("confirm out of range") << "" << "" << "5000" << QStringList()
                                              << "LUMETRA_GPIO_CONFIRM_MS=5000";
    }

    void settingsCheckedWhole()
    {
        QFETCH(QString, chip);
        QFETCH(QString, lines);
        QFETCH(QString, confirm);
        QFETCH(QStringList, pins);
        QFETCH(QString, warning);
        WarningLog log;
        FakeGpioTree tree;
        tree.addChip(64, 32, "gpio2");
        // Every line any row can name, including 89, which is gpio2:25.
        const QStringList every{"2", "3", "4", "7", "8", "9", "10", "15", "89"};
        tree.addPins(every);
        tree.setLines(chip, lines);
        tree.setConfirm(confirm);
        PushButtons c(tree.platform());
        QVERIFY(prepared(c));
        QCOMPARE(c.pinNumbers(), pins);
        // settingsFault is set exactly when a warning is expected.
        QCOMPARE(c.settingsFault().isEmpty(), warning.isEmpty());
        if (!warning.isEmpty()) {
            QCOMPARE(WarningLog::lines().size(), 1);
            QVERIFY2(WarningLog::lines().at(0).contains("settings refused")
                         && WarningLog::lines().at(0).contains(warning),
                     qPrintable(WarningLog::lines().at(0)));
        }
        // Every line pressed: each configured button counts once, and nothing else does.
        QSignalSpy spy(&c, &PushButtons::buttonPressed);
        // With every line pressed and two polls made, each configured button is reported once in
        // table order; refused settings report nothing.
        for (const QString &pin : every)
            tree.setPin(pin, true);
        c.pollButtons();
        c.pollButtons();
        QStringList pressed;
        for (const auto &args : spy)
            pressed << args.at(0).toString();
        QCOMPARE(pressed, pins.isEmpty() ? QStringList() : QStringList({"reset", "signal", "standingStart", "rollingStart"}));
    }

    // Lines exported through sysfs are released when the program stops; at start the lines an
    // earlier run recorded are released or taken over, and another program's are left alone.
    void sysfsExportsReleased()
    {
        FakeGpioTree tree;
        // 7 and 30 exist beside the default lines, so the test can see which of them get released.
        tree.addPins(defaultPins + QStringList{"7", "30"});
        // An earlier run exported 2 (still ours) and 7 (no longer configured); 30 is another
        // program's: not in the record.
        tree.setRecord("2\n7\n");
        {
            PushButtons c(tree.platform());
            QVERIFY(prepared(c));
            // 7 is released at start because it is recorded but no longer configured; 2 is taken
            // over.
            QCOMPARE(tree.unexported(), QByteArray("7\n"));
            QCOMPARE(tree.record(), QByteArray("15\n2\n3\n4\n"));
            QSignalSpy spy(&c, &PushButtons::buttonPressed);
            tree.setPin("15", true);
            c.pollButtons();
            c.pollButtons();
            QCOMPARE(spy.count(), 1);
        }
        // unexported() logs every number released so far, so 7 from start-up appears beside the
        // four released at the end.
        QStringList released = QString::fromLatin1(tree.unexported()).split('\n', Qt::SkipEmptyParts);
        released.sort();
        QCOMPARE(released, QStringList({"15", "2", "3", "4", "7"}));
        QCOMPARE(tree.record(), QByteArray());
    }

    // Whose a stale export is, before the character device asks for the lines.
    void staleExports_data()
    {
        // A null record writes no record file; an empty one writes an empty file.
        QTest::addColumn<QString>("record"); // null: no record at all
        QTest::addColumn<QStringList>("exported");
        QTest::addColumn<QStringList>("released");
        const QStringList own{"2", "3", "4", "15"};
        // Only recorded numbers that are still exported are released; 30 is not in the record.
        QTest::newRow("recorded by an earlier run") << "2\n15\n" << QStringList{"2", "15", "30"}
                                                    << QStringList{"15", "2"};
        QTest::newRow("no record: an earlier release's own lines")
            << QString() << QStringList{"2", "3", "4", "15", "30"} << own;
        QTest::newRow("empty record: another program's exports, even of our lines")
            << "" << QStringList{"2", "30"} << QStringList();
        QTest::newRow("recorded but gone already") << "2\n" << QStringList() << QStringList();
    }

    void staleExports()
    {
        QFETCH(QString, record);
        QFETCH(QStringList, exported);
        QFETCH(QStringList, released);
        FakeGpioTree tree;
        tree.addPins(exported);
        if (!record.isNull())
            tree.setRecord(record.toLatin1());
        // The stale-export check runs on its own here, with the four default lines as the
        // program's own.
        SysfsExports exports(tree.platform());
        QStringList got = exports.releaseStale({"2", "3", "4", "15"});
        got.sort();
        QStringList want = released;
        want.sort();
        QCOMPARE(got, want);
        // The record is left empty but present, so a later run finds an empty record, which the
        // third row treats as another program's exports.
        QCOMPARE(tree.record(), QByteArray());
        QVERIFY(QFileInfo::exists(tree.platform().exportRecord));
    }

    void debounce_data()
    {
        // The level when the value file is first read, then one character a poll: '1' the line
        // is low (pressed), '0' released.
        QTest::addColumn<bool>("pressedAtStart");
        // reportedAt lists sample indexes. A press is reported on its second low sample, so
        // "11111111" reports at 1. With 50 low samples, then "00", then "1111", the low samples
        // run at 52 to 55 and the second of them is 53.
        QTest::addColumn<QString>("samples");
        QTest::addColumn<QList<int>>("reportedAt");
        QTest::newRow("pressed after start") << false << "11111111" << QList<int>{1};
        QTest::newRow("one-sample glitch") << false << "0001000100" << QList<int>{};
        QTest::newRow("bouncing") << false << "0101010101" << QList<int>{};
        // Samples 5 and 6 are the first two lows in a row, so the press is reported at 6.
        QTest::newRow("bouncing then held") << false << "01010111" << QList<int>{6};
        QTest::newRow("held, released one sample, pressed")
            << false << QString("1").repeated(50) + "0" + "1111" << QList<int>{1};
        QTest::newRow("held, released two samples, pressed")
            << false << QString("1").repeated(50) + "00" + "1111" << QList<int>{1, 53};
        // Low from the start: counted only after a release of two polls.
        QTest::newRow("held at start") << true << "11111111" << QList<int>{};
        QTest::newRow("held at start, released one sample, pressed")
            << true << QString("1").repeated(50) + "0" + "1111" << QList<int>{};
        QTest::newRow("held at start, released two samples, pressed")
            << true << QString("1").repeated(50) + "00" + "1111" << QList<int>{53};
        // Released at samples 0 and 1, pressed at 2 and 3: reported at 3.
        QTest::newRow("held at start, released at the first poll")
            << true << "00111" << QList<int>{3};
    }

    void debounce()
    {
        QFETCH(bool, pressedAtStart);
        QFETCH(QString, samples);
        QFETCH(QList<int>, reportedAt);
        FakeGpioTree tree;
        tree.addPins(defaultPins);
        // Set before construction, so the first read of the value file already sees it.
        tree.setPin("4", pressedAtStart);
        PushButtons c(tree.platform());
        QVERIFY(prepared(c));
        QSignalSpy spy(&c, &PushButtons::buttonPressed);

        QList<int> reported;
        for (int i = 0; i < samples.size(); ++i) {
            tree.setPin("4", samples.at(i) == '1');
            c.pollButtons();
            if (spy.count() > reported.size()) {
                // A single poll adds at most one report.
                QCOMPARE(spy.count(), reported.size() + 1);
                QCOMPARE(spy.last().at(0).toString(), QString("standingStart"));
                reported.append(i);
            }
        }
        QCOMPARE(reported, reportedAt);
    }

    // A button low at start is a press the program did not see begin, or a wiring fault: it
    // is said once, by name and likely cause, and not reported.
    void pressedAtStartWarnedOnce()
    {
        WarningLog log;
        FakeGpioTree tree;
        tree.addPins(defaultPins);
        tree.setPin("15", true);
        PushButtons c(tree.platform());
        QVERIFY(prepared(c));
        QSignalSpy spy(&c, &PushButtons::buttonPressed);
        for (int i = 0; i < 10; ++i)
            c.pollButtons();
        QCOMPARE(spy.count(), 0);
        QCOMPARE(WarningLog::lines().size(), 1);
        const QString warning = WarningLog::lines().at(0);
        QVERIFY2(warning.contains("rollingStart") && warning.contains("pull-up") && warning.contains("wiring"),
                 qPrintable(warning));
        // A button low at start is left out of the released buttons until it is seen released.
        QVERIFY(!c.releasedButtons().contains("rollingStart"));
        QCOMPARE(c.releasedButtons(), QStringList({"reset", "signal", "standingStart"}));
    }

    void fourAtOnceInTableOrder()
    {
        FakeGpioTree tree;
        tree.addPins(defaultPins);
        PushButtons c(tree.platform());
        QVERIFY(prepared(c));
        QSignalSpy spy(&c, &PushButtons::buttonPressed);
        // Set in reverse order, yet reported in table order; the first poll reports nothing.
        for (const char *pin : {"15", "4", "3", "2"})
            tree.setPin(pin, true);
        c.pollButtons();
        QCOMPARE(spy.count(), 0);
        c.pollButtons();
        QStringList names;
        for (const auto &args : spy)
            names << args.at(0).toString();
        QCOMPARE(names, QStringList({"reset", "signal", "standingStart", "rollingStart"}));
    }

    // Each content is written straight into reset's value file; none of them counts as a press.
    void otherContentIsReleased_data()
    {
        QTest::addColumn<QByteArray>("content");
        QTest::newRow("empty") << QByteArray();
        QTest::newRow("zero without line end") << QByteArray("0");
        QTest::newRow("one") << QByteArray("1\n");
        QTest::newRow("zero with more") << QByteArray("0\n0\n");
    }

    void otherContentIsReleased()
    {
        QFETCH(QByteArray, content);
        FakeGpioTree tree;
        tree.addPins(defaultPins);
        PushButtons c(tree.platform());
        QVERIFY(prepared(c));
        QSignalSpy spy(&c, &PushButtons::buttonPressed);
        QFile value(tree.platform().sysfsRoot + "/gpio2/value");
        QVERIFY(value.open(QIODevice::WriteOnly | QIODevice::Truncate));
        value.write(content);
        value.close();
        // Four polls, twice what a press needs, report nothing.
        for (int i = 0; i < 4; ++i)
            c.pollButtons();
        QCOMPARE(spy.count(), 0);
    }

    void missingPinLeavesTheOthersWorking()
    {
        FakeGpioTree tree;
        // Pin 4 has no value file; the other three still work.
        tree.addPins({"2", "3", "15"});
        PushButtons c(tree.platform());
        QVERIFY(prepared(c));
        QSignalSpy spy(&c, &PushButtons::buttonPressed);
        tree.setPin("15", true);
        c.pollButtons();
        c.pollButtons();
        QCOMPARE(spy.count(), 1);
        QCOMPARE(spy.at(0).at(0).toString(), QString("rollingStart"));
    }

    void heldButtonReportedOnceByThePoll()
    {
        FakeGpioTree tree;
        tree.addPins(defaultPins);
        PushButtons c(tree.platform());
        QVERIFY(prepared(c));
        QSignalSpy spy(&c, &PushButtons::buttonPressed);
        tree.setPin("2", true);
        // Driven by the program's own poll timer, with no pollButtons call.
        QVERIFY(spy.wait(1000));
        QTest::qWait(400); // twenty more polls
        QCOMPARE(spy.count(), 1);
        QCOMPARE(spy.at(0).at(0).toString(), QString("reset"));
    }

    void withoutSysfsNothingIsReported()
    {
        // Without a sysfs tree the known board still picks its numbers, yet nothing is reported.
        FakeGpioTree tree(false);
        tree.setRelease("BOARD=orangepi-r1plus-lts\n");
        PushButtons c(tree.platform());
        QVERIFY(prepared(c));
        QSignalSpy spy(&c, &PushButtons::buttonPressed);
        c.pollButtons();
        QTest::qWait(100);
        QCOMPARE(spy.count(), 0);
        QCOMPARE(c.pinNumbers(), boardPins);
    }

    // A value file that appears, or is replaced, after start-up is read within about a second.
    void valueFileFollowedAfterStart_data()
    {
        QTest::addColumn<QString>("change");
        QTest::newRow("whole tree appears later") << "tree";
        QTest::newRow("one pin appears later") << "pin";
        QTest::newRow("file replaced") << "replace";
        QTest::newRow("file removed, then back") << "remove";
    }

    void valueFileFollowedAfterStart()
    {
        QFETCH(QString, change);
        // Only the "tree" case starts without a sysfs folder.
        FakeGpioTree tree(change != "tree");
        if (change == "pin")
            tree.addPins({"2", "3", "15"});
        else if (change == "remove")
            tree.addPins({"4"});
        else if (change == "replace")
            tree.addPins(defaultPins);
        PushButtons c(tree.platform());
        QVERIFY(prepared(c));
        QSignalSpy spy(&c, &PushButtons::buttonPressed);

        if (change == "tree" || change == "pin") {
            QDir().mkpath(tree.platform().sysfsRoot);
            tree.addPins({"4"});
            // A line first seen low would wait for a release: press once it was seen released.
            QTRY_VERIFY_WITH_TIMEOUT(c.releasedButtons().contains("standingStart"), 5000);
            tree.setPin("4", true);
        } else if (change == "replace") {
            // The new value file already reads pressed.
            tree.replacePin("4", true);
        } else {
            QVERIFY(QFile::remove(tree.valuePath("4")));
            // Waits for the poll to stop, so the removal has been seen before the file comes back
            // pressed.
            QTRY_VERIFY_WITH_TIMEOUT(!c.buttonsPolled(), 5000);
            tree.setPin("4", true);
        }
        QVERIFY(spy.wait(5000));
        QCOMPARE(spy.count(), 1);
        QCOMPARE(spy.at(0).at(0).toString(), QString("standingStart"));
    }

    // One warning however many retries, and none for the files that open.
    void unreadableValueFileWarnedOnce()
    {
        WarningLog log;
        FakeGpioTree tree;
        tree.addPins({"2", "3", "15"});
        PushButtons c(tree.platform());
        QVERIFY(prepared(c));
        // Three retries at least; more time can only make a repeated warning likelier to show.
        QTest::qWait(FakeGpioTree::retryMs * 32 / 10);
        tree.addPins({"4"});
        QTRY_VERIFY_WITH_TIMEOUT(c.releasedButtons().contains("standingStart"), 5000);
        tree.setPin("4", true);
        QSignalSpy spy(&c, &PushButtons::buttonPressed);
        QVERIFY(spy.wait(5000));
        QCOMPARE(WarningLog::lines().size(), 1);
        QVERIFY2(WarningLog::lines().at(0).contains("standingStart"), qPrintable(WarningLog::lines().at(0)));
        // The one warning names both the button and the missing value file.
        QVERIFY(WarningLog::lines().at(0).contains(tree.valuePath("4")));
    }

    // Without a value file there is nothing to poll: the 20 ms poll stops, a slow retry stays.
    void pollRunsOnlyWithAValueFile()
    {
        FakeGpioTree tree;
        PushButtons c(tree.platform());
        QVERIFY(prepared(c));
        // With no value file at all, the poll is not running.
        QVERIFY(!c.buttonsPolled());
        tree.addPins({"15"});
        QTRY_VERIFY_WITH_TIMEOUT(c.buttonsPolled(), 5000);
        QVERIFY(QFile::remove(tree.valuePath("15")));
        QTRY_VERIFY_WITH_TIMEOUT(!c.buttonsPolled(), 5000);
    }

    // A `gpio` tool that hangs holds neither the constructor nor the event loop; the buttons
    // work once it has finished.
    void hangingToolDoesNotBlock()
    {
        FakeGpioTree tree;
        tree.setRelease("BOARD=orangepi-r1plus-lts\n");
        tree.addPins(boardPins);
        const QString go = tree.path("go");
        // The script logs its arguments, then waits until the "go" file exists.
        tree.setGpioTool("echo \"$*\" >> \"$(dirname \"$0\")/gpio.log\"\n"
                         "while [ ! -e \"" + go.toLocal8Bit() + "\" ]; do sleep 0.05; done\n");
        PushButtons c(tree.platform());
        QSignalSpy spy(&c, &PushButtons::buttonPressed);
        bool answered = false;
        // Runs only if the event loop turns while the tool hangs.
        QTimer::singleShot(0, &c, [&answered] { answered = true; });
        // Only the first call appears: the calls run one after another, and the rest wait behind
        // it.
        QTRY_VERIFY_WITH_TIMEOUT(tree.gpioLog() == "mode 0 in\n", 10000);
        QTRY_VERIFY(answered);
        QVERIFY(!c.buttonsReady());

        // Creating the file lets the waiting call and the ones after it finish.
        QFile(go).open(QIODevice::WriteOnly);
        QVERIFY(prepared(c));
        QVERIFY(c.releasedButtons().contains("reset"));
        tree.setPin("89", true);
        QVERIFY(spy.wait(5000));
        QCOMPARE(spy.at(0).at(0).toString(), QString("reset"));
        QCOMPARE(tree.gpioLog(), QByteArray("mode 0 in\nmode 1 in\nmode 2 in\nmode 3 in\n"
                                            "mode 0 up\nmode 1 up\nmode 2 up\nmode 3 up\n"));
    }

    // A tool still hanging when the program ends goes with it.
    void hangingToolEndsWithTheController()
    {
        FakeGpioTree tree;
        tree.setRelease("BOARD=orangepi-r1plus-lts\n");
        const QString pidFile = tree.path("tool.pid");
        // The shell writes its own pid, then exec keeps that pid for the sleep.
        tree.setGpioTool("echo $$ > \"" + pidFile.toLocal8Bit() + "\"\nexec sleep 600\n");
        qint64 pid = 0;
        {
            PushButtons c(tree.platform());
            QTRY_VERIFY_WITH_TIMEOUT(QFileInfo(pidFile).size() > 0, 10000);
            QFile file(pidFile);
            QVERIFY(file.open(QIODevice::ReadOnly));
            pid = file.readAll().trimmed().toLongLong();
            QVERIFY(pid > 0);
            QVERIFY(!c.buttonsReady());
        }
        // Destroying the controller ends the sleeping tool within 5 s; a zombie counts as gone.
        QTRY_VERIFY_WITH_TIMEOUT(processGone(pid), 5000);
    }
};

QTEST_GUILESS_MAIN(TestPushButtons)
#include "tst_pushbuttons.moc"
