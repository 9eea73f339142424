// Runs the real programs on loopback and measures the installation's figures:
//  - a heartbeat record written to the timing socket until its "FUNC:showSimpleText()"
//    datagram reaches the unit (p50, p99), stamped by the unit's kernel (SO_TIMESTAMPNS) so that
//    this program's own scheduling does not count; beside it, record for record, a trivial
//    TCP-to-UDP echo process measured the same way, and the ratio of the two p99s;
//  - with --hops, the program's per-hop times from its "lumetra.latency" log: feed thread read,
//    screen handler, its send call, the link's send; and the press's own share from the program's
//    stamp of the read that completes the debounce;
//  - a push-button's value file going to "0\n" until the button's "FUNC:" datagram reaches the
//    unit, and the program's own share of it: from its second read of the value file (the poll
//    that completes the debounce, seen through inotify) to the datagram;
//  - resident memory, idle CPU, CPU with the moving text running, time to the first frame;
//  - idle CPU and wake-ups per second of a program on a machine without GPIO;
//  - with --phone-pages N, the heartbeat record's way to the unit again, program only, first
//    with no phone page open, then with N live phone pages (paired like a phone, on loopback)
//    reading every state the program publishes.
// Usage: installation-figures OPERATOR_HOST [EVENTS (default 1000)] [IDLE_SECONDS (default 60)] [--hops]
//        [--no-record] (the program without its race record, for comparison)
//        [--phone-pages N]
// Binds the link's own ports (UDP 2309 for the unit): run nothing else on them meanwhile.
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QMap>
#include <QMultiMap>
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
#include <QUrl>

#include "ProgramUnderTest.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>

#include <atomic>
#include <thread>
#include <vector>
#include <sys/inotify.h>
#include <sys/socket.h>
#include <time.h>
#include <unistd.h>

