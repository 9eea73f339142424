#include <QImage>
#include <QJsonObject>
#include <QSignalSpy>
#include <QTest>

#include <functional>

#include "AppLink.h"
#include "GantryConfirmation.h"
#include "GantryReport.h"
#include "GantryReporter.h"
#include "LumetraController.h"
#include "ManualClock.h"
#include "PanelImageEncoder.h"
#include "RemoteVocabulary.h"
#include "StripModel.h"

namespace {

// The operator's link as the confirmation sees it: the unit's state, its reports, what is sent.
class FakeLink : public AppLink
{
public:
    void sendCommand(const QString &call) override { live << call; }
    void sendImage(const QImage &image) override { sendImageOwed(image); }
    void sendOwed(const QString &call) override { live << call; }
    void sendImageOwed(const QImage &image) override
    {
        if (onImage)
            onImage(image);
    }
    QJsonObject lumetraState() const override { return m_state; }

    void setConnected(bool connected, const QString &type = QString(), const QString &role = QString())
    {
        m_state = {{"connected", connected}, {"ipAddress", "10.0.0.2"}, {"type", type}};
        if (!role.isEmpty())
            m_state.insert("role", role);
        emit lumetraStateChanged(m_state);
    }
    void report(const GantryReport &report) { emit gantryReported(report); }

    QStringList live;
    std::function<void(const QImage &)> onImage;

private:
    QJsonObject m_state;
};

// What a unit says it shows: `reds` lit, the rest as the strip's untouched state.
GantryReport unitShowing(int reds, bool yellow = false, bool lampTest = false)
{
    GantryReport report;
    for (int i = 0; i < 4; ++i)
        report.reds[size_t(i)] = i < reds;
    report.yellow = yellow;
    report.lampTest = lampTest;
    report.brightness = StripModel::defaultBrightness;
    report.senderRunning = true;
    report.senderTook = true;
    return report;
}

// A unit's lights, strip and reporter, its reports going straight to the operator's link.
struct ReportingUnit
{
    ReportingUnit(ManualClock &clock, FakeLink &link)
        : lights(clock)
        , strip(&lights, clock)
        , reporter(&lights, &strip, clock)
    {
        reporter.setPanel(StripModel::defaultBrightness, true);
        QObject::connect(&reporter, &GantryReporter::report, &link, [&link](const QString &datagram) {
            const auto call = RemoteVocabulary::parseCall(*RemoteVocabulary::callText(datagram.mid(5)));
            link.report(*GantryReport::fromCall(*call));
        });
    }

    LumetraController lights;
    StripModel strip;
    GantryReporter reporter;
};

// Runs an operator's text call on a unit's strip, as the unit's screen runs it.
void runOnUnit(StripModel &unit, const QString &datagram)
{
    const auto callText = RemoteVocabulary::callText(datagram.mid(5));
    QVERIFY(callText);
    const auto call = RemoteVocabulary::parseCall(*callText);
    QVERIFY(call);
    const QVariantList &a = call->arguments;
    if (call->name == QLatin1String("showMarqueeText"))
        unit.showMoving(a.value(0).toString());
    else if (call->name == QLatin1String("showSimpleText"))
        unit.showStatic(a.value(0).toString(), a.value(1).toBool(), a.value(2).toInt(), a.value(3).toBool());
    else if (call->name == QLatin1String("hideAllAnimations"))
        unit.clear();
}

} // namespace

