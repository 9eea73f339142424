/*
 * Tests for StripModel: each test drives LumetraController lamp actions and StripModel show calls,
 * then checks the model's kind and text, the calls sent at once through a fake AppLink, and the
 * catch-up queued for a unit that has just joined. FakeLink keeps live and owed sends apart, so a
 * test can tell an immediate send from a catch-up. A peer is described through lumetraState()
 * before the model gets the link, and a join only starts a catch-up that arrives once the event
 * loop runs, which is why those checks use QTRY_COMPARE or sendPostedEvents. Timed behaviour runs
 * on a ManualClock, and play() replays scripted steps against it.
 */
#include <QImage>
#include <QJsonObject>
#include <QSignalSpy>
#include <QTest>

#include "AppLink.h"
#include "LumetraController.h"
#include "ManualClock.h"
#include "StripModel.h"

namespace {

// The operator's link as the strip sees it: records what goes out, live or owed to a unit that
// has just joined.
class FakeLink : public AppLink
{
public:
    // Each command is kept in order, so a test can compare the exact calls and their count; images
    // are only counted, never inspected.
    void sendCommand(const QString &call) override { live << call; }
    void sendImage(const QImage &) override { ++livePictures; }
    void sendOwed(const QString &call) override { owed << call; }
    void sendImageOwed(const QImage &) override { ++owedPictures; }
    // Returns whatever setPeer last built, or an empty object if setPeer was never called.
    QJsonObject lumetraState() const override { return m_state; }

    // The tests call this before the StripModel exists, so the signal reaches no one; the model
    // can only learn the peer's type and role from lumetraState() once it is given the link.
    void setPeer(const QString &type, const QString &role = QString())
    {
        m_state = {{"connected", true}, {"ipAddress", "10.0.0.2"}, {"type", type}};
        // The role key is left out entirely when empty, so an ordinary unit carries no "role"
        // field at all.
        if (!role.isEmpty())
            m_state.insert("role", role);
        emit lumetraStateChanged(m_state);
    }
    // peerJoined is what asks the model for a catch-up; the owed calls then arrive later, not
    // inside this call.
    void join() { emit peerJoined(); }

    QStringList live;
    QStringList owed;
    int livePictures = 0;
    int owedPictures = 0;

private:
    QJsonObject m_state;
};

// Five tab-separated booleans: dark is all false, reds sets the first four, yellow sets only the
// fifth.
const QString darkLamps = QStringLiteral("FUNC:showLamps()\tfalse\tfalse\tfalse\tfalse\tfalse");
const QString redLamps = QStringLiteral("FUNC:showLamps()\ttrue\ttrue\ttrue\ttrue\tfalse");
const QString yellowLamps = QStringLiteral("FUNC:showLamps()\tfalse\tfalse\tfalse\tfalse\ttrue");
// The catch-up ends with this call when nothing is left for the unit to show.
const QString hideKeepingOrbits = QStringLiteral("FUNC:hideAllAnimations()\ttrue");

// The lamp setups actions() prepares; LampTest leaves the lamp test running instead of putting the
// lamps out.
enum class Lamps { Dark, Reds, Yellow, LampTest };

// Every lamp dark, the lamp test over.
void putOut(LumetraController &lights)
{
    // toggleYellow flips the yellow, so it is called only when the yellow is on; calling it
    // blindly would switch a dark yellow on.
    if (lights.getState().value(QStringLiteral("yellowActive")).toBool())
        lights.toggleYellow(ActionOrigin::Screen);
    lights.resetReds(ActionOrigin::Screen);
}

} // namespace

// Needed so Lamps can be a QTest data column and be fetched with QFETCH.
Q_DECLARE_METATYPE(Lamps)