namespace {

QTextStream out(stdout);

// The realtime clock: the kernel's receive stamps and the program's latency log use it.
qint64 nowNs()
{
    timespec ts;
    clock_gettime(CLOCK_REALTIME, &ts);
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



// Reads one waiting datagram into `data`; returns the kernel's receive stamp in ns, or -1
// when nothing waits.
qint64 receiveStamped(int fd, QByteArray *data)
{
    static char buffer[65536];
    alignas(cmsghdr) char control[256];
    iovec iov{buffer, sizeof buffer};
    msghdr msg{};
    msg.msg_iov = &iov;
    msg.msg_iovlen = 1;
    msg.msg_control = control;
    msg.msg_controllen = sizeof control;
    const ssize_t n = recvmsg(fd, &msg, MSG_DONTWAIT);
    if (n < 0)
        return -1;
    *data = QByteArray(buffer, int(n));
    for (cmsghdr *c = CMSG_FIRSTHDR(&msg); c; c = CMSG_NXTHDR(&msg, c)) {
        if (c->cmsg_level == SOL_SOCKET && c->cmsg_type == SCM_TIMESTAMPNS) {
            timespec ts;
            memcpy(&ts, CMSG_DATA(c), sizeof ts);
            return qint64(ts.tv_sec) * 1000000000 + ts.tv_nsec;
        }
    }
    return nowNs();
}

// The unit's end: receives on 127.0.0.1:2309, announces itself to 4309.
struct Unit
{
    QUdpSocket socket;
    bool start()
    {
        if (!socket.bind(QHostAddress::LocalHost, 2309))
            return false;
        const int on = 1;
        setsockopt(int(socket.socketDescriptor()), SOL_SOCKET, SO_TIMESTAMPNS, &on, sizeof on);
        return true;
    }
    void announce() { socket.writeDatagram("LUMETRACONTROLLER:ONLINE", QHostAddress::LocalHost, 4309); }
    void send(const QByteArray &d) { socket.writeDatagram(d, QHostAddress::LocalHost, 4309); }
    // Waits for a datagram equal to `text`; returns the kernel's receive stamp in ns, or -1.
    qint64 waitFor(const QByteArray &text, int timeoutMs)
    {
        QElapsedTimer clock;
        clock.start();
        pollfd fd{int(socket.socketDescriptor()), POLLIN, 0};
        QByteArray d;
        while (clock.elapsed() < timeoutMs) {
            if (::poll(&fd, 1, 5) > 0) {
                qint64 stamp;
                while ((stamp = receiveStamped(fd.fd, &d)) >= 0)
                    if (d == text)
                        return stamp;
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

// The trivial echo: each line from a TCP connection to 127.0.0.1:`port` goes out as one
// datagram "ECHO:" + line to the unit's port. Plain blocking calls, one thread.
int runEcho(quint16 port)
{
    const int tcp = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in server{};
    server.sin_family = AF_INET;
    server.sin_port = htons(port);
    server.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::connect(tcp, reinterpret_cast<sockaddr *>(&server), sizeof server) != 0)
        return 1;
    const int udp = socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in unit = server;
    unit.sin_port = htons(2309);
    std::string pending;
    char buffer[4096];
    ssize_t n;
    while ((n = read(tcp, buffer, sizeof buffer)) > 0) {
        pending.append(buffer, size_t(n));
        size_t end;
        while ((end = pending.find('\n')) != std::string::npos) {
            const std::string datagram = "ECHO:" + pending.substr(0, end);
            sendto(udp, datagram.data(), datagram.size(), 0, reinterpret_cast<sockaddr *>(&unit), sizeof unit);
            pending.erase(0, end + 1);
        }
    }
    return 0;
}

// The program's "lumetra.latency" lines: each hop's name and its realtime stamp.
QMultiMap<QByteArray, qint64> readHops(const QString &logPath)
{
    QMultiMap<QByteArray, qint64> hops;
    QFile log(logPath);
    if (!log.open(QIODevice::ReadOnly))
        return hops;
    for (QByteArray line : log.readAll().split('\n')) {
        if (line.startsWith("lumetra.latency: "))
            line = line.mid(17);
        const QList<QByteArray> words = line.split(' ');
        if (words.size() == 2 && (words[0] == "feed-read" || words[0] == "screen-in" || words[0] == "screen-send"
                                  || words[0] == "link-send" || words[0] == "button-read"))
            hops.insert(words[0], words[1].toLongLong());
    }
    return hops;
}

// Wake-ups so far, per thread: voluntary and forced context switches.
QMap<QString, qint64> switchesPerThread(qint64 pid)
{
    QMap<QString, qint64> result;
    const QDir tasks(QStringLiteral("/proc/%1/task").arg(pid));
    for (const QString &tid : tasks.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile status(tasks.filePath(tid + "/status"));
        if (!status.open(QIODevice::ReadOnly))
            continue;
        QString name;
        qint64 switches = 0;
        for (const QByteArray &line : status.readAll().split('\n')) {
            if (line.startsWith("Name:"))
                name = QString::fromLatin1(line.mid(5).trimmed());
            else if (line.startsWith("voluntary_ctxt_switches:") || line.startsWith("nonvoluntary_ctxt_switches:"))
                switches += line.mid(line.indexOf(':') + 1).trimmed().toLongLong();
        }
        result[name + "/" + tid] += switches;
    }
    return result;
}

// Time a thread has spent runnable but waiting for a CPU so far, in ns (schedstat's run_delay).
qint64 runQueueWaitNs(qint64 pid, qint64 tid)
{
    QFile stat(QStringLiteral("/proc/%1/task/%2/schedstat").arg(pid).arg(tid));
    if (!stat.open(QIODevice::ReadOnly))
        return 0;
    const QList<QByteArray> fields = stat.readAll().split(' ');
    return fields.size() > 1 ? fields.at(1).toLongLong() : 0;
}

// The id of the program's thread named `name`, or -1.
qint64 threadId(qint64 pid, const QString &name)
{
    const QDir tasks(QStringLiteral("/proc/%1/task").arg(pid));
    for (const QString &tid : tasks.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile comm(tasks.filePath(tid + "/comm"));
        if (comm.open(QIODevice::ReadOnly) && comm.readAll().trimmed() == name.toLatin1())
            return tid.toLongLong();
    }
    return -1;
}

QByteArray hhmmss(int seconds)
{
    return QStringLiteral("%1:%2:%3")
        .arg(seconds / 3600, 2, 10, QLatin1Char('0'))
        .arg(seconds / 60 % 60, 2, 10, QLatin1Char('0'))
        .arg(seconds % 60, 2, 10, QLatin1Char('0'))
        .toLatin1();
}

} // namespace

// Live phone pages: paired with the code in the program's log, each reads the page's event
// stream on a thread of this program's, so that the program never waits for a slow reader.
class PhonePages
{
public:
    ~PhonePages()
    {
        m_stop = true;
        if (m_reader.joinable())
            m_reader.join();
        for (int fd : m_fds)
            ::close(fd);
    }

    // Waits for the pairing address in the file the program writes it to; false when there is
    // none or pairing fails.
    bool open(const QString &pairingPath, int count)
    {
        QByteArray url;
        for (int i = 0; i < 200 && url.isEmpty(); ++i) {
            QFile pairingFile(pairingPath);
            pairingFile.open(QIODevice::ReadOnly);
            const QByteArray text = pairingFile.readAll().trimmed();
            if (text.startsWith("http://127.0.0.1:"))
                url = text;
            else
                QThread::msleep(50);
        }
        const QUrl pairing(QString::fromLatin1(url));
        m_port = quint16(pairing.port());
        const QByteArray paired = exchange("GET /pair?" + pairing.query().toLatin1() + " HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n");
        const int at = paired.indexOf("lumetra_phone=");
        if (at < 0)
            return false;
        const QByteArray cookie = paired.mid(at + 14, 32);
        for (int i = 0; i < count; ++i) {
            const int fd = connectToPage();
            const QByteArray request = "GET /events HTTP/1.1\r\nHost: x\r\nCookie: lumetra_phone=" + cookie + "\r\n\r\n";
            if (fd < 0 || ::write(fd, request.constData(), size_t(request.size())) != request.size())
                return false;
            m_fds.push_back(fd);
        }
        m_reader = std::thread([this] { read(); });
        return true;
    }

private:
    int connectToPage() const
    {
        const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(m_port);
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        if (::connect(fd, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0) {
            ::close(fd);
            return -1;
        }
        return fd;
    }

    QByteArray exchange(const QByteArray &request) const
    {
        const int fd = connectToPage();
        if (fd < 0)
            return QByteArray();
        QByteArray answer;
        if (::write(fd, request.constData(), size_t(request.size())) == request.size()) {
            char buffer[4096];
            ssize_t n;
            while ((n = ::read(fd, buffer, sizeof buffer)) > 0)
                answer.append(buffer, int(n));
        }
        ::close(fd);
        return answer;
    }

    void read()
    {
        std::vector<pollfd> fds;
        for (int fd : m_fds)
            fds.push_back({fd, POLLIN, 0});
        char buffer[65536];
        while (!m_stop) {
            if (::poll(fds.data(), fds.size(), 100) <= 0)
                continue;
            for (pollfd &p : fds) {
                if (p.revents & POLLIN)
                    (void)::read(p.fd, buffer, sizeof buffer);
            }
        }
    }

    quint16 m_port = 0;
    std::vector<int> m_fds;
    std::atomic<bool> m_stop{false};
    std::thread m_reader;
};

int main(int argc, char *argv[])
{
    if (argc == 3 && !strcmp(argv[1], "--echo"))
        return runEcho(quint16(atoi(argv[2])));
    QCoreApplication app(argc, argv);
    QStringList args = app.arguments();
    const bool hops = args.removeAll(QStringLiteral("--hops")) > 0;
    const bool record = args.removeAll(QStringLiteral("--no-record")) == 0;
    int phonePages = 0;
    const int phoneOption = args.indexOf(QStringLiteral("--phone-pages"));
    if (phoneOption > 0 && phoneOption + 1 < args.size()) {
        phonePages = args.at(phoneOption + 1).toInt();
        args.erase(args.begin() + phoneOption, args.begin() + phoneOption + 2);
    }
    if (args.size() < 2) {
        QTextStream(stderr) << "usage: installation-figures OPERATOR_HOST [EVENTS] [IDLE_SECONDS] [--hops] [--no-record]\n";
        return 2;
    }
    const QString program = args.at(1);
    const int events = args.size() > 2 ? args.at(2).toInt() : 1000;
    const int idleSeconds = args.size() > 3 ? args.at(3).toInt() : 60;

    QTemporaryDir dir;
    QProcessEnvironment env = ProgramUnderTest::environment(dir);
    const QProcessEnvironment plainEnv = env;
    env.insert("QT_LOGGING_RULES", hops ? "qt.scenegraph.time.renderloop=true;lumetra.latency.debug=true"
                                        : "qt.scenegraph.time.renderloop=true");
    const QString board = ProgramUnderTest::makeBoard(dir);

    // The timing software: a loopback server whose address the program has stored.
    QTcpServer timing;
    timing.listen(QHostAddress::LocalHost);
    {
        QSettings stored(dir.filePath("config/Orvenna/lumetra-operator.conf"), QSettings::IniFormat);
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
    QStringList programArgs{"--gpio", board, "--sender", "/nonexistent", "--record", record ? "yes" : "no"};
    if (phonePages > 0)
        programArgs << "--phone-port" << "0" << "--phone-pairing-file" << dir.filePath("pairing.txt");
    operatorProgram.start(program, programArgs);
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

    // The echo, connected to a server of its own.
    QTcpServer echoServer;
    echoServer.listen(QHostAddress::LocalHost);
    QProcess echo;
    echo.start(QCoreApplication::applicationFilePath(), {"--echo", QString::number(echoServer.serverPort())});
    if (!echoServer.waitForNewConnection(10000)) {
        out << "the echo did not connect" << Qt::endl;
        return 1;
    }
    QTcpSocket *echoFeed = echoServer.nextPendingConnection();

    // Record for record the program and the echo, so that both see the same machine.
    QVector<double> heartbeat, echoed;
    QVector<QPair<qint64, qint64>> windows;
    // With --hops, how long each thread on the way stood runnable without a CPU in each record.
    const qint64 feedTid = threadId(pid, QStringLiteral("timing-feed"));
    const qint64 echoPid = echo.processId();
    QVector<double> screenWait, feedWait, echoWait;
    for (int i = 0; i < events; ++i) {
        const QByteArray toGo = hhmmss(3599 - i % 3500);
        const QByteArray expected = "FUNC:showSimpleText()\t\"" + toGo + "\"\ttrue\t40\ttrue";
        const QByteArray record = "$F,9999,\"" + toGo + "\",\"12:00:00\",\"00:00:02\",\"Green \"\n";
        const qint64 screenWait0 = hops ? runQueueWaitNs(pid, pid) : 0;
        const qint64 feedWait0 = hops ? runQueueWaitNs(pid, feedTid) : 0;
        qint64 t0 = nowNs();
        feed->write(record);
        feed->flush();
        qint64 t1 = unit.waitFor(expected, 2000);
        if (t1 > 0) {
            heartbeat.append((t1 - t0) / 1e6);
            windows.append({t0, t1});
            if (hops) {
                screenWait.append((runQueueWaitNs(pid, pid) - screenWait0) / 1e6);
                feedWait.append((runQueueWaitNs(pid, feedTid) - feedWait0) / 1e6);
            }
        }
        QThread::msleep(5);
        const qint64 echoWait0 = hops ? runQueueWaitNs(echoPid, echoPid) : 0;
        t0 = nowNs();
        echoFeed->write(record);
        echoFeed->flush();
        t1 = unit.waitFor("ECHO:" + record.chopped(1), 2000);
        if (t1 > 0) {
            echoed.append((t1 - t0) / 1e6);
            if (hops)
                echoWait.append((runQueueWaitNs(echoPid, echoPid) - echoWait0) / 1e6);
        }
        if (i % 50 == 49)
            unit.announce();
        QThread::msleep(5);
    }
    report("heartbeat record to showSimpleText datagram", heartbeat);
    report("the same record through the trivial echo", echoed);
    out << "ratio of the p99s, program / echo: "
        << QString::number(percentile(heartbeat, 0.99) / qMax(percentile(echoed, 0.99), 1e-6), 'f', 2) << Qt::endl;
    echoFeed->close();
    echo.waitForFinished(5000);

    if (phonePages > 0) {
        // The program alone, the same records, without and then with the pages.
        auto programOnly = [&](const char *what) {
            QVector<double> times;
            for (int i = 0; i < events; ++i) {
                const QByteArray toGo = hhmmss(3599 - i % 3500);
                const QByteArray expected = "FUNC:showSimpleText()\t\"" + toGo + "\"\ttrue\t40\ttrue";
                const QByteArray record = "$F,9999,\"" + toGo + "\",\"12:00:00\",\"00:00:03\",\"Green \"\n";
                const qint64 t0 = nowNs();
                feed->write(record);
                feed->flush();
                const qint64 t1 = unit.waitFor(expected, 2000);
                if (t1 > 0)
                    times.append((t1 - t0) / 1e6);
                if (i % 50 == 49)
                    unit.announce();
                QThread::msleep(10);
            }
            report(what, times);
        };
        programOnly("heartbeat record to showSimpleText datagram, no phone page open");
        PhonePages pages;
        if (!pages.open(dir.filePath("pairing.txt"), phonePages)) {
            out << "could not open the phone pages" << Qt::endl;
            return 1;
        }
        QThread::msleep(500);
        programOnly(qPrintable(QStringLiteral("heartbeat record to showSimpleText datagram, %1 phone pages open").arg(phonePages)));
    }

    if (hops) {
        // Each record's hops lie between its write and its datagram's arrival.
        const QMultiMap<QByteArray, qint64> stamps = readHops(logPath);
        out << "latency log lines: " << stamps.size() << Qt::endl;
        if (qEnvironmentVariableIsSet("KEEP_LOG"))
            QFile::copy(logPath, qEnvironmentVariable("KEEP_LOG"));
        const QList<QByteArray> names{"feed-read", "screen-in", "screen-send", "link-send"};
        QMap<QByteArray, QVector<qint64>> sorted;
        for (const QByteArray &name : names) {
            QVector<qint64> list = stamps.values(name).toVector();
            std::sort(list.begin(), list.end());
            sorted[name] = list;
        }
        const QStringList hopNames{"write to feed thread read", "feed thread read to screen handler",
                                   "screen handler to its send call", "send call to the link's send",
                                   "the link's send to the unit's kernel"};
        QVector<QVector<double>> perHop(hopNames.size());
        QVector<QVector<double>> tailHop(hopNames.size());
        const double p99 = percentile(heartbeat, 0.99);
        for (const auto &window : windows) {
            QVector<qint64> points{window.first};
            for (const QByteArray &name : names) {
                const QVector<qint64> &list = sorted[name];
                const auto it = std::lower_bound(list.begin(), list.end(), window.first);
                if (it == list.end() || *it > window.second)
                    break;
                points.append(*it);
            }
            if (points.size() != names.size() + 1)
                continue;
            points.append(window.second);
            const bool tail = (window.second - window.first) / 1e6 >= p99;
            for (int h = 0; h < hopNames.size(); ++h) {
                perHop[h].append((points[h + 1] - points[h]) / 1e6);
                if (tail)
                    tailHop[h].append((points[h + 1] - points[h]) / 1e6);
            }
        }
        for (int h = 0; h < hopNames.size(); ++h)
            report(qPrintable("  hop: " + hopNames[h]), perHop[h]);
        for (int h = 0; h < hopNames.size(); ++h)
            report(qPrintable("  in the records at or above p99, hop: " + hopNames[h]), tailHop[h]);
        // The scheduler's share: time the threads stood runnable without a CPU.
        QVector<double> tailScreenWait, tailFeedWait, tailEchoWait;
        for (int r = 0; r < heartbeat.size(); ++r) {
            if (heartbeat[r] >= p99) {
                tailScreenWait.append(screenWait.value(r));
                tailFeedWait.append(feedWait.value(r));
            }
        }
        const double echoP99 = percentile(echoed, 0.99);
        for (int r = 0; r < echoed.size(); ++r)
            if (echoed[r] >= echoP99)
                tailEchoWait.append(echoWait.value(r));
        report("  waiting for a CPU per record, screen thread", screenWait);
        report("  waiting for a CPU per record, feed thread", feedWait);
        report("  waiting for a CPU per record, the echo", echoWait);
        report("  in the records at or above p99, waiting for a CPU, screen thread", tailScreenWait);
        report("  in the records at or above p99, waiting for a CPU, feed thread", tailFeedWait);
        report("  in the echo's records at or above its p99, waiting for a CPU, the echo", tailEchoWait);
    }
    out << "resident memory after the heartbeats: " << ProgramUnderTest::rssKiB(pid) / 1024.0 << " MiB" << Qt::endl;

    // Push-buttons: the standing-start pin, watched for the program's reads.
    const QByteArray buttonText = "FUNC:controlButtons.standingStartButton.doClick(false)";
    const QString valuePath = dir.filePath("board/sys/class/gpio/gpio4/value");
    // The reset push-button between the presses: a start while one runs is ignored.
    const QString resetPath = dir.filePath("board/sys/class/gpio/gpio2/value");
    auto setLine = [](const QString &path, const char *level) {
        QFile line(path);
        line.open(QIODevice::WriteOnly | QIODevice::Truncate);
        line.write(level);
    };
    const int watcher = inotify_init1(IN_NONBLOCK);
    inotify_add_watch(watcher, valuePath.toLocal8Bit().constData(), IN_ACCESS);
    QVector<double> press, ownShare, pressScreenWait;
    QVector<QPair<qint64, qint64>> pressWindows;
    const int presses = qMax(events / 4, 100);
    for (int i = 0; i < presses; ++i) {
        unit.drain(0);
        char buffer[4096];
        while (read(watcher, buffer, sizeof buffer) > 0) {
        }
        QFile value(valuePath);
        value.open(QIODevice::WriteOnly | QIODevice::Truncate);
        const qint64 pressWait0 = hops ? runQueueWaitNs(pid, pid) : 0;
        const qint64 t0 = nowNs();
        value.write("0\n");
        value.close();
        // Reads of the file after the press: the second one completes the debounce.
        qint64 secondRead = -1;
        QByteArray d;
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
                qint64 stamp;
                while ((stamp = receiveStamped(fds[1].fd, &d)) >= 0)
                    if (d == buttonText)
                        t1 = stamp;
            }
        }
        if (t1 > 0) {
            press.append((t1 - t0) / 1e6);
            pressWindows.append({t0, t1});
            if (hops)
                pressScreenWait.append((runQueueWaitNs(pid, pid) - pressWait0) / 1e6);
            if (secondRead > 0)
                ownShare.append((t1 - secondRead) / 1e6);
        }
        value.open(QIODevice::WriteOnly | QIODevice::Truncate);
        value.write("1\n");
        value.close();
        QThread::msleep(60);
        setLine(resetPath, "0\n");
        QThread::msleep(60);
        setLine(resetPath, "1\n");
        QThread::msleep(60);
        if (i % 50 == 49)
            unit.announce();
    }
    report("push-button value file to button datagram", press);
    report("of which the program's own share (second poll read seen by inotify to datagram)", ownShare);
    if (hops) {
        // The program's own stamp of the read that completes the debounce: inotify only tells
        // when this process got round to looking, which on a busy machine may be late.
        const QMultiMap<QByteArray, qint64> stamps = readHops(logPath);
        QVector<qint64> reads = stamps.values("button-read").toVector();
        QVector<qint64> sends = stamps.values("screen-send").toVector();
        std::sort(reads.begin(), reads.end());
        std::sort(sends.begin(), sends.end());
        QVector<double> stampedShare, toSend, fromSend, waits;
        for (int w = 0; w < pressWindows.size(); ++w) {
            const auto &window = pressWindows[w];
            const auto it = std::lower_bound(reads.begin(), reads.end(), window.first);
            if (it == reads.end() || *it > window.second)
                continue;
            stampedShare.append((window.second - *it) / 1e6);
            waits.append(pressScreenWait.value(w));
            // The click's own send call is the last one before its datagram.
            const auto send = std::upper_bound(sends.begin(), sends.end(), window.second);
            if (send != sends.begin() && *(send - 1) >= *it) {
                toSend.append((*(send - 1) - *it) / 1e6);
                fromSend.append((window.second - *(send - 1)) / 1e6);
            }
        }
        report("of which the program's own share (its stamp of the second read to datagram)", stampedShare);
        report("  hop: second read to the click's send call", toSend);
        report("  hop: send call to the unit's kernel", fromSend);
        const double shareP99 = percentile(stampedShare, 0.99);
        QVector<double> tailWaits;
        for (int w = 0; w < stampedShare.size(); ++w)
            if (stampedShare[w] >= shareP99)
                tailWaits.append(waits.value(w));
        report("  waiting for a CPU per press, screen thread", waits);
        report("  in the presses at or above p99, waiting for a CPU, screen thread", tailWaits);
    }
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

    // Idle on a machine without GPIO: lamp test over, no records, a unit announcing every 2 s.
    QProcess desktopProgram;
    desktopProgram.setProcessEnvironment(plainEnv);
    desktopProgram.setStandardOutputFile(QProcess::nullDevice());
    desktopProgram.setStandardErrorFile(QProcess::nullDevice());
    desktopProgram.start(program, {"--gpio", dir.filePath("no-gpio"), "--sender", "/nonexistent"});
    desktopProgram.waitForStarted();
    const qint64 desktopPid = desktopProgram.processId();
    timing.waitForNewConnection(10000);
    for (int s = 0; s < 8; ++s) {
        QThread::sleep(1);
        if (s % 2 == 0)
            unit.announce();
    }
    cpu0 = ProgramUnderTest::cpuSeconds(desktopPid);
    const QMap<QString, qint64> switches0 = switchesPerThread(desktopPid);
    for (int s = 0; s < idleSeconds; ++s) {
        QThread::sleep(1);
        if (s % 2 == 0)
            unit.announce();
    }
    cpu1 = ProgramUnderTest::cpuSeconds(desktopPid);
    const QMap<QString, qint64> switches1 = switchesPerThread(desktopPid);
    out << "idle CPU without GPIO over " << idleSeconds << " s: "
        << QString::number(100 * (cpu1 - cpu0) / idleSeconds, 'f', 2) << " % of one core" << Qt::endl;
    qint64 total = 0;
    for (auto it = switches1.begin(); it != switches1.end(); ++it) {
        const double perSecond = double(it.value() - switches0.value(it.key())) / idleSeconds;
        total += it.value() - switches0.value(it.key());
        if (perSecond >= 0.1)
            out << "  wake-ups per second, thread " << it.key() << ": " << QString::number(perSecond, 'f', 1) << Qt::endl;
    }
    out << "  wake-ups per second, whole program: " << QString::number(double(total) / idleSeconds, 'f', 1) << Qt::endl;
    desktopProgram.terminate();
    desktopProgram.waitForFinished(5000);
    return 0;
}