// The comparison of the unit's reports with the strip, on the injected clock: each row acts at
// 0 ms, the unit reports at the given times, and the state is read at the end.
class TestGantryConfirmation : public QObject
{
    Q_OBJECT

private slots:
    void rules_data()
    {
        QTest::addColumn<bool>("connected");
        QTest::addColumn<QString>("action");      // none, rolling, yellow: at 0 ms, after the first report
        QTest::addColumn<QList<int>>("reports");  // at ms, the reds the unit shows, in pairs; -1 reds: its lamp test
        QTest::addColumn<int>("endMs");
        QTest::addColumn<GantryConfirmation::State>("state");
        QTest::addColumn<QString>("text");
        QTest::addColumn<qint64>("confirmedAfter"); // -1: no change confirmed
        QTest::addColumn<bool>("lampsResent");

        using S = GantryConfirmation::State;
        QTest::newRow("no unit") << false << "rolling" << QList<int>{} << 2000 << S::NoUnit << "" << qint64(-1)
                                 << false;
        QTest::newRow("a unit that does not report") << true << "rolling" << QList<int>{} << 5000 << S::Unconfirmed
                                                     << "без подтверждения" << qint64(-1) << false;
        QTest::newRow("agrees") << true << "none" << QList<int>{0, 0} << 100 << S::Confirmed << "Табло подтверждает"
                                << qint64(-1) << false;
        QTest::newRow("change confirmed in time") << true << "rolling" << QList<int>{0, 0, 120, 4} << 200
                                                  << S::Confirmed << "Табло подтверждает" << qint64(120) << false;
        QTest::newRow("an old report within the grace") << true << "rolling" << QList<int>{0, 0, 10, 0} << 299
                                                        << S::Confirmed << "Табло подтверждает" << qint64(-1)
                                                        << true;
        QTest::newRow("change not confirmed in 300 ms") << true << "rolling" << QList<int>{0, 0} << 300 << S::Differs
                                                        << "табло: 0 красных, здесь 4" << qint64(-1) << true;
        QTest::newRow("confirmed late") << true << "rolling" << QList<int>{0, 0, 450, 4} << 460 << S::Confirmed
                                        << "Табло подтверждает" << qint64(450) << true;
        QTest::newRow("a report ahead of the strip") << true << "none" << QList<int>{0, 0, 500, 1} << 799
                                                     << S::Confirmed << "Табло подтверждает" << qint64(-1) << true;
        QTest::newRow("reports that disagree for 300 ms") << true << "none" << QList<int>{0, 0, 500, 2, 700, 2}
                                                          << 800 << S::Differs << "табло: 2 красных, здесь 0"
                                                          << qint64(-1) << true;
        QTest::newRow("one red") << true << "rolling" << QList<int>{0, 0, 600, 1} << 600 << S::Differs
                                 << "табло: 1 красный, здесь 4" << qint64(-1) << true;
        QTest::newRow("yellow missing") << true << "yellow" << QList<int>{0, 0, 400, 0} << 400 << S::Differs
                                        << "табло: жёлтый не горит, здесь мигает" << qint64(-1) << true;
        QTest::newRow("the unit's own lamp test, dark here") << true << "none" << QList<int>{0, -1} << 100
                                                             << S::Confirmed << "Табло подтверждает" << qint64(-1)
                                                             << false;
        QTest::newRow("the unit's own lamp test, reds here") << true << "rolling" << QList<int>{0, 0, 100, -1}
                                                             << 400 << S::Differs
                                                             << "табло: проверка ламп, здесь 4 красных"
                                                             << qint64(-1) << true;
        QTest::newRow("just inside the silence") << true << "none" << QList<int>{0, 0} << 1499 << S::Confirmed
                                                 << "Табло подтверждает" << qint64(-1) << false;
        QTest::newRow("silent") << true << "none" << QList<int>{0, 0} << 1500 << S::Silent << "табло молчит 1 с"
                                << qint64(-1) << true;
        QTest::newRow("silent for longer") << true << "none" << QList<int>{0, 0} << 4200 << S::Silent
                                           << "табло молчит 4 с" << qint64(-1) << true;
        QTest::newRow("heard again") << true << "none" << QList<int>{0, 0, 3000, 0} << 3000 << S::Confirmed
                                     << "Табло подтверждает" << qint64(-1) << true;
    }