// The one model of the strip: what each screen action makes of it, what goes out to the unit at
// once, and what a unit that has just become the peer is sent (the catch-up), byte for byte.
class TestStripModel : public QObject
{
    Q_OBJECT

private slots:
    // Each row names the peer type, the lamp setup and one action, then the expected kind, lamp
    // hold, live calls, live picture and catch-up. On a SIMPLE peer, text it cannot draw becomes a
    // picture sent as an image rather than a command, and a moving text is kept here but never
    // sent.
    void actions_data()
    {
        QTest::addColumn<QString>("peer");      // the unit's type
        QTest::addColumn<Lamps>("lamps");
        QTest::addColumn<QString>("show");      // none, static, moving
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("digitsOnly");
        QTest::addColumn<StripModel::Kind>("kind");
        QTest::addColumn<bool>("lampsHold");
        QTest::addColumn<QStringList>("live");  // sent at once
        QTest::addColumn<bool>("livePicture");
        QTest::addColumn<QStringList>("catchUp");
        QTest::addColumn<bool>("catchUpPicture");

        // From showStatic("12:00", false, 30, true): the text quoted, then keepOrbits false, 30,
        // and digitsOnly true.
        const QString clock = QStringLiteral("FUNC:showSimpleText()\t\"12:00\"\tfalse\t30\ttrue");
        const QString finish = QStringLiteral("FUNC:showSimpleText()\t\"FINISH\"\tfalse\t30\tfalse");
        const QString moving = QStringLiteral("FUNC:showMarqueeText()\t\"Привет\"");
        using K = StripModel::Kind;

        // With nothing shown, lampsHoldStrip is true even with every lamp dark.
        QTest::newRow("nothing shown") << "" << Lamps::Dark << "none" << "" << true << K::None << true
                                       << QStringList{} << false << QStringList{darkLamps, hideKeepingOrbits}
                                       << false;
        QTest::newRow("four reds held") << "" << Lamps::Reds << "none" << "" << true << K::None << true
                                        << QStringList{} << false << QStringList{redLamps, hideKeepingOrbits}
                                        << false;
        QTest::newRow("yellow blinking") << "" << Lamps::Yellow << "none" << "" << true << K::None << true
                                         << QStringList{} << false
                                         << QStringList{yellowLamps, hideKeepingOrbits} << false;
        // The lamp test makes yellow() true here, yet the catch-up tells the unit every lamp is
        // dark.
        QTest::newRow("lamp test: dark for the unit") << "" << Lamps::LampTest << "none" << "" << true << K::None
                                                      << true << QStringList{} << false
                                                      << QStringList{darkLamps, hideKeepingOrbits} << false;
        QTest::newRow("a time") << "" << Lamps::Dark << "static" << "12:00" << true << K::Static << false
                                << QStringList{clock} << false << QStringList{darkLamps, clock} << false;
        QTest::newRow("a time over the reds") << "" << Lamps::Reds << "static" << "12:00" << true << K::Static
                                              << false << QStringList{clock} << false
                                              << QStringList{redLamps, clock} << false;
        QTest::newRow("a text") << "" << Lamps::Dark << "static" << "FINISH" << false << K::Static << false
                                << QStringList{finish} << false << QStringList{darkLamps, finish} << false;
        QTest::newRow("a moving text") << "" << Lamps::Dark << "moving" << "Привет" << false << K::Moving << false
                                       << QStringList{moving} << false << QStringList{darkLamps, moving} << false;
        QTest::newRow("simple unit: a time it draws") << "SIMPLE" << Lamps::Dark << "static" << "12:00" << true
                                                      << K::Static << false << QStringList{clock} << false
                                                      << QStringList{darkLamps, clock} << false;
        // FINISH is not marked digitsOnly, so the simple unit gets one live picture and no text
        // command; its catch-up is the lamps plus the picture sent as owed.
        QTest::newRow("simple unit: a text as a picture") << "SIMPLE" << Lamps::Dark << "static" << "FINISH"
                                                          << false << K::Picture << false << QStringList{}
                                                          << true << QStringList{darkLamps} << true;
        // Letters marked digitsOnly still become a picture, so the flag alone does not make a text
        // drawable on a simple unit.
        QTest::newRow("simple unit: letters marked digits") << "SIMPLE" << Lamps::Reds << "static" << "LAP"
                                                            << true << K::Picture << false << QStringList{}
                                                            << true << QStringList{redLamps} << true;
        // The kind stays Moving on this side, but nothing goes out live and the catch-up hides the
        // animations.
        QTest::newRow("simple unit: no moving text") << "SIMPLE" << Lamps::Dark << "moving" << "Привет" << false
                                                     << K::Moving << false << QStringList{} << false
                                                     << QStringList{darkLamps, hideKeepingOrbits} << false;
        QTest::newRow("simple unit: no moving text over the reds")
            << "SIMPLE" << Lamps::Reds << "moving" << "Привет" << false << K::Moving << false << QStringList{}
            << false << QStringList{redLamps, hideKeepingOrbits} << false;
    }

