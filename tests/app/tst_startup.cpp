#include <QFile>
#include <QProcess>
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
        host.setProcessEnvironment(senderEnvironment(log, "flood"));
        host.start(QStringLiteral(OPERATOR_HOST),
                   {"--main", "qrc:/main.qml", "--sender", FAKE_SENDER, "--quit", "60000", "--gpio",
                    dir.filePath("board"), "--app-port", "0", "--unit-port", "9"});
        QVERIFY(host.waitForStarted());
        QTRY_VERIFY_WITH_TIMEOUT(readAll(log).contains("flooded"), 30000);
        const qint64 rss = ProgramUnderTest::rssKiB(host.processId());
        host.terminate();
        QVERIFY(host.waitForFinished(10000));
        QCOMPARE(host.exitCode(), 0);
        QVERIFY(!host.readAllStandardOutput().contains("xxxx"));
        qInfo("resident memory after 200 MB of sender output: %lld KiB", rss);
        if (qEnvironmentVariableIsEmpty("LUMETRA_SANITIZERS"))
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

    // A closed terminal or session ends the program like a service stop, sender included.
    void hangUpEndsNormally()
    {
        QTemporaryDir dir;
        const QString log = dir.filePath("sender.log");
        QProcess host;
        host.setProcessEnvironment(senderEnvironment(log));
        host.start(QStringLiteral(OPERATOR_HOST),
                   {"--main", "qrc:/main.qml", "--sender", FAKE_SENDER, "--quit", "60000", "--gpio",
                    dir.filePath("board"), "--app-port", "0", "--unit-port", "9"});
        QVERIFY(host.waitForStarted());
        QTRY_VERIFY_WITH_TIMEOUT(readAll(log).startsWith("started"), 20000);
        ::kill(pid_t(host.processId()), SIGHUP);
        QVERIFY(host.waitForFinished(10000));
        QCOMPARE(host.exitStatus(), QProcess::NormalExit);
        QCOMPARE(host.exitCode(), 0);
        QVERIFY(readAll(log).contains("terminated"));
    }
};

QTEST_GUILESS_MAIN(TestStartup)
#include "tst_startup.moc"