    void rules()
    {
        QFETCH(bool, connected);
        QFETCH(QString, action);
        QFETCH(QList<int>, reports);
        QFETCH(int, endMs);
        QFETCH(GantryConfirmation::State, state);
        QFETCH(QString, text);
        QFETCH(qint64, confirmedAfter);
        QFETCH(bool, lampsResent);

        ManualClock clock(1000);
        LumetraController lights(clock);
        StripModel strip(&lights, clock);
        FakeLink link;
        link.setConnected(connected);
        strip.setLink(&link);
        GantryConfirmation gantry(&strip, clock);
        QSignalSpy confirmed(&gantry, &GantryConfirmation::confirmed);

        qint64 at = 0;
        for (int i = 0; i + 1 < reports.size(); i += 2) {
            clock.advance(reports[i] - at);
            at = reports[i];
            const int reds = reports[i + 1];
            link.report(reds < 0 ? unitShowing(4, true, true) : unitShowing(reds, false));
            if (i == 0)
                act(lights, action);
        }
        if (reports.isEmpty())
            act(lights, action);
        clock.advance(endMs - at);

        QCOMPARE(gantry.state(), state);
        QCOMPARE(gantry.text(), text);
        QCOMPARE(gantry.warning(), state == GantryConfirmation::State::Differs
                                       || state == GantryConfirmation::State::Silent);
        QCOMPARE(confirmed.isEmpty() ? qint64(-1) : confirmed.first().first().toLongLong(), confirmedAfter);
        bool resent = false;
        for (const QString &call : link.live) {
            // Absolute calls only: a button's action could start a sequence again.
            QVERIFY2(!call.contains(QLatin1String("doClick")), qPrintable(call));
            resent = resent || call.startsWith(QLatin1String("FUNC:showLamps()"));
        }
        QCOMPARE(resent, lampsResent);
    }

    // A recorded action gets the time to the first report that agrees after it; without a
    // reporting unit, or with one that never agrees, none.
    void actionsConfirmed_data()
    {
        QTest::addColumn<bool>("reporting");
        QTest::addColumn<int>("agreesAtMs"); // -1: the unit keeps reporting dark lamps
        QTest::addColumn<qint64>("afterMs");
        QTest::newRow("confirmed") << true << 40 << qint64(40);
        QTest::newRow("confirmed late") << true << 900 << qint64(900);
        QTest::newRow("never") << true << -1 << qint64(-1);
        QTest::newRow("a unit that does not report") << false << 40 << qint64(-1);
    }

    void actionsConfirmed()
    {
        QFETCH(bool, reporting);
        QFETCH(int, agreesAtMs);
        QFETCH(qint64, afterMs);
        ManualClock clock(1000);
        LumetraController lights(clock);
        StripModel strip(&lights, clock);
        FakeLink link;
        link.setConnected(true);
        strip.setLink(&link);
        GantryConfirmation gantry(&strip, clock);
        QSignalSpy confirmed(&gantry, &GantryConfirmation::actionConfirmed);
        if (reporting)
            link.report(unitShowing(0));
        lights.doRollingStart(ActionOrigin::Key);
        gantry.awaitConfirmation(7);
        for (int at = 10; at <= 1500; at += 10) {
            clock.advance(10);
            if (at % 100 == 0 && reporting)
                link.report(unitShowing(0));
            if (at == agreesAtMs)
                link.report(unitShowing(4));
        }
        QCOMPARE(confirmed.size(), afterMs < 0 ? 0 : 1);
        if (afterMs >= 0) {
            QCOMPARE(confirmed.first().at(0).toLongLong(), qint64(7));
            QCOMPARE(confirmed.first().at(1).toLongLong(), afterMs);
        }
    }

    // An operator that has decided nothing about the lamps (just started, or its unit was lost)
    // takes the lamps its unit reports lit, and never tells the unit to put them out: not by
    // the catch-up, not by its own lamp test, not by a re-send.
    void adoption_data()
    {
        QTest::addColumn<bool>("lampTestHere"); // this program's own start-up lamp test runs
        QTest::addColumn<bool>("decided");      // the operator reset the lamps before the report
        QTest::addColumn<int>("reds");          // the unit's; -1: its own lamp test
        QTest::addColumn<bool>("yellow");
        QTest::addColumn<int>("redsHere");
        QTest::addColumn<bool>("yellowHere");
        QTest::addColumn<bool>("darkSent");     // a showLamps of dark lamps went out

        QTest::newRow("held reds") << false << false << 4 << false << 4 << false << false;
        QTest::newRow("held reds, during the lamp test here") << true << false << 4 << false << 4 << false << false;
        QTest::newRow("the yellow") << false << false << 0 << true << 0 << true << false;
        QTest::newRow("the yellow, during the lamp test here") << true << false << 0 << true << 0 << true << false;
        QTest::newRow("dark") << false << false << 0 << false << 0 << false << false;
        QTest::newRow("the unit's own lamp test") << false << false << -1 << false << 0 << false << false;
        QTest::newRow("a reset here first") << false << true << 4 << false << 0 << false << true;
    }