    void actions()
    {
        QFETCH(QString, peer);
        QFETCH(Lamps, lamps);
        QFETCH(QString, show);
        QFETCH(QString, text);
        QFETCH(bool, digitsOnly);

        // Built without a clock, unlike the timed tests below.
        LumetraController lights;
        // Every row first runs the lamp test, so all rows start from the same lamp state; only the
        // LampTest row leaves it running.
        lights.startLampTest(); // the yellow blinks while it runs
        if (lamps != Lamps::LampTest)
            putOut(lights);
        if (lamps == Lamps::Reds)
            lights.doRollingStart(ActionOrigin::Screen);
        else if (lamps == Lamps::Yellow)
            lights.toggleYellow(ActionOrigin::Screen);
        FakeLink link;
        // An empty type here stands for an ordinary unit, and simplePeer() must then be false.
        link.setPeer(peer);
        ManualClock clock;
        StripModel strip(&lights, clock);
        strip.setLink(&link);
        QSignalSpy shown(&strip, &StripModel::shown);
        QSignalSpy pictures(&strip, &StripModel::pictureWanted);
        // The screen grabs the picture and hands it back.
        connect(&strip, &StripModel::pictureWanted, &strip,
                [&strip](bool owed) { strip.sendPicture(QImage(160, 40, QImage::Format_RGB32), owed); });

        if (show == QLatin1String("static"))
            strip.showStatic(text, false, 30, digitsOnly);
        else if (show == QLatin1String("moving"))
            strip.showMoving(text);
        else
            strip.clear();
        // Each action emits shown exactly once.
        QCOMPARE(shown.count(), 1);
        QTEST(strip.kind(), "kind");
        QTEST(strip.lampsHoldStrip(), "lampsHold");
        QCOMPARE(strip.text(), show == QLatin1String("none") ? QString() : text);
        // The model's lamp view must equal the controller's state map as a whole.
        QCOMPARE(strip.lamps(), lights.getState());
        QCOMPARE(strip.yellow(), lamps == Lamps::Yellow || lamps == Lamps::LampTest);
        QCOMPARE(strip.simplePeer(), peer == QLatin1String("SIMPLE"));
        QTEST(link.live, "live");
        QFETCH(bool, livePicture);
        QCOMPARE(link.livePictures, livePicture ? 1 : 0);

        // The catch-up: once the call that asked has run, never at once.
        pictures.clear();
        link.join();
        // A join sends nothing by itself; the catch-up arrives only after the event loop has run.
        QVERIFY(link.owed.isEmpty());
        QFETCH(QStringList, catchUp);
        QTRY_COMPARE(link.owed, catchUp);
        QFETCH(bool, catchUpPicture);
        QCOMPARE(link.owedPictures, catchUpPicture ? 1 : 0);
        // catchUpCalls() must report exactly the calls that were sent as owed.
        QCOMPARE(strip.catchUpCalls(), catchUp);
        // The catch-up picture went the owed way, so the live count is unchanged.
        QCOMPARE(link.livePictures, livePicture ? 1 : 0);
    }

    // A unit that keeps joining is caught up at most once a second.
    void catchUpAtMostOnceASecond()
    {
        LumetraController lights;
        putOut(lights);
        FakeLink link;
        ManualClock clock(5000);
        StripModel strip(&lights, clock);
        strip.setLink(&link);
        // Three joins at the same instant give one catch-up of two calls.
        for (int i = 0; i < 3; ++i)
            link.join();
        QTRY_COMPARE(link.owed, (QStringList{darkLamps, hideKeepingOrbits}));
        // One millisecond short of catchUpIntervalMs the join is refused; sendPostedEvents makes
        // sure nothing was merely still pending.
        clock.advance(StripModel::catchUpIntervalMs - 1);
        link.join();
        QCoreApplication::sendPostedEvents();
        QCOMPARE(link.owed.size(), 2);
        // At exactly catchUpIntervalMs a join is accepted again, so a second two-call catch-up
        // brings the total to four.
        clock.advance(1);
        link.join();
        QTRY_COMPARE(link.owed.size(), 4);
    }

