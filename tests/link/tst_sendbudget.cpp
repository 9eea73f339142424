#include <QTest>

#include <numeric>

#include "SendBudget.h"

// The one place that decides what may be sent unasked: the rules, with time passed in.
class TestSendBudget : public QObject
{
    Q_OBJECT

private slots:
    // Without a key, catch-ups send at most the allowance in any window, counted in bytes sent,
    // whatever sizes they come in; what does not fit waits until it does.
    void keylessCatchUpBoundInAnyWindow_data()
    {
        QTest::addColumn<int>("size");
        QTest::newRow("lamps") << 40;
        QTest::newRow("a text of 1000 Cyrillic letters") << 2000 + 30;
        QTest::newRow("a simple unit's frame") << 819;
        QTest::newRow("the whole allowance") << int(SendBudget::keylessCatchUpBytes);
    }

    void keylessCatchUpBoundInAnyWindow()
    {
        QFETCH(int, size);
        SendBudget budget(false);
        // Forged requests as fast as they come, for a minute: each datagram goes as soon as it fits.
        QList<QPair<qint64, qint64>> sent;
        for (qint64 now = 0; now < 60000; now += 7) {
            const qint64 wait = budget.catchUpWaitMs(size, now);
            QVERIFY(wait >= 0);
            if (wait == 0) {
                budget.catchUpSent(size, now);
                sent.append({now, size});
            }
        }
        for (const auto &start : sent) {
            qint64 inWindow = 0;
            for (const auto &s : sent)
                inWindow += (s.first >= start.first && s.first < start.first + SendBudget::catchUpWindowMs) ? s.second : 0;
            QVERIFY2(inWindow <= SendBudget::keylessCatchUpBytes, qPrintable(QString::number(inWindow)));
        }
        // And it does not starve: about the allowance in each window.
        const qint64 total = std::accumulate(sent.begin(), sent.end(), qint64(0),
                                             [](qint64 sum, const QPair<qint64, qint64> &s) { return sum + s.second; });
        QVERIFY2(total >= 5 * (SendBudget::keylessCatchUpBytes - size), qPrintable(QString::number(total)));
    }

    void catchUpWaitsUntilItFits()
    {
        SendBudget budget(false);
        budget.catchUpSent(3000, 1000);
        budget.catchUpSent(1000, 4000);
        QCOMPARE(budget.catchUpWaitMs(96, 5000), qint64(0));
        QCOMPARE(budget.catchUpWaitMs(2000, 5000), qint64(6000)); // the first leaves the window at 11000
        QCOMPARE(budget.catchUpWaitMs(3500, 5000), qint64(9000)); // both must leave it
        QCOMPARE(budget.catchUpWaitMs(2000, 11000), qint64(0));
        QCOMPARE(budget.catchUpWaitMs(SendBudget::keylessCatchUpBytes + 1, 11000), qint64(-1));
        QCOMPARE(budget.catchUpSentInWindow(11000), qint64(1000));
    }

    void keyedCatchUpIsNotBounded()
    {
        SendBudget budget(true);
        budget.catchUpSent(100000, 0);
        QCOMPARE(budget.catchUpWaitMs(SendBudget::keylessCatchUpBytes * 4, 0), qint64(0));
        QVERIFY(budget.beginCatchUp(0));
        QVERIFY(budget.beginCatchUp(1));
    }

    void keylessCatchUpBeginsOnceASecond()
    {
        SendBudget budget(false);
        QVERIFY(budget.beginCatchUp(0));
        QVERIFY(!budget.beginCatchUp(999));
        QVERIFY(budget.beginCatchUp(1000));
    }

    // Answers stay within what the other end sent; another host's bytes are no credit.
    void answersWithinWhatWasHeard()
    {
        SendBudget budget(false);
        const QHostAddress a("192.0.2.1"), b("192.0.2.2");
        QVERIFY(!budget.spendAnswer(1));
        budget.heard(a, 24);
        QVERIFY(budget.spendAnswer(9));
        QVERIFY(!budget.spendAnswer(16));
        QVERIFY(budget.spendAnswer(15));
        budget.heard(a, 100000);
        QVERIFY(!budget.spendAnswer(SendBudget::maxAnswerCredit + 1));
        QVERIFY(budget.spendAnswer(SendBudget::maxAnswerCredit));
        budget.heard(a, 50);
        budget.heard(b, 10);
        QVERIFY(!budget.spendAnswer(11));
    }

    void repliesAFewASecondToEachAddress_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<int>("allowedAtOnce");
        QTest::newRow("presence answers") << int(SendBudget::Reply::PresenceAnswer) << 20;
        QTest::newRow("challenges") << int(SendBudget::Reply::Challenge) << 4;
    }

    void repliesAFewASecondToEachAddress()
    {
        QFETCH(int, kind);
        QFETCH(int, allowedAtOnce);
        SendBudget budget(true);
        const QHostAddress a("192.0.2.1"), b("192.0.2.2");
        int allowed = 0;
        for (int i = 0; i < 1000; ++i)
            allowed += budget.allowReply(SendBudget::Reply(kind), a, 0);
        QCOMPARE(allowed, allowedAtOnce);
        QVERIFY(budget.allowReply(SendBudget::Reply(kind), b, 0));
        QVERIFY(budget.allowReply(SendBudget::Reply(kind), a, 1000));
    }
};

QTEST_GUILESS_MAIN(TestSendBudget)
#include "tst_sendbudget.moc"
