#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>

#include "ProgramUnderTest.h"

namespace {

struct Run
{
    int exitCode = -100;
    QProcess::ExitStatus status = QProcess::CrashExit;
    QByteArray errors;
};

// Runs the operator program with a main document, a sender, a quit time and a board tree, on
// link ports of its own so that it can run beside other tests.
Run runHost(const QStringList &args, const QProcessEnvironment &env = QProcessEnvironment::systemEnvironment())
{
    QProcess host;
    host.setProcessEnvironment(env);
    QStringList options{"--main", args.at(0), "--sender", args.at(1), "--quit", args.at(2),
                        "--gpio", args.at(3), "--app-port", "0", "--unit-port", "9"};
    host.start(QStringLiteral(OPERATOR_HOST), options);
    Run run;
    if (!host.waitForFinished(60000)) {
        host.kill();
        host.waitForFinished();
        return run;
    }
    run.exitCode = host.exitCode();
    run.status = host.exitStatus();
    run.errors = host.readAllStandardError();
    return run;
}


} // namespace

class TestStartup : public QObject
{
    Q_OBJECT

private slots:
    void runsAndExitsNormallyWithoutSender()
    {
        QTemporaryDir dir;
        const Run run = runHost({"qrc:/main.qml", dir.filePath("no-such-sender"), "1500",
                                 dir.filePath("board")});
        QCOMPARE(run.status, QProcess::NormalExit);
        QCOMPARE(run.exitCode, 0);
        QVERIFY2(!run.errors.contains("qrc:/"), run.errors.constData());
    }

    void mainDocumentMissingExitsWithMinusOne()
    {
        QTemporaryDir dir;
        const Run run = runHost({"qrc:/no-such-document.qml", dir.filePath("no-such-sender"),
                                 "20000", dir.filePath("board")});
        QCOMPARE(run.status, QProcess::NormalExit);
        QCOMPARE(run.exitCode, 255); // -1 as the shell sees it
    }

    void brokenMainDocumentExitsWithMinusOne()
    {
        QTemporaryDir dir;
        QFile broken(dir.filePath("broken.qml"));
        QVERIFY(broken.open(QIODevice::WriteOnly));
        broken.write("import QtQuick 2.12\nItem { property int x: \n");
        broken.close();
        const Run run = runHost({QUrl::fromLocalFile(broken.fileName()).toString(),
                                 dir.filePath("no-such-sender"), "20000", dir.filePath("board")});
        QCOMPARE(run.exitCode, 255);
    }

    void senderIsStartedAndKilledAtShutDown()
    {
        QTemporaryDir dir;
        const QString log = dir.filePath("sender.log");
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("FAKE_SENDER_LOG", log);
        const Run run = runHost({"qrc:/main.qml", FAKE_SENDER, "1500", dir.filePath("board")}, env);
        QCOMPARE(run.exitCode, 0);

        QFile file(log);
        QVERIFY2(file.open(QIODevice::ReadOnly), "the sender was not started");
        const QByteArray content = file.readAll();
        QVERIFY2(content.startsWith("started "), content.constData());
        QVERIFY2(!content.contains("terminated"), "the sender must be killed, not asked to end");
        const long pid = content.mid(8).trimmed().toLong();
        QVERIFY(pid > 0);
        QTRY_VERIFY_WITH_TIMEOUT(ProgramUnderTest::processGone(pid), 5000);
    }

    // A `gpio` tool that hangs holds neither the window nor the exit; it goes with the program.
    void hangingGpioToolDoesNotHoldTheProgram()
    {
        QTemporaryDir dir;
        const QString board = dir.filePath("board");
        QVERIFY(QDir().mkpath(board));
        QFile release(board + "/armbian-release");
        QVERIFY(release.open(QIODevice::WriteOnly));
        release.write("BOARD=orangepi-r1plus-lts\n");
        release.close();
        QFile tool(board + "/gpio");
        QVERIFY(tool.open(QIODevice::WriteOnly));
        tool.write("#!/bin/sh\necho $$ > \"$(dirname \"$0\")/tool.pid\"\nexec sleep 600\n");
        tool.close();
        tool.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);

        QElapsedTimer clock;
        clock.start();
        const Run run = runHost({"qrc:/main.qml", dir.filePath("no-such-sender"), "1500", board});
        QCOMPARE(run.status, QProcess::NormalExit);
        QCOMPARE(run.exitCode, 0);
        // Before, the two 30 s waits of the preparation came before the event loop.
        QVERIFY2(clock.elapsed() < 30000, qPrintable(QString::number(clock.elapsed())));
        QFile pidFile(board + "/tool.pid");
        QVERIFY2(pidFile.open(QIODevice::ReadOnly), "the gpio tool was not started");
        const long pid = pidFile.readAll().trimmed().toLong();
        QVERIFY(pid > 0);
        QTRY_VERIFY_WITH_TIMEOUT(ProgramUnderTest::processGone(pid), 5000);
    }

    void stopDuringStartUpEndsNormally_data()
    {
        QTest::addColumn<QString>("role");
        QTest::addColumn<int>("stopAfterMs");
        QTest::newRow("operator, 200 ms") << "operator" << 200;
        QTest::newRow("unit, 200 ms") << "unit" << 200;
    }

    // A service stopped while the program is still starting: it must end in order, with exit
    // code 0, its sender gone and its settings written, not die of the signal half-built.
    void stopDuringStartUpEndsNormally()
    {
        QFETCH(QString, role);
        QFETCH(int, stopAfterMs);
        QTemporaryDir dir;
        QProcessEnvironment env = ProgramUnderTest::environment(dir);
        env.insert("FAKE_SENDER_LOG", dir.filePath("sender.log"));
        QProcess host;
        host.setProcessEnvironment(env);
        const QString port = QString::number(ProgramUnderTest::freeUdpPort());
        host.start(QStringLiteral(OPERATOR_HOST),
                   {"--role", role, "--sender", FAKE_SENDER, "--gpio", dir.filePath("board"),
                    "--app-port", port, "--unit-port", port, "--panel-port", "9"});
        QVERIFY(host.waitForStarted(10000));
        QTest::qSleep(stopAfterMs);
        host.terminate();
        QVERIFY(host.waitForFinished(60000));
        QVERIFY2(host.exitStatus() == QProcess::NormalExit, "ended by the signal");
        QCOMPARE(host.exitCode(), 0);

        QSettings stored(dir.filePath("config/Orvenna/operator-host.conf"), QSettings::IniFormat);
        QVERIFY2(stored.contains("Panel/brightness"), "settings not written");
        QVERIFY(stored.contains("Orbits/sourceAddress"));

        QFile log(dir.filePath("sender.log"));
        if (log.open(QIODevice::ReadOnly)) {
            const long pid = log.readAll().mid(8).trimmed().toLong();
            QVERIFY(pid > 0);
            QTRY_VERIFY_WITH_TIMEOUT(ProgramUnderTest::processGone(pid), 5000);
        }
    }
};

QTEST_GUILESS_MAIN(TestStartup)
#include "tst_startup.moc"
