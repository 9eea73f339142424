/*
 * Drives PushButtons against a real kernel GPIO chip that the test builds in gpio-sim's configfs
 * tree. SimulatedChip makes a 16-line bank, brings it live and reads back the chip's name and the
 * sysfs folder of its lines. press() then sets one line's pull. The test points the platform's
 * release file and sysfs root into an empty temporary folder and names the simulated chip in
 * platform.chip. It checks that a line held at start waits for a release and is warned of, that a
 * pull-down is reported as a press, and that a second PushButtons finds every line busy.
 */
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include "PushButtons.h"
#include "WarningLog.h"

namespace {

const QString simRoot = QStringLiteral("/sys/kernel/config/gpio-sim");

// True only if the file opened and every byte went in; a short write counts as a failure.
bool writeFile(const QString &path, const QByteArray &content)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(content) == content.size();
}

// Gives an empty string when the file cannot be opened, so a chip that never went live leaves
// chip() empty.
QString readTrimmed(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()).trimmed() : QString();
}

// A simulated GPIO chip of the kernel's gpio-sim module, with 16 lines whose pulls the test
// sets: a pull-down is a pressed button.
class SimulatedChip
{
public:
    // The process id in the device name keeps concurrent test runs apart.
    SimulatedChip()
        : m_device(simRoot + QStringLiteral("/lumetra-%1").arg(QCoreApplication::applicationPid()))
    {
        // The bank folder and its line count must exist before the device goes live; on any
        // failure the constructor returns with m_chip empty.
        if (!QDir().mkpath(m_device + "/bank0") || !writeFile(m_device + "/bank0/num_lines", "16")
            || !writeFile(m_device + "/live", "1"))
            return;
        m_chip = readTrimmed(m_device + "/bank0/chip_name");
        // Each line's pull file lives in <m_lines>/sim_gpio<offset>/pull.
        m_lines = QStringLiteral("/sys/devices/platform/%1/%2").arg(readTrimmed(m_device + "/dev_name"), m_chip);
    }
    // Takes the device down before removing its folders, bank first, then the device.
    ~SimulatedChip()
    {
        writeFile(m_device + "/live", "0");
        QDir().rmdir(m_device + "/bank0");
        QDir().rmdir(m_device);
    }
    QString chip() const { return m_chip; }
    // A pull-down reads low, which is a press; a pull-up releases the line.
    bool press(int offset, bool pressed)
    {
        return writeFile(QStringLiteral("%1/sim_gpio%2/pull").arg(m_lines).arg(offset),
                         pressed ? "pull-down" : "pull-up");
    }

private:
    QString m_device;
    QString m_chip;
    QString m_lines;
};

} // namespace

// ChardevGpio on a real kernel chip, where the gpio-sim module can be had (root, configfs).
class TestChardevGpio : public QObject
{
    Q_OBJECT

private slots:
    void init()
    {
        if (!QFileInfo(simRoot).isDir())
            QSKIP("no gpio-sim here (modprobe gpio-sim, as root with configfs mounted)");
    }

    void pressesThroughTheKernel()
    {
        SimulatedChip sim;
        QVERIFY(!sim.chip().isEmpty());
        // Offset 3 is rollingStart in the lines setting below, so that button starts low.
        QVERIFY(sim.press(3, true)); // held at start: waits for a release
        QTemporaryDir dir;
        GpioPlatform platform;
        platform.releaseFile = dir.filePath("armbian-release");
        platform.sysfsRoot = dir.filePath("sys/class/gpio");
        platform.chip = sim.chip();
        platform.lines = "reset=0,signal=1,standingStart=2,rollingStart=3";
        WarningLog log;
        PushButtons buttons(platform);
        QSignalSpy presses(&buttons, &PushButtons::buttonPressed);
        QTRY_VERIFY_WITH_TIMEOUT(buttons.buttonsReady(), 10000);
        QCOMPARE(buttons.pinNumbers(), QStringList({sim.chip() + ":0", sim.chip() + ":1", sim.chip() + ":2",
                                                    sim.chip() + ":3"}));
        QVERIFY(!buttons.buttonsPolled());
        // rollingStart is missing because it was low when first read.
        QTRY_COMPARE_WITH_TIMEOUT(buttons.releasedButtons(), QStringList({"reset", "signal", "standingStart"}), 5000);
        QTRY_VERIFY_WITH_TIMEOUT(WarningLog::lines().filter("rollingStart").size() == 1, 5000);

        QVERIFY(sim.press(2, true));
        QVERIFY(presses.wait(5000));
        QCOMPARE(presses.at(0).at(0).toString(), QString("standingStart"));
        QVERIFY(sim.press(2, false));
        QTRY_VERIFY_WITH_TIMEOUT(buttons.releasedButtons().contains("standingStart"), 5000);
        QVERIFY(!buttons.confirming());

        // A second program on the same lines finds them busy and says so once per line.
        PushButtons second(platform);
        QTRY_VERIFY_WITH_TIMEOUT(second.buttonsReady(), 10000);
        // Four busy warnings: one for each of the four configured lines.
        QTRY_VERIFY_WITH_TIMEOUT(WarningLog::lines().filter("busy").size() == 4, 5000);
        // The second instance adds no press, and the first sees none beyond the one at offset 2.
        QCOMPARE(presses.count(), 1);
    }
};

QTEST_GUILESS_MAIN(TestChardevGpio)
#include "tst_chardevgpio.moc"