    void adoption()
    {
        QFETCH(bool, lampTestHere);
        QFETCH(bool, decided);
        QFETCH(int, reds);
        QFETCH(bool, yellow);
        QFETCH(int, redsHere);
        QFETCH(bool, yellowHere);
        QFETCH(bool, darkSent);

        ManualClock clock(1000);
        LumetraController lights(clock);
        StripModel strip(&lights, clock);
        FakeLink link;
        link.setConnected(true);
        strip.setLink(&link);
        GantryConfirmation gantry(&strip, clock);
        if (lampTestHere) {
            lights.startLampTest();
            clock.advance(LumetraController::lampTestRedsMs);
        }
        strip.peerJoined();
        QCoreApplication::processEvents();
        if (decided)
            lights.resetReds(ActionOrigin::Key);
        GantryReport report = reds < 0 ? unitShowing(4, true, true) : unitShowing(reds, yellow);
        report.heldMs = reds == 4 ? 1500 : 0;
        link.report(report);
        for (int i = 0; i < 60; ++i) {
            clock.advance(100);
            report.heldMs += report.heldMs > 0 ? 100 : 0;
            if (reds < 0 && i == 50)
                report = unitShowing(0); // the unit's lamp test ends dark
            link.report(report);
        }

        const QJsonObject lamps = strip.decidedLamps();
        int lit = 0;
        for (int i = 0; i < 4; ++i)
            lit += lamps.value(QStringLiteral("red%1Light").arg(i)).toBool() ? 1 : 0;
        QCOMPARE(lit, redsHere);
        QCOMPARE(lamps.value(QStringLiteral("yellowActive")).toBool(), yellowHere);
        if (redsHere == 4)
            QCOMPARE(lights.heldMs(), qint64(1500 + 6000));
        const QString dark = QStringLiteral("FUNC:showLamps()\tfalse\tfalse\tfalse\tfalse\tfalse");
        QCOMPARE(link.live.contains(dark), darkSent);
        // The fake unit goes on showing its reds, whatever it is told.
        QCOMPARE(gantry.state(), decided ? GantryConfirmation::State::Differs : GantryConfirmation::State::Confirmed);
    }

    // A report that disagrees in several things names each.
    void differences_data()
    {
        QTest::addColumn<GantryReport>("gantry");
        QTest::addColumn<GantryReport>("here");
        QTest::addColumn<QString>("text");

        GantryReport text = unitShowing(0);
        text.kind = GantryReport::Static;
        text.content = GantryReport::contentOf(GantryReport::Static, QStringLiteral("12:34"));
        GantryReport otherText = text;
        otherText.content = GantryReport::contentOf(GantryReport::Static, QStringLiteral("12:35"));
        GantryReport moving = unitShowing(0);
        moving.kind = GantryReport::Moving;
        moving.content = GantryReport::contentOf(GantryReport::Moving, QStringLiteral("Добро пожаловать"));
        GantryReport dim = unitShowing(0);
        dim.brightness = 3;
        GantryReport redsAndDim = unitShowing(2);
        redsAndDim.brightness = 3;

        QTest::newRow("same") << unitShowing(3) << unitShowing(3) << "";
        QTest::newRow("text") << text << otherText << "табло: «12:34», здесь «12:35»";
        QTest::newRow("moving text, none here") << moving << unitShowing(0) << "табло: бегущая строка, здесь без текста";
        QTest::newRow("brightness") << dim << unitShowing(0) << "табло: яркость 3, здесь 16";
        QTest::newRow("reds and brightness") << redsAndDim << unitShowing(4)
                                             << "табло: 2 красных, здесь 4; табло: яркость 3, здесь 16";
    }

    void differences()
    {
        QFETCH(GantryReport, gantry);
        QFETCH(GantryReport, here);
        QFETCH(QString, text);
        QCOMPARE(GantryConfirmation::difference(gantry, here), text);
    }

