// Runs the real operator program on loopback, with and without a link key, while a hostile host
// floods its link port, and measures for each attack:
//  - the share of push-button presses whose datagram reaches the unit (played by this program,
//    with the key's seal when the program has a key), and the press-to-datagram p50 and p99;
//  - the CPU the program spends, in per cent of one core, over the attack.
// The attacks, each RATE datagrams a second for SECONDS:
//  - calls from another host: button calls from 127.0.0.2;
//  - calls forged from the unit's address: button calls from 127.0.0.1, the unit's own;
//  - long texts forged from the unit's address: showSimpleText with 1,000 characters;
//  - with a key, long texts sealed with a wrong key from the unit's address.
// Usage: link-attack OPERATOR_HOST [RATE (default 20000)] [SECONDS (default 10)]
// Loopback only; the ports are free ones of the moment.
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QNetworkDatagram>
#include <QProcess>
#include <QSettings>
#include <QTemporaryDir>
#include <QTextStream>
#include <QThread>
#include <QUdpSocket>

#include "LinkAuthenticator.h"
#include "ProgramUnderTest.h"

#include <algorithm>
#include <atomic>
#include <thread>
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

QTextStream out(stdout);

const QByteArray key = QByteArray::fromHex("3c5d7e9fa0b1c2d3e4f5061728394a5b6c7d8e9fa0b1c2d3e4f5061728394a5b");
const QByteArray wrongKey = QByteArray::fromHex("ac5d7e9fa0b1c2d3e4f5061728394a5b6c7d8e9fa0b1c2d3e4f5061728394a5b");
const QByteArray presence = "LUMETRACONTROLLER:ONLINE";
const QByteArray pressText = "FUNC:controlButtons.standingStartButton.doClick(false)";

double percentile(QVector<double> values, double p)
{
    if (values.isEmpty())
        return 0;
    std::sort(values.begin(), values.end());
    return values.at(qMin(values.size() - 1, int(p * values.size())));
}

// Sends `datagram` from `from` to the program's link port, `rate` a second for `seconds`, in
// batches a millisecond apart. A bounded loop: it ends by itself.
void flood(const char *from, quint16 toPort, const QByteArray &datagram, int rate, int seconds, std::atomic<long> *sent)
{
    const int fd = ::socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in source{};
    source.sin_family = AF_INET;
    inet_pton(AF_INET, from, &source.sin_addr);
    if (::bind(fd, reinterpret_cast<sockaddr *>(&source), sizeof source) != 0) {
        ::close(fd);
        return;
    }
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(toPort);
    inet_pton(AF_INET, "127.0.0.1", &to.sin_addr);
    QElapsedTimer clock;
    clock.start();
    const long total = long(rate) * seconds;
    long done = 0;
    while (done < total && clock.elapsed() < seconds * 1000 + 2000) {
        const long due = qMin(total, long(clock.nsecsElapsed() / 1000000 + 1) * rate / 1000);
        for (; done < due; ++done)
            ::sendto(fd, datagram.constData(), size_t(datagram.size()), 0, reinterpret_cast<sockaddr *>(&to), sizeof to);
        QThread::usleep(500);
    }
    *sent = done;
    ::close(fd);
}

struct Run
{
    QString program;
    bool keyed = false;
    QTemporaryDir dir;
    QProcess operatorProgram;
    quint16 appPort = 0, unitPort = 0;
    QUdpSocket unit;
    LinkAuthenticator seal{key};
    quint64 operatorSession = 0;
    QString valuePath;
    // The reset push-button: a start while one runs is ignored, so each press is reset after.
    QString resetPath;

    // The next datagram's text at the unit within the time, opened with the key; a null array
    // when nothing (or nothing sealed right) came.
    QByteArray receive(int timeoutMs)
    {
        QElapsedTimer clock;
        clock.start();
        pollfd fd{int(unit.socketDescriptor()), POLLIN, 0};
        while (clock.elapsed() < timeoutMs) {
            if (::poll(&fd, 1, 5) <= 0)
                continue;
            while (unit.hasPendingDatagrams()) {
                const QByteArray data = unit.receiveDatagram().data();
                if (!keyed)
                    return data;
                const auto opened = seal.open(data, QHostAddress::LocalHost);
                if (opened.verdict == LinkAuthenticator::Verdict::Fresh) {
                    if (opened.payload.isEmpty())
                        operatorSession = opened.from;
                    return opened.payload;
                }
            }
        }
        return {};
    }

