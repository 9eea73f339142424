// Long fault runs of the operator program, kept out of the CI run (scripts/soak.sh runs them):
//   soak restarts OPERATOR_HOST [N]          the timing server closed and restarted N times
//   soak cycles OPERATOR_HOST FAKE_SENDER [N] N start and stop cycles
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QSettings>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTextStream>
#include <QThread>

#include <algorithm>
#include <csignal>

#include "ProgramUnderTest.h"

namespace {

QTextStream out(stdout);




// Points the operator's timing source at a local server, then drops and reopens that server over
// and over, timing each reconnection and watching the operator's resident memory.
int restarts(const QString &program, int n)
{
    QTemporaryDir dir;
    QProcessEnvironment env = ProgramUnderTest::environment(dir);
    QTcpServer server;
    // Any free port is taken here and kept, so that every reopened server listens where the
    // operator was told to connect.
    server.listen(QHostAddress::LocalHost);
    const quint16 port = server.serverPort();
    // The source address goes into the settings file in the temporary folder before the operator
    // starts, so its first connection already comes here.
    QSettings(dir.filePath("config/Orvenna/lumetra-operator.conf"), QSettings::IniFormat)
        .setValue("Orbits/sourceAddress", QStringLiteral("127.0.0.1:%1").arg(port));

    QProcess operatorProgram;
    operatorProgram.setProcessEnvironment(env);
    operatorProgram.setStandardOutputFile(QProcess::nullDevice());
    operatorProgram.setStandardErrorFile(QProcess::nullDevice());
    operatorProgram.start(program, {"--sender", "/nonexistent", "--app-port", "0", "--unit-port", "9"});
    operatorProgram.waitForStarted();
    // The pid is kept so that resident memory can be read while the process runs.
    const qint64 pid = operatorProgram.processId();

    QVector<double> delays;
    qint64 rssEarly = 0;
    QElapsedTimer sinceLoss;
    // The loop runs n + 1 times: cycle 0 is the first connection and has no loss before it, so n
    // runs give exactly n delays.
    for (int cycle = 0; cycle <= n; ++cycle) {
        if (!server.waitForNewConnection(10000)) {
            out << "no reconnection in cycle " << cycle << Qt::endl;
            return 1;
        }
        // sinceLoss was started when the previous cycle closed the server, so this is the time
        // from the loss to the next connection.
        if (cycle > 0)
            delays.append(sinceLoss.elapsed());
        QTcpSocket *feed = server.nextPendingConnection();
        feed->write("$F,9999,\"00:04:00\",\"12:00:00\",\"00:01:00\",\"Green \"\n");
        feed->waitForBytesWritten(1000);
        // The pause lets the record reach the operator before the connection is cut.
        QThread::msleep(100);
        // Close the connection and the server, then start the server again.
        feed->abort();
        delete feed;
        server.close();
        sinceLoss.start();
        server.listen(QHostAddress::LocalHost, port);
        // Memory growth is measured from cycle 5 onward.
        if (cycle == 5)
            rssEarly = ProgramUnderTest::rssKiB(pid);
        if (cycle % 10 == 0)
            out << "cycle " << cycle << ", resident " << ProgramUnderTest::rssKiB(pid) << " KiB" << Qt::endl;
    }
    const qint64 rssLate = ProgramUnderTest::rssKiB(pid);
    // Sorted, the first, middle and last entries are the minimum, median and maximum; with 100
    // delays the median is index 50.
    std::sort(delays.begin(), delays.end());
    out << "reconnections: " << delays.size() << ", delay after the loss min " << delays.first()
        << " ms, median " << delays.at(delays.size() / 2) << " ms, max " << delays.last() << " ms" << Qt::endl;
    out << "resident memory after cycle 5: " << rssEarly << " KiB, after cycle " << n << ": " << rssLate
        << " KiB, growth " << rssLate - rssEarly << " KiB" << Qt::endl;
    operatorProgram.terminate();
    operatorProgram.waitForFinished();
    // It passes when every one of the n reconnections came between 2990 and 3500 ms after the loss
    // and resident memory grew by at most 1024 KiB.
    const bool ok = delays.size() == n && delays.first() >= 2990 && delays.last() <= 3500
                    && rssLate - rssEarly <= 1024;
    out << (ok ? "PASS" : "FAIL") << Qt::endl;
    return ok ? 0 : 1;
}

// Each cycle uses a fresh folder and a fresh operator process. The operator is terminated at
// varying times and must exit normally with code 0, leaving no sender process behind.
int cycles(const QString &program, const QString &fakeSender, int n)
{
    int failures = 0;
    for (int cycle = 0; cycle < n; ++cycle) {
        QTemporaryDir dir;
        QProcessEnvironment env = ProgramUnderTest::environment(dir);
        env.insert("FAKE_SENDER_LOG", dir.filePath("sender.log"));
        QProcess operatorProgram;
        operatorProgram.setProcessEnvironment(env);
        operatorProgram.setStandardOutputFile(QProcess::nullDevice());
        operatorProgram.setStandardErrorFile(QProcess::nullDevice());
        operatorProgram.start(program, {"--sender", fakeSender, "--app-port", "0", "--unit-port", "9"});
        operatorProgram.waitForStarted();
        // The wait runs from 300 to 900 ms in steps of 100; for example, cycle 10 gives 10 % 7 =
        // 3, which is 600 ms.
        QThread::msleep(300 + cycle % 7 * 100);
        operatorProgram.terminate(); // as a service stop does
        const bool finished = operatorProgram.waitForFinished(10000);
        QFile log(dir.filePath("sender.log"));
        log.open(QIODevice::ReadOnly);
        // The pid is read after the log's first eight bytes. A missing or unreadable log yields 0,
        // and 0 counts as the sender not gone.
        const long senderPid = log.readAll().mid(8).trimmed().toLong();
        QThread::msleep(50);
        const bool senderGone = senderPid > 0 && ProgramUnderTest::processGone(senderPid);
        const bool ok = finished && operatorProgram.exitStatus() == QProcess::NormalExit
                        && operatorProgram.exitCode() == 0 && senderGone;
        if (!ok) {
            ++failures;
            out << "cycle " << cycle << ": finished " << finished << ", exit code "
                << operatorProgram.exitCode() << ", sender gone " << senderGone << Qt::endl;
        }
    }
    out << n << " start and stop cycles, " << failures << " failed" << Qt::endl;
    out << (failures ? "FAIL" : "PASS") << Qt::endl;
    return failures ? 1 : 0;
}

} // namespace

// With no N given, a mode runs 100 times. Any other arguments print the usage and return 2.
int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() >= 3 && args.at(1) == "restarts")
        return restarts(args.at(2), args.value(3, "100").toInt());
    if (args.size() >= 4 && args.at(1) == "cycles")
        return cycles(args.at(2), args.at(3), args.value(4, "100").toInt());
    QTextStream(stderr) << "usage: soak restarts OPERATOR_HOST [N] | soak cycles OPERATOR_HOST FAKE_SENDER [N]\n";
    return 2;
}
