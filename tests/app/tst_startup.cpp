#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QSettings>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTest>
#include <QUdpSocket>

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

// The fields after `word` on the first line of `log` that starts with it, as numbers.
QList<long> numbersAfter(const QByteArray &log, const QByteArray &word)
{
    QList<long> numbers;
    for (const QByteArray &line : log.split('\n')) {
        if (!line.startsWith(word + ' '))
            continue;
        for (const QByteArray &field : line.mid(word.size() + 1).split(' '))
            numbers << field.toLong();
        break;
    }
    return numbers;
}

QByteArray readAll(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

QProcessEnvironment senderEnvironment(const QString &log, const char *mode = nullptr)
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("FAKE_SENDER_LOG", log);
    if (mode)
        env.insert("FAKE_SENDER_MODE", mode);
    return env;
}

// Starts the program with the fake sender, to run until the test ends it.
void startWithSender(QProcess &host, const QTemporaryDir &dir, const QString &log, const char *mode = nullptr)
{
    host.setProcessEnvironment(senderEnvironment(log, mode));
    host.start(QStringLiteral(OPERATOR_HOST),
               {"--main", "qrc:/main.qml", "--sender", FAKE_SENDER, "--quit", "60000", "--gpio",
                dir.filePath("board"), "--app-port", "0", "--unit-port", "9"});
}

} // namespace

class TestStartup : public QObject
{
    Q_OBJECT

private slots:
    // A second operator program on the first one's data folder or link port says so and ends
    // with 1; the first runs on.
    void secondOperatorProgramRefuses_data()
    {
        QTest::addColumn<bool>("sameFolder");
        QTest::addColumn<QByteArray>("logged");
        QTest::newRow("same data folder") << true << QByteArray("Another operator program runs on this data folder");
        QTest::newRow("same link port") << false << QByteArray("perhaps by another operator program");
    }