    // Without a link nothing goes anywhere, and a link taken away is no longer used.
    void withoutALink()
    {
        LumetraController lights;
        FakeLink link;
        StripModel strip(&lights);
        // Shown before any link: it is never replayed when a link is set, and nothing goes out
        // once the link is cleared, not even a catch-up.
        strip.showMoving(QStringLiteral("x"));
        strip.setLink(&link);
        strip.setLink(nullptr);
        strip.showStatic(QStringLiteral("x"), false, 40, false);
        link.join();
        QCoreApplication::sendPostedEvents();
        QVERIFY(link.live.isEmpty());
        QVERIFY(link.owed.isEmpty());
    }

    // The race record keeps the operator's own texts, not the timing values that stream by.
    void operatorTexts_data()
    {
        // Only an operator's text with keepOrbits and digitsOnly both false emits operatorText;
        // timing values, counts and texts not from the operator do not.
        QTest::addColumn<bool>("moving");
        QTest::addColumn<bool>("keepOrbits");
        QTest::addColumn<bool>("digitsOnly");
        QTest::addColumn<bool>("byOperator");
        QTest::addColumn<bool>("recorded");
        QTest::newRow("operator's text") << false << false << false << true << true;
        QTest::newRow("operator's moving text") << true << false << false << true << true;
        QTest::newRow("timing value") << false << true << false << true << false;
        QTest::newRow("count") << false << false << true << true << false;
        QTest::newRow("not the operator's") << false << false << false << false << false;
        QTest::newRow("moving, not the operator's") << true << false << false << false << false;
    }

    void operatorTexts()
    {
        QFETCH(bool, moving);
        QFETCH(bool, keepOrbits);
        QFETCH(bool, digitsOnly);
        QFETCH(bool, byOperator);
        LumetraController lights;
        StripModel strip(&lights);
        // Registered so the QSignalSpy can store the ActionOrigin argument and give it back
        // through value<ActionOrigin>().
        qRegisterMetaType<ActionOrigin>();
        QSignalSpy texts(&strip, &StripModel::operatorText);
        if (moving)
            strip.showMoving(QStringLiteral("Финиш"), byOperator, ActionOrigin::Key);
        else
            strip.showStatic(QStringLiteral("Финиш"), keepOrbits, 30, digitsOnly, byOperator, ActionOrigin::Key);
        QFETCH(bool, recorded);
        QCOMPARE(texts.count(), recorded ? 1 : 0);
        if (recorded) {
            QCOMPARE(texts.first().first().toString(), QStringLiteral("Финиш"));
            // With the origin of the action that showed it.
            QCOMPARE(texts.first().at(1).value<ActionOrigin>().kind, ActionOrigin::Key);
        }
    }

    // The brightness goes to the unit as the link has always sent it, and the model keeps it.
    void brightness()
    {
        LumetraController lights;
        FakeLink link;
        StripModel strip(&lights);
        strip.setLink(&link);
        // The model starts at 16 before any call.
        QCOMPARE(strip.brightness(), 16);
        strip.setBrightness(5);
        QCOMPARE(strip.brightness(), 5);
        // Brightness goes out as a plain BRIGHT:<n> command.
        QCOMPARE(link.live, QStringList{QStringLiteral("BRIGHT:5")});
    }

