#include <QFile>
#include <QTest>

#include "OrbitsStreamParser.h"

namespace {

// One publication as "laps|time to go|time of day|elapsed|flag|kind of run".
QString describe(const RunData &d)
{
    return QStringList{QString::number(d.remainingLaps), d.remainingTime, d.timeOfDay,
                       d.elapsedTime, d.flagState, d.runMode}
        .join('|');
}

QStringList feedAll(OrbitsStreamParser &parser, const QList<QByteArray> &reads)
{
    QStringList published;
    for (const QByteArray &bytes : reads)
        parser.feed(bytes.constData(), bytes.size(),
                    [&](const RunData &d) { published << describe(d); });
    return published;
}

QByteArray heartbeat(const char *laps, const char *toGo, const char *flag)
{
    return QByteArray("$F,") + laps + ",\"" + toGo + "\",\"13:34:23\",\"00:09:47\",\"" + flag
           + "\"\n";
}

} // namespace

class TestOrbitsStreamParser : public QObject
{
    Q_OBJECT

private slots:
    void framingAndRecords_data()
    {
        QTest::addColumn<QList<QByteArray>>("reads");
        QTest::addColumn<QStringList>("published");

        const QByteArray green = heartbeat("14", "00:12:45", "Green ");
        const QString greenLaps = "14|00:12:45|13:34:23|00:09:47|GREEN |LAPS";

        QTest::newRow("LF") << QList<QByteArray>{green} << QStringList{greenLaps};
        QByteArray crlf = green;
        crlf.replace("\n", "\r\n");
        QTest::newRow("CR LF") << QList<QByteArray>{crlf} << QStringList{greenLaps};
        QTest::newRow("split over two reads")
            << QList<QByteArray>{green.left(20), green.mid(20)} << QStringList{greenLaps};
        QTest::newRow("split byte by byte") << [&] {
            QList<QByteArray> bytes;
            for (char c : crlf)
                bytes << QByteArray(1, c);
            return bytes;
        }() << QStringList{greenLaps};
        QByteArray crOnly = green + green;
        crOnly.replace("\n", "\r");
        QTest::newRow("CR alone ends no line") << QList<QByteArray>{crOnly} << QStringList{};
        QTest::newRow("CR inside a line")
            << QList<QByteArray>{"$F,1\r4,\"00:12:45\",\"13:34:\r23\",\"00:09:47\",\"Green \"\n"}
            << QStringList{greenLaps};
        QTest::newRow("leading blank") << QList<QByteArray>{" " + green} << QStringList{};
        QTest::newRow("tag in lower case")
            << QList<QByteArray>{"$f" + green.mid(2)} << QStringList{};
        QTest::newRow("other tags and lines")
            << QList<QByteArray>{"$A,\"1\"\n\nhello\n$G,5,\"5\",,\"00:00:00.000\"\n$FF,1,2,3,4,5\n"}
            << QStringList{};
        QTest::newRow("six blanks")
            << QList<QByteArray>{heartbeat("0", "00:00:00", "      ")}
            << QStringList{"0|00:00:00|13:34:23|00:09:47|      |undefined"};
        QTest::newRow("finish in mixed case")
            << QList<QByteArray>{heartbeat("3", "00:00:00", "fInIsh")}
            << QStringList{"3|00:00:00|13:34:23|00:09:47|FINISH|undefined"};
        QTest::newRow("blanks around the flag stay")
            << QList<QByteArray>{heartbeat("3", "00:00:00", " Gr een ")}
            << QStringList{"3|00:00:00|13:34:23|00:09:47| GR EEN |LAPS"};
        QTest::newRow("laps to go")
            << QList<QByteArray>{heartbeat("9998", "00:10:00", "Green")}
            << QStringList{"9998|00:10:00|13:34:23|00:09:47|GREEN|LAPS"};
        QTest::newRow("time to go")
            << QList<QByteArray>{heartbeat("9999", "00:10:00", "Green")}
            << QStringList{"9999|00:10:00|13:34:23|00:09:47|GREEN|TIMETOGO"};
        QTest::newRow("elapsed time")
            << QList<QByteArray>{heartbeat("9999", "00:00:00", "Yellow")}
            << QStringList{"9999|00:00:00|13:34:23|00:09:47|YELLOW|ELAPSEDTIME"};
        QTest::newRow("settled once per run")
            << QList<QByteArray>{heartbeat("0", "00:00:00", "      ") + heartbeat("5", "00:00:00", "Green")
                                 + heartbeat("9999", "00:00:00", "Green")}
            << QStringList{"0|00:00:00|13:34:23|00:09:47|      |undefined",
                           "5|00:00:00|13:34:23|00:09:47|GREEN|LAPS",
                           "9999|00:00:00|13:34:23|00:09:47|GREEN|LAPS"};
        QTest::newRow("settled anew after $B and $I")
            << QList<QByteArray>{heartbeat("5", "00:00:00", "Green") + "$B,95,\"Test Race\"\n"
                                 + heartbeat("9999", "00:00:00", "Green") + "$I,\"x\"\n"
                                 + heartbeat("9999", "00:05:00", "Green")}
            << QStringList{"5|00:00:00|13:34:23|00:09:47|GREEN|LAPS",
                           "9999|00:00:00|13:34:23|00:09:47|GREEN|ELAPSEDTIME",
                           "9999|00:05:00|13:34:23|00:09:47|GREEN|TIMETOGO"};
        QTest::newRow("empty laps field")
            << QList<QByteArray>{heartbeat("", "00:10:00", "Green")}
            << QStringList{"0|00:10:00|13:34:23|00:09:47|GREEN|LAPS"};
        QTest::newRow("laps with blanks and sign")
            << QList<QByteArray>{heartbeat(" +7 ", "00:10:00", "Green")}
            << QStringList{"7|00:10:00|13:34:23|00:09:47|GREEN|LAPS"};
        QTest::newRow("laps not a number")
            << QList<QByteArray>{heartbeat("1 2", "00:10:00", "Green")}
            << QStringList{"0|00:10:00|13:34:23|00:09:47|GREEN|LAPS"};
        QTest::newRow("laps that overflow")
            << QList<QByteArray>{heartbeat("99999999999", "00:10:00", "Green")}
            << QStringList{"0|00:10:00|13:34:23|00:09:47|GREEN|LAPS"};
        QTest::newRow("fields beyond the sixth ignored")
            << QList<QByteArray>{"$F,7,\"a\",\"b\",\"c\",\"d\",\"e\",f,g\n"}
            << QStringList{"7|a|b|c|D|LAPS"};
        QTest::newRow("fewer than six fields dropped")
            << QList<QByteArray>{"$F,14,\"00:12:45\",\"13:34:23\",\"00:09:47\"\n$F\n" + green}
            << QStringList{greenLaps};
        QTest::newRow("Latin-1 bytes")
            << QList<QByteArray>{"$F,2,\"a\",\"b\",\"\xe9t\xe9\",\"\xe9\"\n"}
            << QStringList{QString::fromUtf8("2|a|b|été|É|LAPS")};
        QTest::newRow("overlong line then a good record") << [&] {
            QList<QByteArray> reads;
            reads << "$F,1,\"" + QByteArray(30000, 'x');
            reads << QByteArray(40000, 'y') << "\",\"\",\"\",\"Green\"\n" + green;
            return reads;
        }() << QStringList{greenLaps};
        QTest::newRow("overlong line in one read")
            << QList<QByteArray>{"$F,1," + QByteArray(70000, 'x') + ",b,c,d\n" + green}
            << QStringList{greenLaps};
    }

