#include <QRegularExpression>
#include <QTest>

#include "ManualClock.h"
#include "RefusalLog.h"

// Refused calls are logged at most once a second, quoted and cut; what was held back is counted
// in the next line.
class TestRefusalLog : public QObject
{
    Q_OBJECT

private slots:
    void limited()
    {
        ManualClock clock(1000);
        RefusalLog log(clock);
        QTest::ignoreMessage(QtWarningMsg, "Refused remote call: \"Qt.quit()\"");
        log.refuse(QStringLiteral("Qt.quit()"));
        clock.advance(500);
        log.refuse(QStringLiteral("x"));
        clock.advance(499);
        log.refuse(QStringLiteral("y"));
        clock.advance(1);
        QTest::ignoreMessage(QtWarningMsg, "Refused remote call: \"a\\\"b\" (2 more like it not logged)");
        log.refuse(QStringLiteral("a\"b"));
        clock.advance(1000);
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral(
                                               "^Refused remote call: \"z{200}… \\(300 characters\\)\"$")));
        log.refuse(QString(300, QLatin1Char('z')));
    }

    // Each screen's log counts its own.
    void ownCount()
    {
        ManualClock clock;
        RefusalLog first(clock);
        RefusalLog second(clock);
        QTest::ignoreMessage(QtWarningMsg, "Refused remote call: \"1\"");
        first.refuse(QStringLiteral("1"));
        QTest::ignoreMessage(QtWarningMsg, "Refused remote call: \"2\"");
        second.refuse(QStringLiteral("2"));
    }
};

QTEST_GUILESS_MAIN(TestRefusalLog)
#include "tst_refusallog.moc"
