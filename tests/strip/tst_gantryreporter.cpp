#include <QSignalSpy>
#include <QTest>

#include "GantryReport.h"
#include "GantryReporter.h"
#include "LumetraController.h"
#include "ManualClock.h"
#include "RemoteVocabulary.h"
#include "StripModel.h"

namespace {

// The report as the operator reads it from the datagram.
GantryReport readBack(const QString &datagram)
{
    const auto callText = RemoteVocabulary::callText(datagram.mid(5));
    if (!callText)
        return {};
    const auto call = RemoteVocabulary::parseCall(*callText);
    if (!call)
        return {};
    return GantryReport::fromCall(*call).value_or(GantryReport{});
}

// A panel frame's bitmap that stands for `text`: one row.
QByteArray bitmapOf(const QString &text)
{
    return text.toUtf8().leftJustified(20, '\0', true);
}

} // namespace

// The unit's side: what its strip shows of what it is told, and what its report says of it.
class TestGantryReporter : public QObject
{
    Q_OBJECT

private slots:
    // A simple unit never shows a moving text, whoever sends it (the operator, a catch-up, an
    // operator program that knows no better): it shows the lamps, and its report says so. It
    // shows the operator's pictures, and reports them by their bitmap; any other unit draws none.
    void showsWhatItCan_data()
    {
        QTest::addColumn<bool>("simple");
        QTest::addColumn<QStringList>("told"); // in order: static TEXT, moving TEXT, picture TEXT, clear
        QTest::addColumn<StripModel::Kind>("kind");
        QTest::addColumn<int>("reportedKind");
        QTest::addColumn<QString>("reportedText");

        using K = StripModel::Kind;
        QTest::newRow("moving text") << false << QStringList{"moving Привет"} << K::Moving
                                     << int(GantryReport::Moving) << "Привет";
        QTest::newRow("simple: moving text") << true << QStringList{"moving Привет"} << K::None
                                             << int(GantryReport::None) << "";
        QTest::newRow("simple: moving text over a static one")
            << true << QStringList{"static 12:00", "moving Привет"} << K::None << int(GantryReport::None) << "";
        QTest::newRow("simple: static text") << true << QStringList{"static 12:00"} << K::Static
                                             << int(GantryReport::Static) << "12:00";
        QTest::newRow("simple: static text after a moving one")
            << true << QStringList{"moving Привет", "static FINISH"} << K::Static << int(GantryReport::Static)
            << "FINISH";
        QTest::newRow("simple: cleared") << true << QStringList{"moving Привет", "clear"} << K::None
                                         << int(GantryReport::None) << "";
        QTest::newRow("simple: picture") << true << QStringList{"picture FINISH"} << K::Picture
                                         << int(GantryReport::Static) << "FINISH";
        QTest::newRow("simple: picture after a moving text")
            << true << QStringList{"moving Привет", "picture FINISH"} << K::Picture << int(GantryReport::Static)
            << "FINISH";
        QTest::newRow("simple: moving text over a picture")
            << true << QStringList{"picture FINISH", "moving Привет"} << K::None << int(GantryReport::None) << "";
        QTest::newRow("simple: static text over a picture")
            << true << QStringList{"picture FINISH", "static 12:00"} << K::Static << int(GantryReport::Static)
            << "12:00";
        QTest::newRow("picture to a unit of no type")
            << false << QStringList{"static 12:00", "picture FINISH"} << K::Static << int(GantryReport::Static)
            << "12:00";
    }