    // The lamps own the strip from a start until 5 s after its reset, and while the yellow is
    // on: nothing is shown or sent meanwhile; a text chosen before or meanwhile is shown and sent
    // when they let go, a timing value is not. Each step: "<ms> <action>", the ms counted from the
    // last step; the strip's text and what went out at the end.
    void lampsOwnTheStrip_data()
    {
        // Steps are "<ms> <action>", each delay counted from the previous step; shownAt gives the
        // strip's text after each step, separated by spaces.
        QTest::addColumn<QStringList>("steps");
        QTest::addColumn<QString>("shownAt"); // the text on the strip after each step, "-" for none
        QTest::addColumn<QStringList>("live");

        const QString finish = QStringLiteral("FUNC:showSimpleText()\t\"FINISH\"\tfalse\t30\tfalse");
        const QString time = QStringLiteral("FUNC:showSimpleText()\t\"00:04:00\"\ttrue\t40\ttrue");
        const QString moving = QStringLiteral("FUNC:showMarqueeText()\t\"Go\"");
        // Standing start at 0 and text at 4000 are held; reset at 6000; 4999 ms later still held;
        // one more ms makes 5000 after the reset, and FINISH is shown and sent once.
        QTest::newRow("a text chosen during held reds shows 5 s after the reset")
            << QStringList{"0 standing", "4000 text", "2000 reset", "4999 wait", "1 wait"}
            << "- - - - FINISH" << QStringList{finish};
        // Timing values are marked by setTimingShown and are dropped, not kept, when the lamps let
        // go.
        QTest::newRow("timing values during a start are neither shown nor kept")
            << QStringList{"0 rolling", "100 timing", "1000 timing", "500 reset", "5000 wait"}
            << "- - - - -" << QStringList{};
        // The text already on the unit is hidden when the start begins and sent again 5000 ms
        // after the reset.
        QTest::newRow("a text shown before the start comes back after it")
            << QStringList{"0 text", "10 standing", "3500 reset", "5000 wait"} << "FINISH - - FINISH"
            << QStringList{finish, hideKeepingOrbits, finish};
        // A text chosen under the yellow replaces the hidden moving text and shows as soon as the
        // yellow goes off.
        QTest::newRow("a moving text hides under the yellow and comes back when it goes off")
            << QStringList{"0 moving", "10 yellow", "3000 text", "3000 yellow"} << "Go - - FINISH"
            << QStringList{moving, hideKeepingOrbits, finish};
        // 5000 ms after the reset the yellow is still on, so the text waits until the yellow goes
        // off 1000 ms later.
        QTest::newRow("the yellow still on when the 5 s are up")
            << QStringList{"0 yellow", "0 standing", "100 reset", "5000 text", "1000 yellow"}
            << "- - - - FINISH" << QStringList{finish};
        // Reset at 100, new start at 4100, within the 5 s, so the strip stays held through the
        // text at 6100 and the wait to 9100.
        QTest::newRow("a new start within the 5 s keeps the strip")
            << QStringList{"0 rolling", "100 reset", "4000 standing", "2000 text", "3000 wait"}
            << "- - - - -" << QStringList{};
        // The standing start 100 ms into a held rolling start restarts nothing: a text exactly
        // 5000 ms after the reset shows.
        QTest::newRow("an ignored start changes nothing")
            << QStringList{"0 rolling", "100 standing", "100 reset", "5000 text"} << "- - - FINISH"
            << QStringList{finish};
        // A reset with no start before it begins no hold, so the text shows at once and a second
        // reset leaves it in place.
        QTest::newRow("a reset with no start holds nothing")
            << QStringList{"0 reset", "10 text", "10 reset"} << "- FINISH FINISH" << QStringList{finish};
        // Timing sent after the hold carries its own arguments: keepOrbits true, 40, digitsOnly
        // true.
        QTest::newRow("timing after the lamps let go shows") << QStringList{"0 rolling", "0 reset", "5000 timing"}
                                                             << "- - 00:04:00" << QStringList{time};
    }

    void lampsOwnTheStrip()
    {
        QFETCH(QStringList, steps);
        QFETCH(QString, shownAt);
        QFETCH(QStringList, live);
        ManualClock clock;
        LumetraController lights(clock);
        FakeLink link;
        // An empty type and no role make an ordinary unit, not a panel.
        link.setPeer(QString());
        StripModel strip(&lights, clock);
        strip.setLink(&link);
        QCOMPARE(play(clock, lights, strip, steps), shownAt);
        QCOMPARE(link.live, live);
    }

    // A panel through the same: it is told the text and the timing while the lamps hold the
    // strip here, never the lamps, and nothing twice when they let go.
    void panelKeepsTheStrip_data()
    {
        QTest::addColumn<QStringList>("steps");
        QTest::addColumn<QString>("shownAt"); // on the strip here
        QTest::addColumn<QStringList>("live");
        QTest::addColumn<QStringList>("catchUp"); // at the end

        const QString finish = QStringLiteral("FUNC:showSimpleText()\t\"FINISH\"\tfalse\t30\tfalse");
        const QString time = QStringLiteral("FUNC:showSimpleText()\t\"00:04:00\"\ttrue\t40\ttrue");
        const QString moving = QStringLiteral("FUNC:showMarqueeText()\t\"Go\"");
        // For a panel the text sent before the start is never hidden or sent again, though this
        // side blanks it.
        QTest::newRow("a text shown before the start stays")
            << QStringList{"0 text", "10 standing", "3500 reset", "5000 wait"} << "FINISH - - FINISH"
            << QStringList{finish} << QStringList{finish};
        // A panel is never sent the lamps; it keeps the text while the strip here shows nothing.
        QTest::newRow("during held reds: the text, not the lamps")
            << QStringList{"0 text", "10 rolling"} << "FINISH -" << QStringList{finish} << QStringList{finish};
        // Unlike an ordinary unit, the panel gets both timing values live, and the last one is
        // shown here once the lamps let go.
        QTest::newRow("timing values during a start reach it, and stay here after")
            << QStringList{"0 rolling", "100 timing", "1000 timing", "500 reset", "5000 wait"}
            << "- - - - 00:04:00" << QStringList{time, time} << QStringList{time};
        QTest::newRow("a text chosen under the yellow goes at once")
            << QStringList{"0 moving", "10 yellow", "3000 text", "3000 yellow"} << "Go - - FINISH"
            << QStringList{moving, finish} << QStringList{finish};
        // With nothing shown, the panel's catch-up is only the hide call, without any showLamps.
        QTest::newRow("nothing shown during a start")
            << QStringList{"0 standing", "1000 wait"} << "- -" << QStringList{} << QStringList{hideKeepingOrbits};
    }

