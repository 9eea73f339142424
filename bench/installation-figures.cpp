// Runs the real programs on loopback and measures the installation's figures:
//  - a heartbeat record written to the timing socket until its "FUNC:showSimpleText()"
//    datagram reaches the unit (p50, p99);
//  - a push-button's value file going to "0\n" until the button's "FUNC:" datagram reaches the
//    unit, and the program's own share of it: from its second read of the value file (the poll
//    that completes the debounce, seen through inotify) to the datagram;
//  - resident memory, idle CPU, CPU with the moving text running, time to the first frame.
// Usage: installation-figures OPERATOR_HOST [EVENTS (default 1000)] [IDLE_SECONDS (default 60)]
// Binds the link's own ports (UDP 2309 for the unit): run nothing else on them meanwhile.
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QNetworkDatagram>
#include <QProcess>
#include <QSettings>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTextStream>
#include <QThread>
#include <QUdpSocket>

#include "ProgramUnderTest.h"

#include <algorithm>
#include <poll.h>
#include <sys/inotify.h>
#include <time.h>
#include <unistd.h>

namespace {

QTextStream out(stdout);

qint64 nowNs()
{
    timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return qint64(ts.tv_sec) * 1000000000 + ts.tv_nsec;
}

double percentile(QVector<double> values, double p)
{
    if (values.isEmpty())
        return 0;
    std::sort(values.begin(), values.end());
    return values.at(qMin(values.size() - 1, int(p * values.size())));
}

void report(const char *what, const QVector<double> &ms)
{
    out << what << ": n=" << ms.size() << " p50=" << QString::number(percentile(ms, 0.5), 'f', 3)
        << " ms p99=" << QString::number(percentile(ms, 0.99), 'f', 3)
        << " ms max=" << QString::number(percentile(ms, 1.0), 'f', 3) << " ms" << Qt::endl;
}



// The unit's end: receives on 127.0.0.1:2309, announces itself to 4309.
struct Unit
{
    QUdpSocket socket;
    bool start() { return socket.bind(QHostAddress::LocalHost, 2309); }
    void announce() { socket.writeDatagram("LUMETRACONTROLLER:ONLINE", QHostAddress::LocalHost, 4309); }
    void send(const QByteArray &d) { socket.writeDatagram(d, QHostAddress::LocalHost, 4309); }
    // Waits for a datagram equal to `text`; returns its arrival time in ns, or -1.
    qint64 waitFor(const QByteArray &text, int timeoutMs)
    {
        QElapsedTimer clock;
        clock.start();
        pollfd fd{int(socket.socketDescriptor()), POLLIN, 0};
        while (clock.elapsed() < timeoutMs) {
            if (::poll(&fd, 1, 5) > 0) {
                while (socket.hasPendingDatagrams()) {
                    const QByteArray d = socket.receiveDatagram().data();
                    if (d == text)
                        return nowNs();
                }
            }
        }
        return -1;
    }
    void drain(int ms)
    {
        QThread::msleep(ms);
        while (socket.hasPendingDatagrams())
            socket.receiveDatagram();
    }
};

QByteArray hhmmss(int seconds)
{
    return QStringLiteral("%1:%2:%3")
        .arg(seconds / 3600, 2, 10, QLatin1Char('0'))
        .arg(seconds / 60 % 60, 2, 10, QLatin1Char('0'))
        .arg(seconds % 60, 2, 10, QLatin1Char('0'))
        .toLatin1();
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    if (argc < 2) {
        QTextStream(stderr) << "usage: installation-figures OPERATOR_HOST [EVENTS] [IDLE_SECONDS]\n";
        return 2;
    }
    const QString program = QString::fromLocal8Bit(argv[1]);
    const int events = argc > 2 ? atoi(argv[2]) : 1000;
    const int idleSeconds = argc > 3 ? atoi(argv[3]) : 60;

    QTemporaryDir dir;
    QProcessEnvironment env = ProgramUnderTest::environment(dir);
    env.insert("QT_LOGGING_RULES", "qt.scenegraph.time.renderloop=true");
    const QString board = ProgramUnderTest::makeBoard(dir);

    // The timing software: a loopback server whose address the program has stored.
    QTcpServer timing;
    timing.listen(QHostAddress::LocalHost);
    {
        QSettings stored(dir.filePath("config/Orvenna/operator-host.conf"), QSettings::IniFormat);
        stored.setValue("Orbits/sourceAddress", QStringLiteral("127.0.0.1:%1").arg(timing.serverPort()));
    }
    Unit unit;
    if (!unit.start()) {
        out << "UDP 2309 is taken" << Qt::endl;
        return 1;
    }

    QProcess operatorProgram;
    operatorProgram.setProcessEnvironment(env);
    // Its output goes to a file: a pipe nobody drains would stop the program.
    const QString logPath = dir.filePath("program.log");
    operatorProgram.setStandardOutputFile(logPath);
    operatorProgram.setStandardErrorFile(logPath);
    const qint64 started = nowNs();
    operatorProgram.start(program, {"--gpio", board, "--sender", "/nonexistent"});
    operatorProgram.waitForStarted();
    const qint64 pid = operatorProgram.processId();

    // Time to the first frame: the render loop reports every frame on the error channel.
    qint64 firstFrame = -1;
    QFile log(logPath);
    while (firstFrame < 0 && nowNs() - started < 20'000'000'000LL) {
        if (!log.isOpen())
            log.open(QIODevice::ReadOnly);
        if (log.isOpen() && log.readAll().contains("Frame rendered"))
            firstFrame = nowNs();
        else
            QThread::usleep(200);
    }
    out << "time from start to the first frame: "
        << (firstFrame < 0 ? QStringLiteral("not seen") : QString::number((firstFrame - started) / 1e6, 'f', 1) + " ms")
        << Qt::endl;

    if (!timing.waitForNewConnection(10000)) {
        out << "the program did not connect to the timing server" << Qt::endl;
        return 1;
    }
    QTcpSocket *feed = timing.nextPendingConnection();
    while (timing.waitForNewConnection(300)) // the stored address may come twice at start
        feed = timing.nextPendingConnection();
    unit.announce();
    if (unit.waitFor("BRIGHT:16", 5000) < 0) {
        out << "no answer to the presence" << Qt::endl;
        return 1;
    }
    // Wait out the lamp test, then settle the kind of run with a live heartbeat.
    QThread::msleep(6000);
    feed->write("$F,9999,\"01:00:00\",\"12:00:00\",\"00:00:01\",\"Green \"\n");
    feed->waitForBytesWritten(1000);
    unit.drain(300);

    QVector<double> heartbeat;
    for (int i = 0; i < events; ++i) {
        const QByteArray toGo = hhmmss(3599 - i % 3500);
        const QByteArray expected = "FUNC:showSimpleText()\t\"" + toGo + "\"\ttrue\t40\ttrue";
        const qint64 t0 = nowNs();
        feed->write("$F,9999,\"" + toGo + "\",\"12:00:00\",\"00:00:02\",\"Green \"\n");
        feed->flush();
        const qint64 t1 = unit.waitFor(expected, 2000);
        if (t1 > 0)
            heartbeat.append((t1 - t0) / 1e6);
        if (i % 50 == 49)
            unit.announce();
        QThread::msleep(5);
    }
    report("heartbeat record to showSimpleText datagram", heartbeat);
    out << "resident memory after the heartbeats: " << ProgramUnderTest::rssKiB(pid) / 1024.0 << " MiB" << Qt::endl;

    // Push-buttons: the standing-start pin, watched for the program's reads.
    const QByteArray buttonText = "FUNC:controlButtons.standingStartButton.doClick(false)";
    const QString valuePath = dir.filePath("board/sys/class/gpio/gpio4/value");
    const int watcher = inotify_init1(IN_NONBLOCK);
    inotify_add_watch(watcher, valuePath.toLocal8Bit().constData(), IN_ACCESS);
    QVector<double> press, ownShare;
    const int presses = qMax(events / 10, 100);
    for (int i = 0; i < presses; ++i) {
        unit.drain(0);
        char buffer[4096];
        while (read(watcher, buffer, sizeof buffer) > 0) {
        }
        QFile value(valuePath);
        value.open(QIODevice::WriteOnly | QIODevice::Truncate);
        const qint64 t0 = nowNs();
        value.write("0\n");
        value.close();
        // Reads of the file after the press: the second one completes the debounce.
        qint64 secondRead = -1;
        int reads = 0;
        qint64 t1 = -1;
        QElapsedTimer clock;
        clock.start();
        pollfd fds[2] = {{watcher, POLLIN, 0}, {int(unit.socket.socketDescriptor()), POLLIN, 0}};
        while (t1 < 0 && clock.elapsed() < 2000) {
            if (::poll(fds, 2, 5) <= 0)
                continue;
            const qint64 now = nowNs();
            if (fds[0].revents & POLLIN) {
                ssize_t n;
                while ((n = read(watcher, buffer, sizeof buffer)) > 0)
                    for (char *p = buffer; p < buffer + n;) {
                        auto *ev = reinterpret_cast<inotify_event *>(p);
                        if (++reads == 2)
                            secondRead = now;
                        p += sizeof(inotify_event) + ev->len;
                    }
            }
            if (fds[1].revents & POLLIN) {
                while (unit.socket.hasPendingDatagrams())
                    if (unit.socket.receiveDatagram().data() == buttonText)
                        t1 = now;
            }
        }
        if (t1 > 0) {
            press.append((t1 - t0) / 1e6);
            if (secondRead > 0)
                ownShare.append((t1 - secondRead) / 1e6);
        }
        value.open(QIODevice::WriteOnly | QIODevice::Truncate);
        value.write("1\n");
        value.close();
        QThread::msleep(60);
        if (i % 50 == 49)
            unit.announce();
    }
    report("push-button value file to button datagram", press);
    report("of which the program's own share (second poll read to datagram)", ownShare);
    unit.send("FUNC:controlButtons.resetButton.doClick(false)");

    // Idle: the strip shows the lamps, nothing arrives.
    unit.send("FUNC:hideAllAnimations()");
    QThread::msleep(500);
    double cpu0 = ProgramUnderTest::cpuSeconds(pid);
    for (int s = 0; s < idleSeconds; ++s) {
        QThread::sleep(1);
        if (s % 5 == 0)
            unit.announce();
    }
    double cpu1 = ProgramUnderTest::cpuSeconds(pid);
    out << "idle CPU over " << idleSeconds << " s: " << QString::number(100 * (cpu1 - cpu0) / idleSeconds, 'f', 2)
        << " % of one core" << Qt::endl;

    unit.send("FUNC:showMarqueeText()\t\"Привет участникам соревнований!!!\"");
    QThread::msleep(500);
    const int marqueeSeconds = qMin(idleSeconds, 20);
    cpu0 = ProgramUnderTest::cpuSeconds(pid);
    for (int s = 0; s < marqueeSeconds; ++s) {
        QThread::sleep(1);
        if (s % 5 == 0)
            unit.announce();
    }
    cpu1 = ProgramUnderTest::cpuSeconds(pid);
    out << "CPU with the moving text running, over " << marqueeSeconds << " s: "
        << QString::number(100 * (cpu1 - cpu0) / marqueeSeconds, 'f', 2) << " % of one core" << Qt::endl;
    out << "resident memory at the end: " << ProgramUnderTest::rssKiB(pid) / 1024.0 << " MiB" << Qt::endl;

    operatorProgram.terminate();
    operatorProgram.waitForFinished(5000);
    return 0;
}