    bool start()
    {
        appPort = ProgramUnderTest::freeUdpPort();
        unitPort = ProgramUnderTest::freeUdpPort();
        if (!unit.bind(QHostAddress::LocalHost, unitPort))
            return false;
        QProcessEnvironment env = ProgramUnderTest::environment(dir);
        if (keyed) {
            QSettings stored(dir.filePath("config/Orvenna/lumetra-operator.conf"), QSettings::IniFormat);
            stored.setValue("link/key", QString::fromLatin1(key.toHex()));
        }
        const QString board = ProgramUnderTest::makeBoard(dir);
        valuePath = board + "/sys/class/gpio/gpio4/value";
        resetPath = board + "/sys/class/gpio/gpio2/value";
        operatorProgram.setProcessEnvironment(env);
        operatorProgram.setStandardOutputFile(dir.filePath("program.log"));
        operatorProgram.setStandardErrorFile(dir.filePath("program.log"));
        operatorProgram.start(program, {"--gpio", board, "--sender", "/nonexistent", "--app-port",
                                        QString::number(appPort), "--unit-port", QString::number(unitPort)});
        if (!operatorProgram.waitForStarted(10000))
            return false;
        // Presence until answered: with a key, the challenge names the program's session first.
        for (int i = 0; i < 40; ++i) {
            unit.writeDatagram(keyed ? seal.seal(presence, operatorSession, QHostAddress::LocalHost) : presence, QHostAddress::LocalHost, appPort);
            for (QByteArray d = receive(250); !d.isNull(); d = receive(50)) {
                if (d.startsWith("BRIGHT:"))
                    return true;
                if (keyed && d.isEmpty())
                    unit.writeDatagram(seal.seal(presence, operatorSession, QHostAddress::LocalHost), QHostAddress::LocalHost, appPort);
            }
        }
        return false;
    }

    // Ten presses of the standing-start button; how many reached the unit, and their times.
    int press(QVector<double> *times)
    {
        int reached = 0;
        for (int i = 0; i < 10; ++i) {
            QFile value(valuePath);
            value.open(QIODevice::WriteOnly | QIODevice::Truncate);
            QElapsedTimer clock;
            clock.start();
            value.write("0\n");
            value.close();
            bool seen = false;
            while (!seen && clock.elapsed() < 2000) {
                const QByteArray d = receive(int(qMax<qint64>(1, 2000 - clock.elapsed())));
                if (d == pressText)
                    seen = true;
            }
            if (seen) {
                ++reached;
                times->append(clock.nsecsElapsed() / 1e6);
            }
            value.open(QIODevice::WriteOnly | QIODevice::Truncate);
            value.write("1\n");
            value.close();
            QThread::msleep(100);
            for (const char *level : {"0\n", "1\n"}) {
                QFile reset(resetPath);
                reset.open(QIODevice::WriteOnly | QIODevice::Truncate);
                reset.write(level);
                reset.close();
                QThread::msleep(100);
            }
        }
        return reached;
    }
};

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() < 2) {
        out << "usage: link-attack OPERATOR_HOST [RATE] [SECONDS]" << Qt::endl;
        return 2;
    }
    const int rate = args.value(2, "20000").toInt();
    const int seconds = args.value(3, "10").toInt();
    const QByteArray call = "FUNC:controlButtons.resetButton.doClick(false)";
    const QByteArray longText = "FUNC:showSimpleText()\t\"" + QByteArray(1000, 'W') + "\"\tfalse\t40\tfalse";

    for (const bool keyed : {false, true}) {
        Run run;
        run.program = args.at(1);
        run.keyed = keyed;
        if (!run.start()) {
            out << (keyed ? "with a key" : "without a key") << ": the program did not answer the presence" << Qt::endl;
            return 1;
        }
        out << (keyed ? "with a key" : "without a key") << Qt::endl;
        QThread::msleep(6000); // the lamp test
        QVector<double> quiet;
        const int quietReached = run.press(&quiet);
        out << QStringLiteral("  no attack: %1 of 10 presses reached the unit, p50 %2 ms, p99 %3 ms")
                   .arg(quietReached)
                   .arg(percentile(quiet, 0.5), 0, 'f', 1)
                   .arg(percentile(quiet, 0.99), 0, 'f', 1)
            << Qt::endl;

        struct Attack
        {
            const char *name, *from;
            QByteArray datagram;
        };
        QVector<Attack> attacks = {
            {"calls from another host", "127.0.0.2", call},
            {"calls forged from the unit's address", "127.0.0.1", call},
            {"long texts forged from the unit's address", "127.0.0.1", longText},
        };
        if (keyed)
            attacks.append({"long texts sealed with a wrong key, from the unit's address", "127.0.0.1",
                            LinkAuthenticator(wrongKey).seal(longText, run.operatorSession)});
        for (const Attack &attack : attacks) {
            const qint64 pid = run.operatorProgram.processId();
            std::atomic<long> sent{0};
            const double cpu0 = ProgramUnderTest::cpuSeconds(pid);
            QElapsedTimer clock;
            clock.start();
            std::thread flooder(flood, attack.from, run.appPort, attack.datagram, rate, seconds, &sent);
            QThread::msleep(500);
            QVector<double> times;
            const int reached = run.press(&times);
            flooder.join();
            const double cpu = (ProgramUnderTest::cpuSeconds(pid) - cpu0) / (clock.elapsed() / 1000.0) * 100;
            out << QStringLiteral("  %1 (%2 sent in %3 s): %4 of 10 presses reached the unit, p50 %5 ms, "
                                  "p99 %6 ms; the program's CPU %7 % of a core")
                       .arg(QLatin1String(attack.name))
                       .arg(sent.load())
                       .arg(clock.elapsed() / 1000.0, 0, 'f', 1)
                       .arg(reached)
                       .arg(percentile(times, 0.5), 0, 'f', 1)
                       .arg(percentile(times, 0.99), 0, 'f', 1)
                       .arg(cpu, 0, 'f', 1)
                << Qt::endl;
            // Let the program drain what the flood left before the next one.
            run.receive(1500);
            QThread::msleep(1500);
        }
        ProgramUnderTest::stop(run.operatorProgram);
    }
    return 0;
}