    void panelKeepsTheStrip()
    {
        QFETCH(QStringList, steps);
        QFETCH(QString, shownAt);
        QFETCH(QStringList, live);
        ManualClock clock;
        LumetraController lights(clock);
        FakeLink link;
        // The "panel" role is what makes panelPeer() true.
        link.setPeer(QString(), QStringLiteral("panel"));
        StripModel strip(&lights, clock);
        strip.setLink(&link);
        QVERIFY(strip.panelPeer());
        QCOMPARE(play(clock, lights, strip, steps), shownAt);
        QCOMPARE(link.live, live);
        QTEST(strip.catchUpCalls(), "catchUp");
        // Whatever the steps did with the reds, the peer report says panel with zero reds.
        QVERIFY(!strip.lampsOwnPeerStrip());
        QCOMPARE(strip.peerReport().panel, true);
        QCOMPARE(strip.peerReport().redCount(), 0);
    }

private:
    // Plays "<ms> <action>" steps; the strip's text after each, "-" for none.
    static QString play(ManualClock &clock, LumetraController &lights, StripModel &strip, const QStringList &steps)
    {
        QStringList shown;
        for (const QString &step : steps) {
            // The delay is parsed with toLongLong, so a malformed number advances the clock by 0.
            clock.advance(step.section(QLatin1Char(' '), 0, 0).toLongLong());
            const QString what = step.section(QLatin1Char(' '), 1);
            if (what == QLatin1String("standing"))
                lights.doStandingStart(ActionOrigin::Key);
            else if (what == QLatin1String("rolling"))
                lights.doRollingStart(ActionOrigin::Key);
            else if (what == QLatin1String("reset"))
                lights.resetReds(ActionOrigin::Key);
            else if (what == QLatin1String("yellow"))
                lights.toggleYellow(ActionOrigin::Key);
            else if (what == QLatin1String("text"))
                strip.showStatic(QStringLiteral("FINISH"), false, 30, false);
            else if (what == QLatin1String("moving"))
                strip.showMoving(QStringLiteral("Go"));
            else if (what == QLatin1String("timing")) {
                strip.showStatic(QStringLiteral("00:04:00"), true, 40, true);
                strip.setTimingShown(true);
            }
            // An empty text is recorded as "-", so the joined result lines up with the shownAt
            // strings.
            shown << (strip.text().isEmpty() ? QStringLiteral("-") : strip.text());
            // The kind must be None exactly when the text is empty; on a mismatch the step is
            // returned in place of the result, so the caller's comparison fails and names it.
            if ((strip.kind() == StripModel::Kind::None) != strip.text().isEmpty())
                return QStringLiteral("kind and text differ after ") + step;
        }
        return shown.join(QLatin1Char(' '));
    }

private slots:

    // The lamps follow the controller.
    void lampsFollowTheController()
    {
        LumetraController lights;
        StripModel strip(&lights);
        QSignalSpy changed(&strip, &StripModel::lampsChanged);
        lights.doRollingStart(ActionOrigin::Screen);
        // At least one, since a rolling start may emit lampsChanged more than once.
        QVERIFY(changed.count() >= 1);
        QVERIFY(strip.lamps().value(QStringLiteral("red3Light")).toBool());
        // Right after the start the lamps hold the strip.
        QVERIFY(strip.lampsHoldStrip());
    }
};

QTEST_GUILESS_MAIN(TestStripModel)
#include "tst_stripmodel.moc"