    // The report travels as a row of the vocabulary and comes back as it went, texts included.
    void reportRow_data()
    {
        QTest::addColumn<QString>("text");
        QTest::newRow("none") << QString();
        QTest::newRow("plain") << QStringLiteral("12:34");
        QTest::newRow("quotes and tabs") << QStringLiteral("a\"\tb\",\"c");
        QTest::newRow("long") << QString(1000, QChar(0x416));
    }

    void reportRow()
    {
        QFETCH(QString, text);
        GantryReport report = unitShowing(3, true);
        report.heldMs = 1234;
        report.kind = text.isEmpty() ? GantryReport::None : GantryReport::Static;
        report.content = GantryReport::contentOf(report.kind, text);
        report.senderTook = false;
        const QString datagram = report.commandText();
        QVERIFY(datagram.startsWith(QLatin1String("FUNC:report()\t")));
        const auto callText = RemoteVocabulary::callText(datagram.mid(5));
        QVERIFY(callText);
        const auto call = RemoteVocabulary::parseCall(*callText);
        QVERIFY(call);
        const auto back = GantryReport::fromCall(*call);
        QVERIFY(back);
        QVERIFY(*back == report);
        QVERIFY(report.content.size() <= GantryReport::plainContentLength + 1);
    }

    // A simple unit at both ends: the operator expects the lamps where its strip runs a moving
    // text, and the unit shows them whatever it is sent, so the two agree.
    void simpleUnit_data()
    {
        QTest::addColumn<QString>("peer");      // the type the unit announces
        QTest::addColumn<bool>("simpleUnit");   // the unit keeps its own rule
        QTest::addColumn<bool>("sentMoving");   // the unit gets showMarqueeText, not what this operator sends
        QTest::addColumn<GantryConfirmation::State>("state");
        QTest::addColumn<QString>("text");

        using S = GantryConfirmation::State;
        QTest::newRow("full unit") << "" << false << false << S::Confirmed << "Табло подтверждает";
        QTest::newRow("simple unit, told the lamps") << "SIMPLE" << true << false << S::Confirmed
                                                     << "Табло подтверждает";
        QTest::newRow("simple unit, sent the moving text anyway") << "SIMPLE" << true << true << S::Confirmed
                                                                  << "Табло подтверждает";
        QTest::newRow("a simple unit that runs it") << "SIMPLE" << false << true << S::Differs
                                                    << "табло: бегущая строка, здесь без текста";
    }

    void simpleUnit()
    {
        QFETCH(QString, peer);
        QFETCH(bool, simpleUnit);
        QFETCH(bool, sentMoving);
        QFETCH(GantryConfirmation::State, state);
        QFETCH(QString, text);

        ManualClock clock(1000);
        LumetraController lights(clock);
        StripModel strip(&lights, clock);
        FakeLink link;
        link.setConnected(true, peer);
        strip.setLink(&link);
        GantryConfirmation gantry(&strip, clock);

        ReportingUnit gantryUnit(clock, link);
        StripModel &unit = gantryUnit.strip;
        unit.setSimpleUnit(simpleUnit);
        clock.advance(0);
        QCOMPARE(gantry.state(), GantryConfirmation::State::Confirmed);

        const QString moving = QStringLiteral("Добро пожаловать");
        strip.showMoving(moving, true);
        const QStringList told = sentMoving ? QStringList{RemoteVocabulary::commandText(
                                                  QStringLiteral("showMarqueeText"), {moving})}
                                            : strip.textCalls();
        for (const QString &call : told)
            runOnUnit(unit, call);
        clock.advance(GantryConfirmation::confirmMs + GantryReporter::minIntervalMs);

        QCOMPARE(gantry.state(), state);
        QCOMPARE(gantry.text(), text);
        for (const QString &call : link.live)
            QVERIFY2(!call.contains(QLatin1String("showMarqueeText")) || peer.isEmpty(), qPrintable(call));
    }