    void secondOperatorProgramRefuses()
    {
        QFETCH(bool, sameFolder);
        QFETCH(QByteArray, logged);
        QTemporaryDir first;
        QTemporaryDir second;
        // A port free a moment ago, for both.
        QUdpSocket probe;
        QVERIFY(probe.bind(QHostAddress(QHostAddress::AnyIPv4), 0));
        const QString port = QString::number(probe.localPort());
        probe.close();
        const auto start = [&](QProcess &host, const QTemporaryDir &dir, const QString &quitMs) {
            host.setProcessEnvironment(ProgramUnderTest::environment(dir));
            host.setProcessChannelMode(QProcess::SeparateChannels);
            host.start(QStringLiteral(OPERATOR_HOST),
                       {"--main", "qrc:/main.qml", "--sender", dir.filePath("no-such-sender"), "--quit", quitMs,
                        "--gpio", dir.filePath("board"), "--app-port", sameFolder ? "0" : port, "--unit-port", "9"});
        };
        QProcess running;
        start(running, first, QStringLiteral("60000"));
        QVERIFY(running.waitForStarted());
        // The first holds its folder and its port.
        QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(first.filePath("data/Orvenna/lumetra-operator/program.lock")), 20000);
        if (!sameFolder) {
            QUdpSocket taken;
            QTRY_VERIFY_WITH_TIMEOUT(!taken.bind(QHostAddress(QHostAddress::AnyIPv4), port.toUShort(), QUdpSocket::DontShareAddress),
                                     20000);
        }
        QProcess refused;
        start(refused, sameFolder ? first : second, QStringLiteral("1500"));
        QVERIFY(refused.waitForFinished(30000));
        QCOMPARE(refused.exitCode(), 1);
        const QByteArray errors = refused.readAllStandardError();
        QVERIFY2(errors.contains(logged), errors.constData());
        QCOMPARE(running.state(), QProcess::Running);
        running.terminate();
        QVERIFY(running.waitForFinished(30000));
        QCOMPARE(running.exitCode(), 0);
    }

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

    // Asked to end first: a sender may want to blank its panel.
    void senderIsStartedAndStoppedAtShutDown()
    {
        QTemporaryDir dir;
        const QString log = dir.filePath("sender.log");
        const Run run = runHost({"qrc:/main.qml", FAKE_SENDER, "1500", dir.filePath("board")},
                                senderEnvironment(log));
        QCOMPARE(run.exitCode, 0);

        const QByteArray content = readAll(log);
        QVERIFY2(content.startsWith("started "), "the sender was not started");
        QVERIFY2(content.contains("terminated"), content.constData());
        const long pid = numbersAfter(content, "started").value(0);
        QVERIFY(pid > 0);
        QTRY_VERIFY_WITH_TIMEOUT(ProgramUnderTest::processGone(pid), 5000);
        QVERIFY2(!run.errors.contains("Panel sender"), run.errors.constData());
    }

    // The service names the sender in its environment (/etc/default/lumetra-unit).
    void senderPathComesFromTheEnvironment()
    {
        QTemporaryDir dir;
        const QString log = dir.filePath("sender.log");
        QProcessEnvironment env = senderEnvironment(log);
        env.insert("LUMETRA_SENDER", FAKE_SENDER);
        QProcess host;
        host.setProcessEnvironment(env);
        host.start(QStringLiteral(OPERATOR_HOST),
                   {"--main", "qrc:/main.qml", "--quit", "1500", "--gpio", dir.filePath("board"),
                    "--app-port", "0", "--unit-port", "9"});
        QVERIFY(host.waitForFinished(60000));
        QCOMPARE(host.exitCode(), 0);
        QVERIFY2(readAll(log).startsWith("started "), "the sender was not started");
    }

    // A sender that ignores SIGTERM, and its child, are killed as one group after the grace.
    void stubbornSenderGroupIsKilled()
    {
        QTemporaryDir dir;
        const QString log = dir.filePath("sender.log");
        const Run run = runHost({"qrc:/main.qml", FAKE_SENDER, "1500", dir.filePath("board")},
                                senderEnvironment(log, "stubborn"));
        QCOMPARE(run.exitCode, 0);
        const QByteArray content = readAll(log);
        const QList<long> sender = numbersAfter(content, "started");
        const QList<long> child = numbersAfter(content, "child");
        QCOMPARE(sender.size(), 2);
        QCOMPARE(child.size(), 2);
        QCOMPARE(sender.at(1), sender.at(0)); // a group of its own
        QCOMPARE(child.at(1), sender.at(0));
        QTRY_VERIFY_WITH_TIMEOUT(ProgramUnderTest::processGone(sender.at(0)), 5000);
        QTRY_VERIFY_WITH_TIMEOUT(ProgramUnderTest::processGone(child.at(0)), 5000);
    }

    // What the sender writes is not kept by the program.
    void senderOutputIsNotKept()
    {
        QTemporaryDir dir;
        const QString log = dir.filePath("sender.log");
        QProcess host;
        startWithSender(host, dir, log, "flood");
        QVERIFY(host.waitForStarted());
        QTRY_VERIFY_WITH_TIMEOUT(readAll(log).contains("flooded"), 30000);
        const qint64 rss = ProgramUnderTest::rssKiB(host.processId());
        host.terminate();
        QVERIFY(host.waitForFinished(10000));
        QCOMPARE(host.exitCode(), 0);
        QVERIFY(!host.readAllStandardOutput().contains("xxxx"));
        qInfo("resident memory after 200 MB of sender output: %lld KiB", rss);
        if (ProgramUnderTest::residentSizeIsTheProgramsOwn())
            QVERIFY2(rss < 100 * 1024, qPrintable(QString::number(rss)));
    }

    void senderTroubleIsLoggedOnce_data()
    {
        QTest::addColumn<bool>("missing");
        QTest::newRow("missing") << true;
        QTest::newRow("ends at once") << false;
    }

    void senderTroubleIsLoggedOnce()
    {
        QFETCH(bool, missing);
        QTemporaryDir dir;
        const QString log = dir.filePath("sender.log");
        const Run run = runHost({"qrc:/main.qml", missing ? dir.filePath("no-such-sender") : FAKE_SENDER,
                                 "1500", dir.filePath("board")},
                                senderEnvironment(log, "exit"));
        QCOMPARE(run.exitCode, 0);
        QCOMPARE(run.errors.count("Panel sender"), 1);
        QVERIFY2(run.errors.contains(missing ? "not started" : "exit code 3"), run.errors.constData());
    }

    // A sender that ends by itself takes what is left of its group with it at once, while the
    // program runs on: a later stop never signals a group number that may be reused by then.
    void senderLeftoversGoWhenItEnds()
    {
        QTemporaryDir dir;
        const QString log = dir.filePath("sender.log");
        QProcess host;
        startWithSender(host, dir, log, "orphan");
        QVERIFY(host.waitForStarted());
        QTRY_VERIFY_WITH_TIMEOUT(readAll(log).contains("child"), 20000);
        const QList<long> child = numbersAfter(readAll(log), "child");
        QCOMPARE(child.size(), 2);
        // Should the test fail, the child does not outlive it.
        struct Leftover
        {
            long pid;
            ~Leftover()
            {
                if (pid > 0)
                    ::kill(pid_t(pid), SIGKILL);
            }
        } leftover{child.at(0)};
        QCOMPARE(child.at(1), numbersAfter(readAll(log), "started").value(0)); // the sender's group
        QTRY_VERIFY_WITH_TIMEOUT(ProgramUnderTest::processGone(child.at(0)), 5000);
        leftover.pid = 0;
        QCOMPARE(host.state(), QProcess::Running);
        host.terminate();
        QVERIFY(host.waitForFinished(10000));
        QCOMPARE(host.exitCode(), 0);
    }

    // A closed terminal or session ends the program like a service stop, sender included.
    void hangUpEndsNormally()
    {
        QTemporaryDir dir;
        const QString log = dir.filePath("sender.log");
        QProcess host;
        startWithSender(host, dir, log);
        QVERIFY(host.waitForStarted());
        QTRY_VERIFY_WITH_TIMEOUT(readAll(log).startsWith("started"), 20000);
        ::kill(pid_t(host.processId()), SIGHUP);
        QVERIFY(host.waitForFinished(10000));
        QCOMPARE(host.exitStatus(), QProcess::NormalExit);
        QCOMPARE(host.exitCode(), 0);
        QVERIFY(readAll(log).contains("terminated"));
    }

    void secondSignalDuringShutDownIsIgnored_data()
    {
        QTest::addColumn<int>("second");
        QTest::newRow("SIGTERM") << int(SIGTERM);
        QTest::newRow("SIGINT") << int(SIGINT);
    }

    // A service stop repeated while the program waits for its sender to end: the shut-down
    // goes on in order to exit code 0, settings written, instead of dying half-way.
    void secondSignalDuringShutDownIsIgnored()
    {
        QFETCH(int, second);
        QTemporaryDir dir;
        const QString log = dir.filePath("sender.log");
        QProcessEnvironment env = ProgramUnderTest::environment(dir);
        env.insert("FAKE_SENDER_LOG", log);
        env.insert("FAKE_SENDER_MODE", "slow");
        QProcess host;
        host.setProcessEnvironment(env);
        host.start(QStringLiteral(OPERATOR_HOST),
                   {"--sender", FAKE_SENDER, "--gpio", dir.filePath("board"), "--app-port", "0",
                    "--unit-port", "9"});
        QVERIFY(host.waitForStarted(10000));
        QTRY_VERIFY_WITH_TIMEOUT(readAll(log).startsWith("started"), 20000);
        host.terminate();
        // The sender holds the shut-down for its grace time from here.
        QTRY_VERIFY_WITH_TIMEOUT(readAll(log).contains("stopping"), 20000);
        ::kill(pid_t(host.processId()), second);
        QVERIFY(host.waitForFinished(20000));
        const QByteArray errors = host.readAllStandardError();
        QVERIFY2(host.exitStatus() == QProcess::NormalExit, errors.constData());
        QCOMPARE(host.exitCode(), 0);
        QCOMPARE(errors.count("Shutting down on signal"), 1);
        QVERIFY2(errors.contains("Shutting down on signal 15"), errors.constData());

        QSettings stored(dir.filePath("config/Orvenna/lumetra-operator.conf"), QSettings::IniFormat);
        QVERIFY2(stored.contains("Panel/brightness"), "settings not written");
        const long pid = numbersAfter(readAll(log), "started").value(0);
        QVERIFY(pid > 0);
        QTRY_VERIFY_WITH_TIMEOUT(ProgramUnderTest::processGone(pid), 5000);
    }

    void offscreenAloneStarts_data()
    {
        QTest::addColumn<bool>("bySignal");
        QTest::newRow("quit timer") << false;
        QTest::newRow("SIGTERM") << true;
    }

    // No scene graph named: the software one, which needs no OpenGL, also offscreen.
    void offscreenAloneStarts()
    {
        QFETCH(bool, bySignal);
        QTemporaryDir dir;
        QProcessEnvironment env = ProgramUnderTest::environment(dir);
        env.remove("QT_QUICK_BACKEND");
        env.remove("QMLSCENE_DEVICE");
        env.insert("QT_QPA_PLATFORM", "offscreen");
        env.insert("QSG_INFO", "1"); // names the scene graph it loads
        QProcess host;
        host.setProcessEnvironment(env);
        host.start(QStringLiteral(OPERATOR_HOST),
                   {"--sender", dir.filePath("no-such-sender"), "--gpio", dir.filePath("board"),
                    "--app-port", "0", "--unit-port", "9", "--quit", bySignal ? "60000" : "1500"});
        QVERIFY(host.waitForStarted(10000));
        if (bySignal) {
            // Stopped once the window has its scene graph.
            host.setReadChannel(QProcess::StandardError);
            QTRY_VERIFY_WITH_TIMEOUT(host.peek(1 << 20).contains("Loading backend")
                                         || host.state() != QProcess::Running, 20000);
            host.terminate();
        }
        QVERIFY(host.state() == QProcess::NotRunning || host.waitForFinished(60000));
        const QByteArray errors = host.readAllStandardError();
        QVERIFY2(host.exitStatus() == QProcess::NormalExit, errors.constData());
        QCOMPARE(host.exitCode(), 0);
        QVERIFY2(errors.contains("Loading backend software"), errors.constData());
        QVERIFY2(!errors.contains("OpenGL"), errors.constData());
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
        QTest::newRow("operator, at once") << "operator" << 0;
        QTest::newRow("unit, at once") << "unit" << 0;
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
        // The program says when it catches the stop signals: the stop comes from then on, while it
        // is still starting, however slow the machine (an emulated board takes seconds to get
        // there).
        env.insert("QT_LOGGING_RULES", "lumetra.startup.debug=true");
        QProcess host;
        host.setProcessEnvironment(env);
        const QString port = QString::number(ProgramUnderTest::freeUdpPort());
        host.start(QStringLiteral(OPERATOR_HOST),
                   {"--role", role, "--sender", FAKE_SENDER, "--gpio", dir.filePath("board"),
                    "--app-port", port, "--unit-port", port, "--panel-port", "9"});
        QVERIFY(host.waitForStarted(10000));
        QByteArray errors;
        QTRY_VERIFY_WITH_TIMEOUT((errors += host.readAllStandardError()).contains("stop signals caught"), 60000);
        if (stopAfterMs > 0)
            QTest::qSleep(stopAfterMs);
        host.terminate();
        QVERIFY(host.waitForFinished(60000));
        QVERIFY2(host.exitStatus() == QProcess::NormalExit, "ended by the signal");
        QCOMPARE(host.exitCode(), 0);

        // Named after the role, whatever the executable is called.
        QSettings stored(dir.filePath(QStringLiteral("config/Orvenna/lumetra-%1.conf").arg(role)),
                         QSettings::IniFormat);
        QVERIFY2(stored.contains("Panel/brightness"), "settings not written");
        QVERIFY(stored.contains("Orbits/sourceAddress"));

        QFile log(dir.filePath("sender.log"));
        if (log.open(QIODevice::ReadOnly)) {
            const long pid = numbersAfter(log.readAll(), "started").value(0);
            QVERIFY(pid > 0);
            QTRY_VERIFY_WITH_TIMEOUT(ProgramUnderTest::processGone(pid), 5000);
        }
    }

    void keepsARaceRecord_data()
    {
        QTest::addColumn<QString>("role");
        QTest::newRow("operator") << "operator";
        QTest::newRow("unit") << "unit";
    }

    // Both programs write the race record in their data folder; the lamp test is its first row
    // and its lamps are not the operator's.
    void keepsARaceRecord()
    {
        QFETCH(QString, role);
        QTemporaryDir dir;
        QProcess host;
        host.setProcessEnvironment(ProgramUnderTest::environment(dir));
        // The feed away from the default localhost:50000, where other tests listen.
        QSettings(dir.filePath("config/Orvenna/lumetra-" + role + ".conf"), QSettings::IniFormat)
            .setValue("Orbits/sourceAddress", "127.0.0.1:9");
        const QString port = QString::number(ProgramUnderTest::freeUdpPort());
        host.start(QStringLiteral(OPERATOR_HOST),
                   {"--role", role, "--sender", dir.filePath("no-such-sender"), "--quit", "1500", "--gpio",
                    dir.filePath("board"), "--app-port", port, "--unit-port", port, "--panel-port", "9"});
        QVERIFY(host.waitForFinished(60000));
        QCOMPARE(host.exitCode(), 0);

        const QString path = dir.filePath("data/Orvenna/lumetra-" + role + "/race-record.sqlite");
        QVERIFY2(QFile::exists(path), qPrintable(path));
        QStringList rows;
        {
            QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("record"));
            db.setDatabaseName(path);
            QVERIFY(db.open());
            QSqlQuery query(QStringLiteral("SELECT kind, source FROM actions ORDER BY id"), db);
            while (query.next())
                rows << query.value(0).toString() + '|' + query.value(1).toString();
        }
        QSqlDatabase::removeDatabase(QStringLiteral("record"));
        QCOMPARE(rows, QStringList{"lamp_test|start-up"});
    }
};

QTEST_GUILESS_MAIN(TestStartup)
#include "tst_startup.moc"
