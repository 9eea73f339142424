// A press while the day's race record is exported: does the press wait for the export?
//
// The screen thread handles presses as the program does: a press arrives (a datagram from the
// measuring thread, as a key or a push-button would wake it), is recorded, and its datagram
// goes out. The measuring thread takes the time from the press to that datagram in its kernel
// (SO_TIMESTAMPNS). The record holds a day of 60,000 rows; the presses run in blocks,
// alternately with no export and with the day exported again and again ("Сохранить протокол
// дня"), so that both see the same machine; then a block with the export done on the screen
// thread (exportDay, as the screen did before), for comparison.
// Usage: export-press [PRESSES A KIND (default 1000)] [FOLDER (default: a temporary one)]
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QNetworkDatagram>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTextStream>
#include <QThread>
#include <QTimer>
#include <QUdpSocket>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <ctime>
#include <random>
#include <vector>

#include "RaceRecord.h"

namespace {

QTextStream out(stdout);

enum class Load { None, Export, ExportOnScreenThread };

qint64 nowNs()
{
    timespec ts;
    clock_gettime(CLOCK_REALTIME, &ts);
    return qint64(ts.tv_sec) * 1000000000 + ts.tv_nsec;
}

int boundSocket(quint16 *port)
{
    const int fd = socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bind(fd, reinterpret_cast<sockaddr *>(&address), sizeof address);
    socklen_t length = sizeof address;
    getsockname(fd, reinterpret_cast<sockaddr *>(&address), &length);
    *port = ntohs(address.sin_port);
    const int on = 1;
    setsockopt(fd, SOL_SOCKET, SO_TIMESTAMPNS, &on, sizeof on);
    return fd;
}

// The kernel's stamp of one datagram if it answers press `number`; 0 otherwise.
qint64 receiveOne(int fd, int number)
{
    pollfd wait{fd, POLLIN, 0};
    if (poll(&wait, 1, 100) <= 0)
        return 0;
    char data[64] = {};
    char control[CMSG_SPACE(sizeof(timespec))];
    iovec io{data, sizeof data};
    msghdr message{};
    message.msg_iov = &io;
    message.msg_iovlen = 1;
    message.msg_control = control;
    message.msg_controllen = sizeof control;
    const ssize_t size = recvmsg(fd, &message, 0);
    if (size <= 0 || QByteArray(data, int(size)).toInt() != number)
        return 0;
    for (cmsghdr *c = CMSG_FIRSTHDR(&message); c; c = CMSG_NXTHDR(&message, c)) {
        if (c->cmsg_level == SOL_SOCKET && c->cmsg_type == SCM_TIMESTAMPNS) {
            timespec ts;
            memcpy(&ts, CMSG_DATA(c), sizeof ts);
            return qint64(ts.tv_sec) * 1000000000 + ts.tv_nsec;
        }
    }
    return nowNs();
}

// The kernel's time of arrival of the datagram that answers press `number` (one that answers an
// earlier press, late, is passed over), or -1 after two seconds without it.
qint64 receiveStamped(int fd, int number)
{
    QElapsedTimer waited;
    waited.start();
    while (waited.elapsed() < 2000) {
        const qint64 stamp = receiveOne(fd, number);
        if (stamp != 0)
            return stamp;
    }
    return -1;
}

double percentile(std::vector<double> values, double p)
{
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    return values[std::min(values.size() - 1, size_t(p * values.size()))];
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    const int presses = argc > 1 ? std::max(100, atoi(argv[1])) : 1000;
    QTemporaryDir temporary;
    const QString folder = argc > 2 ? QString::fromLocal8Bit(argv[2]) : temporary.path();
    RaceRecord record(folder, RecordStore::defaultMaxBytes, RecordClock::system());

    // A day of 60,000 rows: 10,000 standing starts.
    const auto lamp = [&record](LampEvent::Kind kind, int red = 0, qint64 holdMs = -1) {
        LampEvent event;
        event.kind = kind;
        event.red = red;
        event.holdMs = holdMs;
        event.origin = ActionOrigin::Key;
        record.recordLampEvent(event);
    };
    for (int i = 0; i < 10000; ++i) {
        lamp(LampEvent::StandingStart);
        for (int red = 1; red <= 4; ++red)
            lamp(LampEvent::RedLit, red);
        lamp(LampEvent::LightsOut, 0, 1500);
    }
    const int dayRows = record.store().rowsOfDay(QDate::currentDate()).size();
    QElapsedTimer exportTimer;
    exportTimer.start();
    QSignalSpy exported(&record, &RaceRecord::exported);
    record.saveDay();
    exported.wait(60000);
    out << "a day of " << dayRows << " rows; one export: " << exportTimer.elapsed() << " ms, "
        << exported.value(0).value(1).toInt() << " rows" << Qt::endl;

    // The screen thread's press handler: a row and a datagram out.
    quint16 datagramPort = 0;
    const int datagramReceiver = boundSocket(&datagramPort);
    QUdpSocket pressIn;
    pressIn.bind(QHostAddress(QHostAddress::LocalHost), 0);
    const quint16 pressPort = pressIn.localPort();
    QUdpSocket datagramOut;
    bool rolling = true;
    QObject::connect(&pressIn, &QUdpSocket::readyRead, [&] {
        while (pressIn.hasPendingDatagrams()) {
            const QByteArray number = pressIn.receiveDatagram().data();
            lamp(rolling ? LampEvent::RollingStart : LampEvent::LightsOut, 0, rolling ? -1 : 500);
            rolling = !rolling;
            // The press's number, as a real click's datagram would carry its text.
            datagramOut.writeDatagram(number, QHostAddress::LocalHost, datagramPort);
        }
    });

    // The load, switched by the measuring thread between blocks.
    std::atomic<int> load{int(Load::None)};
    bool saving = false;
    QObject::connect(&record, &RaceRecord::exported, [&] { saving = false; });
    QTimer loadTimer;
    loadTimer.setInterval(1);
    QObject::connect(&loadTimer, &QTimer::timeout, [&] {
        switch (Load(load.load())) {
        case Load::None:
            break;
        case Load::Export:
            if (!saving) {
                saving = true;
                record.saveDay();
            }
            break;
        case Load::ExportOnScreenThread:
            record.exportDay();
            break;
        }
    });
    loadTimer.start();

    std::vector<double> times[3];
    QThread measure;
    measure.setObjectName(QStringLiteral("export-press-measure"));
    QObject::connect(&measure, &QThread::started, [&] {
        const int fd = socket(AF_INET, SOCK_DGRAM, 0);
        sockaddr_in to{};
        to.sin_family = AF_INET;
        to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        to.sin_port = htons(pressPort);
        std::mt19937 random(12);
        std::uniform_int_distribution<int> gapMs(5, 30);
        const int block = 100;
        int sent = 0;
        const Load order[] = {Load::None, Load::Export};
        for (int done = 0; done < 2 * presses; done += block) {
            const Load kind = order[(done / block) % 2];
            load = int(kind);
            QThread::msleep(50); // the export under way before the presses
            for (int i = 0; i < block; ++i) {
                const QByteArray number = QByteArray::number(++sent);
                const qint64 t0 = nowNs();
                sendto(fd, number.constData(), number.size(), 0, reinterpret_cast<sockaddr *>(&to), sizeof to);
                const qint64 t1 = receiveStamped(datagramReceiver, sent);
                if (t1 > 0)
                    times[int(kind)].push_back((t1 - t0) / 1e6);
                QThread::msleep(gapMs(random));
            }
        }
        load = int(Load::ExportOnScreenThread);
        for (int i = 0; i < presses / 20; ++i) {
            const QByteArray number = QByteArray::number(++sent);
            const qint64 t0 = nowNs();
            sendto(fd, number.constData(), number.size(), 0, reinterpret_cast<sockaddr *>(&to), sizeof to);
            const qint64 t1 = receiveStamped(datagramReceiver, sent);
            if (t1 > 0)
                times[int(Load::ExportOnScreenThread)].push_back((t1 - t0) / 1e6);
            QThread::msleep(gapMs(random));
        }
        load = int(Load::None);
        ::close(fd);
        QMetaObject::invokeMethod(&app, &QCoreApplication::quit, Qt::QueuedConnection);
        measure.quit();
    });
    measure.start();
    app.exec();
    measure.wait();

    const char *names[] = {"no export", "exports of the day running meanwhile",
                           "the export on the screen thread (as before)"};
    for (int k = 0; k < 3; ++k) {
        out << "press to datagram, " << names[k] << ": " << times[k].size() << " presses, p50 "
            << percentile(times[k], 0.5) << " ms, p99 " << percentile(times[k], 0.99) << " ms, max "
            << percentile(times[k], 1.0) << " ms" << Qt::endl;
    }
    out << "p99 with exports minus p99 without: " << percentile(times[1], 0.99) - percentile(times[0], 0.99)
        << " ms (goal: within 5 ms)" << Qt::endl;
    // Other work on the machine widens both alike.
    QFile loadAverage(QStringLiteral("/proc/loadavg"));
    if (loadAverage.open(QIODevice::ReadOnly))
        out << "load average meanwhile: " << loadAverage.readAll().trimmed() << Qt::endl;
    ::close(datagramReceiver);
    return 0;
}