    // A simple unit gets a static text as the strip's picture and reports it by its bitmap: the
    // operator confirms the picture it sent, sends it again when it was lost, and warns when the
    // unit shows another.
    void simpleUnitPicture_data()
    {
        QTest::addColumn<int>("lost");        // frames lost before one arrives
        QTest::addColumn<bool>("otherShown"); // the unit shows another picture than it was sent
        QTest::addColumn<GantryConfirmation::State>("state");
        using S = GantryConfirmation::State;
        QTest::newRow("picture shown") << 0 << false << S::Confirmed;
        QTest::newRow("first frame lost") << 1 << false << S::Confirmed;
        QTest::newRow("three frames lost") << 3 << false << S::Confirmed;
        QTest::newRow("another picture shown") << 0 << true << S::Differs;
    }

    void simpleUnitPicture()
    {
        QFETCH(int, lost);
        QFETCH(bool, otherShown);
        QFETCH(GantryConfirmation::State, state);

        ManualClock clock(1000);
        LumetraController lights(clock);
        StripModel strip(&lights, clock);
        FakeLink link;
        link.setConnected(true, QStringLiteral("SIMPLE"));
        strip.setLink(&link);
        GantryConfirmation gantry(&strip, clock);
        // The screen's grab of the strip: a picture of its own for each text.
        connect(&strip, &StripModel::pictureWanted, &strip, [&strip](bool owed) {
            QImage image(160, 40, QImage::Format_RGB32);
            image.fill(Qt::black);
            for (int x = 0; x < int(qHash(strip.text()) % 160); ++x)
                image.setPixel(x, 20, qRgb(255, 255, 255));
            strip.sendPicture(image, owed);
        });

        ReportingUnit gantryUnit(clock, link);
        StripModel &unit = gantryUnit.strip;
        unit.setSimpleUnit(true);
        int sent = 0;
        link.onImage = [&](const QImage &image) {
            if (sent++ < lost)
                return;
            QByteArray bitmap = PanelImageEncoder(image).encode(160);
            if (otherShown)
                bitmap[0] = char(~bitmap.at(0));
            unit.showPicture(bitmap);
        };
        clock.advance(0);
        QCOMPARE(gantry.state(), GantryConfirmation::State::Confirmed);

        strip.showStatic(QStringLiteral("Добро пожаловать"), false, 30, false, true);
        QCOMPARE(strip.kind(), StripModel::Kind::Picture);
        for (int ms = 0; ms < 1000; ms += 10)
            clock.advance(10);

        QCOMPARE(gantry.state(), state);
        QCOMPARE(sent > lost, true);
        QCOMPARE(unit.kind(), StripModel::Kind::Picture);
        for (const QString &call : link.live)
            QVERIFY2(!call.contains(QLatin1String("showSimpleText")), qPrintable(call));
    }

    // A gantry's report is the row it always was; a panel's says so in one more argument, and
    // anything else there makes no report.
    void reportRole_data()
    {
        QTest::addColumn<QString>("role");      // the thirteenth argument written; empty: none
        QTest::addColumn<bool>("parsed");
        QTest::addColumn<bool>("panel");
        QTest::newRow("none: a gantry") << "" << true << false;
        QTest::newRow("panel") << "true" << true << true;
        QTest::newRow("not a panel") << "false" << true << false;
        QTest::newRow("a number") << "2" << false << false;
    }

    void reportRole()
    {
        QFETCH(QString, role);
        const QString gantry = GantryReport().commandText();
        QCOMPARE(gantry, QStringLiteral("FUNC:report()\tfalse\tfalse\tfalse\tfalse\tfalse\tfalse\t0\t0\t0\tfalse\tfalse\t\"\""));
        const QString datagram = role.isEmpty() ? gantry : gantry + QLatin1Char('\t') + role;
        GantryReport panel;
        panel.panel = true;
        if (role == QLatin1String("true"))
            QCOMPARE(panel.commandText(), datagram);
        const auto call = RemoteVocabulary::parseCall(*RemoteVocabulary::callText(datagram.mid(5)));
        const auto back = call ? GantryReport::fromCall(*call) : std::nullopt;
        QTEST(back.has_value(), "parsed");
        if (back) {
            QTEST(back->panel, "panel");
            QCOMPARE(back->content, QString());
        }
    }

