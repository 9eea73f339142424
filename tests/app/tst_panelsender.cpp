#include <QFile>
#include <QProcess>
#include <QStringList>
#include <QTemporaryDir>
#include <QTest>

#include "PanelSender.h"
#include "WarningLog.h"

class TestPanelSender : public QObject
{
    Q_OBJECT

private slots:
    void senderThatCannotStart_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("exists");
        QTest::addColumn<QString>("reason");
        QTest::newRow("missing") << "no-such-sender" << false << "No such file";
        QTest::newRow("not executable") << "sender" << true << "Permission denied";
    }

    // A sender that never ran has no group: the number its child had is free for any process
    // by the time the program ends, and must not be signalled then.
    void senderThatCannotStart()
    {
        QFETCH(QString, name);
        QFETCH(bool, exists);
        QFETCH(QString, reason);
        QTemporaryDir dir;
        const QString path = dir.filePath(name);
        if (exists) {
            QFile file(path);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write("#!/bin/sh\nexec sleep 600\n");
        }
        WarningLog log;
        PanelSender sender;
        sender.start(path);
        QTRY_VERIFY_WITH_TIMEOUT(!log.lines().isEmpty(), 10000);
        QCOMPARE(sender.processGroup(), 0);
        sender.stop();
        QCOMPARE(log.lines().size(), 1);
        const QString line = log.lines().first();
        QVERIFY2(line.contains(path) && line.contains(reason), qPrintable(line));
    }
};

QTEST_GUILESS_MAIN(TestPanelSender)
#include "tst_panelsender.moc"