    void showsWhatItCan()
    {
        QFETCH(bool, simple);
        QFETCH(QStringList, told);
        QFETCH(StripModel::Kind, kind);
        QFETCH(int, reportedKind);
        QFETCH(QString, reportedText);

        ManualClock clock(1000);
        LumetraController lights(clock);
        StripModel strip(&lights, clock);
        strip.setSimpleUnit(simple);
        GantryReporter reporter(&lights, &strip, clock);
        QSignalSpy reports(&reporter, &GantryReporter::report);
        clock.advance(0);
        QCOMPARE(reports.size(), 1);

        for (const QString &call : told) {
            const QString text = call.section(QLatin1Char(' '), 1);
            if (call.startsWith(QLatin1String("static")))
                strip.showStatic(text, false, 30, false);
            else if (call.startsWith(QLatin1String("moving")))
                strip.showMoving(text);
            else if (call.startsWith(QLatin1String("picture")))
                strip.showPicture(bitmapOf(text));
            else
                strip.clear();
            clock.advance(GantryReporter::minIntervalMs);
        }

        const bool picture = kind == StripModel::Kind::Picture;
        QCOMPARE(strip.kind(), kind);
        QCOMPARE(strip.text(), kind == StripModel::Kind::None || picture ? QString() : reportedText);
        QCOMPARE(strip.picture(), picture ? bitmapOf(reportedText) : QByteArray());
        const GantryReport report = readBack(reports.last().first().toString());
        QCOMPARE(report.kind, reportedKind);
        QCOMPARE(report.content, picture ? GantryReport::pictureContent(bitmapOf(reportedText))
                                         : GantryReport::contentOf(reportedKind, reportedText));
    }

    // A unit that becomes simple while it runs a moving text stops it, and says so at once.
    void becomingSimpleStopsTheMovingText()
    {
        ManualClock clock(1000);
        LumetraController lights(clock);
        StripModel strip(&lights, clock);
        GantryReporter reporter(&lights, &strip, clock);
        QSignalSpy reports(&reporter, &GantryReporter::report);
        strip.showMoving(QStringLiteral("Привет"));
        clock.advance(GantryReporter::minIntervalMs);
        QCOMPARE(readBack(reports.last().first().toString()).kind, int(GantryReport::Moving));
        const int before = reports.size();
        strip.setSimpleUnit(true);
        QCOMPARE(strip.kind(), StripModel::Kind::None);
        clock.advance(GantryReporter::minIntervalMs);
        QCOMPARE(reports.size(), before + 1);
        QCOMPARE(readBack(reports.last().first().toString()).kind, int(GantryReport::None));
    }

    // The report of a call goes out as soon as the call has run, once for all it changed,
    // unless a report went out less than minIntervalMs before: then at that mark.
    void reportsRightAfterTheCall_data()
    {
        QTest::addColumn<int>("sinceLastMs");
        QTest::addColumn<bool>("atOnce");
        QTest::newRow("long after the last") << 500 << true;
        QTest::newRow("just at the limit") << int(GantryReporter::minIntervalMs) << true;
        QTest::newRow("within the limit") << int(GantryReporter::minIntervalMs) - 5 << false;
    }

    void reportsRightAfterTheCall()
    {
        QFETCH(int, sinceLastMs);
        QFETCH(bool, atOnce);
        ManualClock clock(1000);
        LumetraController lights(clock);
        StripModel strip(&lights, clock);
        GantryReporter reporter(&lights, &strip, clock);
        QSignalSpy reports(&reporter, &GantryReporter::report);
        clock.advance(sinceLastMs);
        QCOMPARE(reports.size(), 1);

        // One call that changes two things.
        lights.doRollingStart(ActionOrigin::Link);
        reporter.setPanel(7, true);
        reporter.callRun();
        QCOMPARE(reports.size(), atOnce ? 2 : 1);
        clock.advance(GantryReporter::minIntervalMs);
        QCOMPARE(reports.size(), 2);
        const GantryReport report = readBack(reports.last().first().toString());
        QCOMPARE(report.redCount(), 4);
        QCOMPARE(report.brightness, 7);
        // Nothing more until the quiet interval.
        clock.advance(GantryReporter::quietIntervalMs - GantryReporter::minIntervalMs - 1);
        QCOMPARE(reports.size(), 2);
    }
};

QTEST_GUILESS_MAIN(TestGantryReporter)
#include "tst_gantryreporter.moc"
