#include <QTest>

#include "CallBacklog.h"
#include "CallRateLimit.h"
#include "WarningLimiter.h"

// What bounds a flood from the network, with time passed in: the call budget of each source
// and the warnings about what was refused.
class TestFloodLimits : public QObject
{
    Q_OBJECT

private slots:
    // A flood from one host uses up its own budget only: the peer's calls all go.
    void floodFromAnotherHostLeavesThePeersCalls()
    {
        CallRateLimit limit(200, 50);
        const QHostAddress peer("10.0.0.2"), flooder("10.0.0.9");
        int peerCalls = 0, flooderCalls = 0;
        for (qint64 ms = 0; ms < 4000; ++ms) {
            for (int i = 0; i < 20; ++i)
                flooderCalls += limit.allow(flooder, ms);
            if (ms % 200 == 0)
                peerCalls += limit.allow(peer, ms);
        }
        QCOMPARE(peerCalls, 20);
        QVERIFY2(flooderCalls <= 50 + 200 * 4, qPrintable(QString::number(flooderCalls)));
    }

    // At most `limit` calls wait for the screen; each one it takes makes room for one more.
    void backlogHoldsAtMostItsLimit()
    {
        CallBacklog backlog;
        int waiting = 0;
        for (int i = 0; i < 3 * CallBacklog::limit; ++i)
            waiting += backlog.tryAdd();
        QCOMPARE(waiting, CallBacklog::limit);
        backlog.taken();
        QVERIFY(backlog.tryAdd());
        QVERIFY(!backlog.tryAdd());
        for (int i = 0; i < CallBacklog::limit; ++i)
            backlog.taken();
        QVERIFY(backlog.tryAdd());
    }

    // Forged source addresses cannot grow the table: sources beyond it share one budget, and the
    // sources already in it keep theirs.
    void manySourcesShareOneBudget()
    {
        CallRateLimit limit(200, 50);
        const QHostAddress peer("10.0.0.2");
        QVERIFY(limit.allow(peer, 0));
        int forged = 0;
        for (quint32 i = 0; i < 100000; ++i)
            forged += limit.allow(QHostAddress(0x0b000000 + i), 1);
        QVERIFY2(forged <= (CallRateLimit::maxSources - 1) * 50 + 50, qPrintable(QString::number(forged)));
        QVERIFY(limit.allow(peer, 2));
        // Quiet sources make room for new ones once their budget would be full again.
        QVERIFY(limit.allow(QHostAddress("10.0.0.3"), 60000));
    }

    void warnings_data()
    {
        QTest::addColumn<qint64>("intervalMs");
        QTest::addColumn<QList<qint64>>("times");
        QTest::addColumn<QList<int>>("logged"); // -1: held back; else the count held back before it
        QTest::newRow("once a second")
            << qint64(1000) << QList<qint64>{0, 10, 500, 999, 1000, 1500, 2100}
            << QList<int>{0, -1, -1, -1, 3, -1, 1};
        QTest::newRow("once a minute")
            << qint64(60000) << QList<qint64>{0, 500, 59999, 60000, 200000}
            << QList<int>{0, -1, -1, 2, 0};
    }

    void warnings()
    {
        QFETCH(qint64, intervalMs);
        QFETCH(QList<qint64>, times);
        QFETCH(QList<int>, logged);
        WarningLimiter limiter(intervalMs);
        for (int i = 0; i < times.size(); ++i) {
            const auto held = limiter.admit(times.at(i));
            QCOMPARE(held ? *held : -1, logged.at(i));
        }
    }

    void logLinesCutAt200Characters()
    {
        QCOMPARE(WarningLimiter::cut(QString(200, 'x')), QString(200, 'x'));
        const QString cut = WarningLimiter::cut(QString(65535, 'x'));
        QVERIFY(cut.startsWith(QString(200, 'x') + QChar(0x2026)));
        QVERIFY(!cut.contains(QString(201, 'x')));
        QVERIFY(cut.size() < 230);
    }

    // A flood of refusals writes one line a second, however long the texts.
    void floodOfWarningsIsBounded()
    {
        static QByteArray log;
        log.clear();
        const auto previous = qInstallMessageHandler([](QtMsgType, const QMessageLogContext &, const QString &m) {
            log += m.toUtf8() + '\n';
        });
        WarningLimiter limiter;
        const QString text(65535, 'x');
        for (qint64 ms = 0; ms < 4000; ++ms)
            limiter.warn("Refused remote call: " + WarningLimiter::cut(text), ms);
        qInstallMessageHandler(previous);
        QCOMPARE(log.count('\n'), 4);
        QVERIFY2(log.size() < 4 * 300, qPrintable(QString::number(log.size())));
        QVERIFY(log.contains("(999 more like it not logged)"));
    }
};

QTEST_APPLESS_MAIN(TestFloodLimits)
#include "tst_floodlimits.moc"
