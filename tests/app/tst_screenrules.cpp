/*
 * Checks ScreenRules against tables of inputs: addresses with and without ports, lap values around
 * the no-limit mark, and the brightness range.
 */
#include <QTest>

#include "ScreenRules.h"

// The rules the screen shows, as the program applies them.
class TestScreenRules : public QObject
{
    Q_OBJECT

private slots:
    void address_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("valid");
        QTest::newRow("host and port") << "localhost:50000" << true;
        QTest::newRow("host alone") << "timing.local" << true;
        QTest::newRow("IPv4") << "10.0.0.5:50000" << true;
        QTest::newRow("IPv6 in brackets") << "[::1]:50000" << true;
        QTest::newRow("IPv6 in brackets, no port") << "[fe80::1]" << true;
        QTest::newRow("lowest port") << "host:1" << true;
        QTest::newRow("highest port") << "host:65535" << true;
        // Ports are valid from 1 to 65535 only; 0 and 65536 fail.
        QTest::newRow("port 0") << "host:0" << false;
        QTest::newRow("port too high") << "host:65536" << false;
        QTest::newRow("empty port") << "host:" << false;
        QTest::newRow("letters in the port") << "host:50a" << false;
        // An IPv6 address is accepted only in brackets, with or without a port after them.
        QTest::newRow("bare IPv6") << "::1" << false;
        // A blank in the host fails the whole text.
        QTest::newRow("blank inside") << "my host:50000" << false;
        QTest::newRow("empty") << "" << false;
        QTest::newRow("port alone") << ":50000" << false;
        QTest::newRow("empty brackets") << "[]:50000" << false;
    }

    void address()
    {
        QFETCH(QString, text);
        // QTEST compares the result with the row's valid column.
        QTEST(ScreenRules().addressValid(text), "valid");
    }

    void laps_data()
    {
        QTest::addColumn<double>("laps");
        QTest::addColumn<bool>("count");
        QTest::newRow("none left") << 0.0 << true;
        QTest::newRow("last lap") << 1.0 << true;
        QTest::newRow("highest count") << 9998.0 << true;
        // Lap counts run from 0 to 9998: 9999 marks no lap limit, and anything above it or below 0
        // is no count either.
        QTest::newRow("no lap limit") << 9999.0 << false;
        QTest::newRow("above the mark") << 10000.0 << false;
        QTest::newRow("below 0") << -1.0 << false;
    }

    void laps()
    {
        QFETCH(double, laps);
        QTEST(ScreenRules().isLapCount(laps), "count");
    }

    void brightness()
    {
        ScreenRules rules;
        // Brightness steps run from 1 to 16 inclusive.
        QCOMPARE(rules.minBrightness(), 1);
        QCOMPARE(rules.maxBrightness(), 16);
    }
};

QTEST_GUILESS_MAIN(TestScreenRules)
#include "tst_screenrules.moc"
