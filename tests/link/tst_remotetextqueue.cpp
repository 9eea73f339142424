#include <QTest>

#include "RemoteTextQueue.h"

Q_DECLARE_METATYPE(RemoteTextQueue::Added)

// What waits for the screen while a remote text waits for its turn: texts in a row collapse to
// the newest, every other call keeps its place, and the screen takes a text with what came
// behind it up to the next text.
class TestRemoteTextQueue : public QObject
{
    Q_OBJECT

private slots:
    void order_data()
    {
        QTest::addColumn<QStringList>("calls");
        QTest::addColumn<QString>("added"); // one letter a call: N(ow), W(aiting), B(ehind), R(eplaced)
        QTest::addColumn<QList<QStringList>>("batches");
        const QString t1 = "showSimpleText(\"1\")", t2 = "showSimpleText(\"2\")", t3 = "showMarqueeText(\"3\")";
        const QString reset = "controlButtons.resetButton.doClick(false)";
        const QString start = "controlButtons.standingStartButton.doClick(false)";
        const QString hide = "hideAllAnimations(true)";
        QTest::newRow("calls alone go at once") << QStringList{reset, start} << "NN" << QList<QStringList>{};
        QTest::newRow("one text waits") << QStringList{t1} << "W" << QList<QStringList>{{t1}};
        QTest::newRow("the newest text replaces one not shown")
            << QStringList{t1, t2, t3} << "WRR" << QList<QStringList>{{t3}};
        QTest::newRow("a press behind a text keeps its place")
            << QStringList{t1, start} << "WB" << QList<QStringList>{{t1, start}};
        QTest::newRow("a text behind a press is not merged with the one before it")
            << QStringList{t1, start, t2} << "WBB" << QList<QStringList>{{t1, start}, {t2}};
        QTest::newRow("texts behind a press collapse")
            << QStringList{t1, start, t2, t3, hide} << "WBBRB" << QList<QStringList>{{t1, start}, {t3, hide}};
        QTest::newRow("presses are never replaced")
            << QStringList{t1, start, reset, start} << "WBBB" << QList<QStringList>{{t1, start, reset, start}};
    }

    void order()
    {
        QFETCH(QStringList, calls);
        QFETCH(QString, added);
        QFETCH(QList<QStringList>, batches);
        RemoteTextQueue queue;
        QString outcomes;
        for (const QString &call : calls) {
            switch (queue.add(call)) {
            case RemoteTextQueue::Added::Now: outcomes += 'N'; break;
            case RemoteTextQueue::Added::Waiting: outcomes += 'W'; break;
            case RemoteTextQueue::Added::Behind: outcomes += 'B'; break;
            case RemoteTextQueue::Added::Replaced: outcomes += 'R'; break;
            }
        }
        QCOMPARE(outcomes, added);
        for (int i = 0; i < batches.size(); ++i) {
            bool more = false;
            QCOMPARE(queue.take(&more), batches.at(i));
            QCOMPARE(more, i + 1 < batches.size());
        }
        bool more = true;
        QVERIFY(queue.take(&more).isEmpty());
        QVERIFY(!more);
        // Once all is taken, a call goes at once again.
        QCOMPARE(queue.add("switchToOrbits()"), RemoteTextQueue::Added::Now);
    }
};

QTEST_APPLESS_MAIN(TestRemoteTextQueue)
#include "tst_remotetextqueue.moc"
