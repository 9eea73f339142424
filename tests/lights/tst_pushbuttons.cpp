#include <QSignalSpy>
#include <QTest>

#include "FakeGpioTree.h"
#include "LumetraController.h"

namespace {
const QStringList defaultPins{"2", "3", "4", "15"};
const QStringList boardPins{"89", "102", "88", "100"};
} // namespace

class TestPushButtons : public QObject
{
    Q_OBJECT

private slots:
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
        if (!release.isNull())
            tree.setRelease(release);
        tree.addPins(defaultPins + boardPins);

        LumetraController c(tree.platform());
        QCOMPARE(c.pinNumbers(), knownBoard ? boardPins : defaultPins);
        if (knownBoard) {
            QCOMPARE(tree.gpioLog(), QByteArray("mode 0 in\nmode 1 in\nmode 2 in\nmode 3 in\n"
                                                "mode 0 up\nmode 1 up\nmode 2 up\nmode 3 up\n"));
        } else {
            QCOMPARE(tree.gpioLog(), QByteArray());
        }
        // Each number is written from the start of the file: only the last one remains.
        QCOMPARE(tree.exported(), knownBoard ? QByteArray("100") : QByteArray("15"));
    }

    void debounce_data()
    {
        // One character a poll: '1' the line is low (pressed), '0' released.
        QTest::addColumn<QString>("samples");
        QTest::addColumn<QList<int>>("reportedAt");
        QTest::newRow("held at start") << "11111111" << QList<int>{1};
        QTest::newRow("one-sample glitch") << "0001000100" << QList<int>{};
        QTest::newRow("bouncing") << "0101010101" << QList<int>{};
        QTest::newRow("bouncing then held") << "01010111" << QList<int>{6};
        QTest::newRow("held, released one sample, pressed")
            << QString("1").repeated(50) + "0" + "1111" << QList<int>{1};
        QTest::newRow("held, released two samples, pressed")
            << QString("1").repeated(50) + "00" + "1111" << QList<int>{1, 53};
    }

    void debounce()
    {
        QFETCH(QString, samples);
        QFETCH(QList<int>, reportedAt);
        FakeGpioTree tree;
        tree.addPins(defaultPins);
        LumetraController c(tree.platform());
        QSignalSpy spy(&c, &LumetraController::buttonPressed);

        QList<int> reported;
        for (int i = 0; i < samples.size(); ++i) {
            tree.setPin("4", samples.at(i) == '1');
            c.pollButtons();
            if (spy.count() > reported.size()) {
                QCOMPARE(spy.count(), reported.size() + 1);
                QCOMPARE(spy.last().at(0).toString(), QString("standingStart"));
                reported.append(i);
            }
        }
        QCOMPARE(reported, reportedAt);
    }

    void fourAtOnceInTableOrder()
    {
        FakeGpioTree tree;
        tree.addPins(defaultPins);
        LumetraController c(tree.platform());
        QSignalSpy spy(&c, &LumetraController::buttonPressed);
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
        LumetraController c(tree.platform());
        QSignalSpy spy(&c, &LumetraController::buttonPressed);
        QFile value(tree.platform().sysfsRoot + "/gpio2/value");
        QVERIFY(value.open(QIODevice::WriteOnly | QIODevice::Truncate));
        value.write(content);
        value.close();
        for (int i = 0; i < 4; ++i)
            c.pollButtons();
        QCOMPARE(spy.count(), 0);
    }

    void missingPinLeavesTheOthersWorking()
    {
        FakeGpioTree tree;
        tree.addPins({"2", "3", "15"});
        LumetraController c(tree.platform());
        QSignalSpy spy(&c, &LumetraController::buttonPressed);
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
        LumetraController c(tree.platform());
        QSignalSpy spy(&c, &LumetraController::buttonPressed);
        tree.setPin("2", true);
        QVERIFY(spy.wait(1000));
        QTest::qWait(400); // twenty more polls
        QCOMPARE(spy.count(), 1);
        QCOMPARE(spy.at(0).at(0).toString(), QString("reset"));
    }

    void withoutSysfsNothingIsReported()
    {
        FakeGpioTree tree(false);
        tree.setRelease("BOARD=orangepi-r1plus-lts\n");
        LumetraController c(tree.platform());
        QSignalSpy spy(&c, &LumetraController::buttonPressed);
        c.pollButtons();
        QTest::qWait(100);
        QCOMPARE(spy.count(), 0);
        QCOMPARE(c.pinNumbers(), boardPins);
    }
};

QTEST_GUILESS_MAIN(TestPushButtons)
#include "tst_pushbuttons.moc"