    void framingAndRecords()
    {
        QFETCH(QList<QByteArray>, reads);
        QFETCH(QStringList, published);
        OrbitsStreamParser parser;
        QCOMPARE(feedAll(parser, reads), published);
    }

    void runDataKeepsValuesAfterB()
    {
        OrbitsStreamParser parser;
        QVERIFY(!parser.hasRunData());
        QCOMPARE(RunData().toJson().size(), 6);
        feedAll(parser, {heartbeat("5", "00:00:00", "Green"), "$B,95,\"Test Race\"\n"});
        QVERIFY(parser.hasRunData());
        QCOMPARE(parser.runData().remainingLaps, 5);
        QCOMPARE(parser.runData().runMode, QString("LAPS"));
        QCOMPARE(parser.runMode(), QString("undefined"));

        const QJsonObject json = parser.runData().toJson();
        QCOMPARE(json.keys(), QStringList({"elapsedTime", "flagState", "remainingLaps",
                                           "remainingTime", "runMode", "timeOfDay"}));
        QVERIFY(json.value("remainingLaps").isDouble());
        QCOMPARE(json.value("remainingLaps").toInt(), 5);
    }

    void streamWithoutLineEndsStaysBounded()
    {
        OrbitsStreamParser parser;
        const QByteArray chunk(1 << 20, '$');
        int published = 0;
        for (int i = 0; i < 20; ++i)
            parser.feed(chunk.constData(), chunk.size(), [&](const RunData &) { ++published; });
        QVERIFY(parser.pendingLineSize() <= OrbitsStreamParser::maxLineLength);
        const QByteArray good = "\n" + heartbeat("3", "00:01:00", "Green");
        parser.feed(good.constData(), good.size(), [&](const RunData &) { ++published; });
        QCOMPARE(published, 1);
        QCOMPARE(parser.pendingLineSize(), 0);
    }

    void realCapture_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<int>("publications");
        QTest::addColumn<QStringList>("runModes");
        QTest::addColumn<QList<int>>("runLengths");
        // Worked out from the captures with a separate script, not with this parser.
        QTest::newRow("mock session, LF")
            << "Orbits_Mock_Session.txt" << 379
            << QStringList{"undefined", "TIMETOGO", "undefined"} << QList<int>{11, 363, 5};
        QTest::newRow("Sebring, CR LF")
            << "2009_Sebring_ALMS_Session_4.txt" << 7683
            << QStringList{"undefined", "ELAPSEDTIME", "undefined"} << QList<int>{23, 7425, 235};
    }

    void realCapture()
    {
        QFETCH(QString, file);
        QFETCH(int, publications);
        QFETCH(QStringList, runModes);
        QFETCH(QList<int>, runLengths);
        QFile capture(QStringLiteral(RMONITOR_DATA "/") + file);
        QVERIFY(capture.open(QIODevice::ReadOnly));
        const QByteArray bytes = capture.readAll();

        // Fed in awkward pieces, so records are split across reads.
        OrbitsStreamParser parser;
        QStringList modes;
        QList<int> lengths;
        int count = 0;
        for (int pos = 0; pos < bytes.size(); pos += 997) {
            parser.feed(bytes.constData() + pos, qMin(997, bytes.size() - pos),
                        [&](const RunData &d) {
                            ++count;
                            if (modes.isEmpty() || modes.last() != d.runMode) {
                                modes << d.runMode;
                                lengths << 0;
                            }
                            ++lengths.last();
                        });
        }
        QCOMPARE(count, publications);
        QCOMPARE(modes, runModes);
        QCOMPARE(lengths, runLengths);
    }
};

QTEST_GUILESS_MAIN(TestOrbitsStreamParser)
#include "tst_orbitsstreamparser.moc"