    // A panel through a start: the operator expects its text, not the lamps that hold the
    // strip here, and sends it no lamps.
    void panel_data()
    {
        QTest::addColumn<QString>("role");        // the role the unit announced
        QTest::addColumn<bool>("textRun");        // the unit ran the text it was sent
        QTest::addColumn<GantryConfirmation::State>("state");
        QTest::addColumn<QString>("text");

        using S = GantryConfirmation::State;
        QTest::newRow("a panel keeps the text") << "panel" << true << S::Confirmed << "Табло подтверждает";
        QTest::newRow("a panel that lost the text")
            << "panel" << false << S::Differs << "табло: без текста, здесь «FINISH»";
        QTest::newRow("a gantry announced, the unit shows no lamps")
            << "gantry" << true << S::Differs << "табло: 0 красных, здесь 4";
    }

    void panel()
    {
        QFETCH(QString, role);
        QFETCH(bool, textRun);

        ManualClock clock(1000);
        LumetraController lights(clock);
        StripModel strip(&lights, clock);
        FakeLink link;
        link.setConnected(true, QString(), role);
        strip.setLink(&link);
        GantryConfirmation gantry(&strip, clock);

        ReportingUnit gantryUnit(clock, link);
        StripModel &unit = gantryUnit.strip;
        gantryUnit.reporter.setPanelRole(true);
        clock.advance(0);
        QCOMPARE(gantry.state(), GantryConfirmation::State::Confirmed);
        QVERIFY(gantry.lastReport()->panel);

        strip.showStatic(QStringLiteral("FINISH"), false, 30, false, true);
        QSignalSpy actions(&gantry, &GantryConfirmation::actionConfirmed);
        lights.doRollingStart(ActionOrigin::Key);
        gantry.awaitConfirmation(1);
        QVERIFY(strip.lampsOwnStrip());
        if (textRun) {
            for (const QString &call : qAsConst(link.live))
                runOnUnit(unit, call);
        }
        clock.advance(GantryConfirmation::confirmMs + GantryReporter::minIntervalMs);

        QTEST(gantry.state(), "state");
        QTEST(gantry.text(), "text");
        if (role == QLatin1String("panel")) {
            for (const QString &call : qAsConst(link.live))
                QVERIFY2(!RemoteVocabulary::isLampCommand(call), qPrintable(call));
        }
        // The start is no action of a panel's, nor confirmed by a unit without lamps.
        QCOMPARE(actions.count(), 0);
    }

    // A unit that seems silent because its reports were lost is sent a fresh change at the full
    // pace until the change is due; only then at the silent pace, which spares a dead unit.
    void silentUnitGetsAFreshChangeAtFullPace()
    {
        ManualClock clock(1000);
        LumetraController lights(clock);
        StripModel strip(&lights, clock);
        FakeLink link;
        link.setConnected(true);
        strip.setLink(&link);
        GantryConfirmation gantry(&strip, clock);
        link.report(unitShowing(0));
        clock.advance(1400);
        act(lights, QStringLiteral("yellow"));
        const auto resendsWithin = [&](int ms) {
            const int before = int(link.live.filter(QStringLiteral("showLamps")).size());
            for (int t = 0; t < ms; t += 10)
                clock.advance(10);
            return int(link.live.filter(QStringLiteral("showLamps")).size()) - before;
        };
        // Silent from 1500 ms: from then on, one resend each 50 ms while the change is due.
        const int due = resendsWithin(GantryConfirmation::changeDueMs);
        QCOMPARE(gantry.state(), GantryConfirmation::State::Silent);
        QVERIFY2(due >= 16, qPrintable(QString::number(due)));
        const int later = resendsWithin(2000);
        QVERIFY2(later >= 3 && later <= 4, qPrintable(QString::number(later)));
    }

private:
    static void act(LumetraController &lights, const QString &action)
    {
        if (action == QLatin1String("rolling"))
            lights.doRollingStart(ActionOrigin::Key);
        else if (action == QLatin1String("yellow"))
            lights.toggleYellow(ActionOrigin::Key);
    }
};


QTEST_GUILESS_MAIN(TestGantryConfirmation)
#include "tst_gantryconfirmation.moc"
