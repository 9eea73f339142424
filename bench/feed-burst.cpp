// Runs the real operator program and buries its timing feed under a burst of heartbeat records:
// resident memory while the burst lasts, the time until the last record reaches the unit, and
// the time a SIGTERM right after the burst takes to end the program.
// Usage: feed-burst OPERATOR_HOST [RECORDS (default 2100000)] [SECONDS (default 10)]
// Uses free loopback ports of its own; run it in a network namespace beside other programs.
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QNetworkDatagram>
#include <QProcess>
#include <QSettings>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTextStream>
#include <QUdpSocket>

#include "ProgramUnderTest.h"

#include <csignal>

namespace {

QTextStream out(stdout);

QByteArray record(int laps, int second)
{
    const QByteArray clock = QStringLiteral("00:%1:%2")
                                 .arg(second / 60 % 60, 2, 10, QLatin1Char('0'))
                                 .arg(second % 60, 2, 10, QLatin1Char('0'))
                                 .toLatin1();
    return "$F," + QByteArray::number(laps) + ",\"" + clock + "\",\"13:00:00\",\"00:02:00\",\"Green \"\n";
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    if (argc < 2) {
        out << "usage: feed-burst OPERATOR_HOST [RECORDS] [SECONDS]" << Qt::endl;
        return 2;
    }
    const int records = argc > 2 ? atoi(argv[2]) : 2100000;
    const int seconds = argc > 3 ? atoi(argv[3]) : 10;

    QTemporaryDir dir;
    QTcpServer timing;
    timing.listen(QHostAddress::LocalHost);
    QUdpSocket unit;
    const quint16 appPort = ProgramUnderTest::freeUdpPort();
    unit.bind(QHostAddress(QHostAddress::LocalHost), 0);
    QSettings stored(dir.filePath("config/Orvenna/lumetra-operator.conf"), QSettings::IniFormat);
    stored.setValue("Orbits/sourceAddress", QStringLiteral("127.0.0.1:%1").arg(timing.serverPort()));
    stored.sync();

    QProcess program;
    program.setProcessEnvironment(ProgramUnderTest::environment(dir));
    program.setStandardOutputFile(dir.filePath("program.log"));
    program.setStandardErrorFile(dir.filePath("program.log"));
    program.start(argv[1], {"--gpio", ProgramUnderTest::makeBoard(dir), "--sender", "/nonexistent",
                            "--app-port", QString::number(appPort), "--unit-port",
                            QString::number(unit.localPort())});
    if (!program.waitForStarted(10000) || !timing.waitForNewConnection(20000)) {
        out << "the program did not connect to the timing feed" << Qt::endl;
        return 1;
    }
    QTcpSocket *feed = timing.nextPendingConnection();
    while (timing.waitForNewConnection(500)) // the stored address may come twice
        feed = timing.nextPendingConnection();
    // The unit announces itself, so that every shown record is also sent.
    for (int i = 0; i < 40; ++i) {
        unit.writeDatagram("LUMETRACONTROLLER:ONLINE", QHostAddress::LocalHost, appPort);
        if (unit.waitForReadyRead(250))
            break;
    }
    const qint64 pid = program.processId();
    const qint64 before = ProgramUnderTest::rssKiB(pid);

    // The burst, paced evenly over the given seconds, 1000 records a write.
    // Laps to go the strip shows (below 9999), 1 only in the last record.
    const QByteArray last = "\"1\"";
    bool shown = false;
    QElapsedTimer clock;
    clock.start();
    qint64 peak = before;
    QByteArray chunk;
    for (int i = 0; i < records; ++i) {
        chunk += record(i + 1 == records ? 1 : 2 + i % 9000, i % 3600);
        if (chunk.size() < 50000 && i + 1 < records)
            continue;
        feed->write(chunk);
        chunk.clear();
        while (feed->bytesToWrite() > 0)
            feed->waitForBytesWritten(100);
        const qint64 due = qint64(i + 1) * seconds * 1000 / records;
        while (clock.elapsed() < due)
            QCoreApplication::processEvents(QEventLoop::AllEvents, int(due - clock.elapsed()));
        peak = qMax(peak, ProgramUnderTest::rssKiB(pid));
        while (unit.hasPendingDatagrams())
            shown = shown || unit.receiveDatagram().data().contains(last);
    }
    const qint64 burstMs = clock.elapsed();

    // Until the last record reaches the unit.
    QElapsedTimer drain;
    drain.start();
    while (!shown && drain.elapsed() < 120000) {
        peak = qMax(peak, ProgramUnderTest::rssKiB(pid));
        if (!unit.waitForReadyRead(100))
            continue;
        while (unit.hasPendingDatagrams()) {
            const QByteArray d = unit.receiveDatagram().data();
            shown = shown || d.contains(last);
        }
    }
    const qint64 drainMs = drain.elapsed();

    // Another burst, and a service stop while it runs.
    QByteArray more;
    for (int i = 0; i < 100000; ++i)
        more += record(i, i % 3600);
    feed->write(more);
    feed->flush();
    QElapsedTimer stop;
    stop.start();
    ::kill(pid_t(pid), SIGTERM);
    const bool ended = program.waitForFinished(60000);
    const qint64 stopMs = stop.elapsed();

    out << "records: " << records << " in " << burstMs << " ms" << Qt::endl;
    out << "resident memory: " << before << " KiB before, at most " << peak << " KiB during" << Qt::endl;
    out << "last record at the unit: " << (shown ? QString::number(drainMs) + " ms after the burst"
                                                  : QStringLiteral("never"))
        << Qt::endl;
    out << "SIGTERM to exit: " << stopMs << " ms, exit code "
        << (ended ? QString::number(program.exitCode()) : QStringLiteral("none")) << Qt::endl;
    return shown && ended && program.exitCode() == 0 ? 0 : 1;
}
