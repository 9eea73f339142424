/*
 * Exercises RemoteVocabulary, the table that decides which call texts may run and how they travel
 * between peers. parseCall turns one call text into a name and typed arguments or refuses it, and
 * isRemoteCall must agree with it on every row. commandText writes a call as a datagram, and
 * callText turns what follows the prefix back into a call text. The command test closes that round
 * trip by parsing the rebuilt text again. needsPicture decides, from the peer kind, the text and
 * its digits-only mark, whether a picture is needed.
 */
#include <QRegularExpression>
#include <QTest>

#include "LinkMessages.h"
#include "RemoteVocabulary.h"

// The one table of calls: what it accepts and how, and the texts the screen sends through it,
// byte for byte as the peers have always written them.
class TestRemoteVocabulary : public QObject
{
    Q_OBJECT

private slots:
    void parse_data()
    {
        QTest::addColumn<QString>("callText");
        QTest::addColumn<QString>("name"); // null: refused
        QTest::addColumn<QVariantList>("arguments");
        // 1000 characters is the longest text accepted; the rows with one more character are
        // refused.
        const QString longText(1000, QLatin1Char('x'));
        // A null string marks a refused call, so no real name can be mistaken for it.
        const QString none;
        QTest::newRow("switchToOrbits") << "switchToOrbits()" << "switchToOrbits" << QVariantList{};
        QTest::newRow("switchOffOrbits") << "switchOffOrbits()" << "switchOffOrbits" << QVariantList{};
        QTest::newRow("hideAllAnimations") << "hideAllAnimations()" << "hideAllAnimations" << QVariantList{};
        // true and false arrive as bool values in the arguments, not as strings.
        QTest::newRow("hideAllAnimations(false)") << "hideAllAnimations(false)" << "hideAllAnimations"
                                                  << QVariantList{false};
        // A press parses as doClick with the button's name first and its flag after it.
        QTest::newRow("button") << "controlButtons.yellowSignalButton.doClick(true)" << "doClick"
                                << QVariantList{"yellowSignalButton", true};
        // Inner quotes are not escaped: here the text is everything between the first and the last
        // quote, commas included.
        QTest::newRow("marquee") << "showMarqueeText(\"Team \"Fast\", 3 laps\")" << "showMarqueeText"
                                 << QVariantList{"Team \"Fast\", 3 laps"};
        QTest::newRow("marquee of 1000 characters") << "showMarqueeText(\"" + longText + "\")"
                                                    << "showMarqueeText" << QVariantList{longText};
        QTest::newRow("marquee of 1001 characters") << "showMarqueeText(\"" + longText + "x\")" << none
                                                    << QVariantList{};
        QTest::newRow("simple text alone") << "showSimpleText(\"12:00\")" << "showSimpleText"
                                           << QVariantList{"12:00"};
        // The text ends at the quote that the tail false,40,true follows, so the text itself is
        // x",true, though that looks like a tail.
        QTest::newRow("simple text, a tail of its own") << "showSimpleText(\"x\",true\",false,40,true)"
                                                        << "showSimpleText"
                                                        << QVariantList{"x\",true", false, 40.0, true};
        QTest::newRow("simple text of 1001 characters") << "showSimpleText(\"" + longText + "x\",true)" << none
                                                        << QVariantList{};
        // Font sizes from 5 to 40 inclusive are accepted and come back as doubles, fractions
        // included; 4, 41, 9999 and 40.5 are refused.
        QTest::newRow("font size 5") << "showSimpleText(\"a\",false,5,true)" << "showSimpleText"
                                     << QVariantList{"a", false, 5.0, true};
        QTest::newRow("font size 40") << "showSimpleText(\"a\",false,40)" << "showSimpleText"
                                      << QVariantList{"a", false, 40.0};
        QTest::newRow("font size 12.5") << "showSimpleText(\"a\",false,12.5)" << "showSimpleText"
                                        << QVariantList{"a", false, 12.5};
        QTest::newRow("font size 4") << "showSimpleText(\"a\",false,4,true)" << none << QVariantList{};
        QTest::newRow("font size 41") << "showSimpleText(\"a\",false,41,true)" << none << QVariantList{};
        QTest::newRow("font size 9999") << "showSimpleText(\"abcdefghijklmnopqrstuvwxyz0123456789\",false,9999,false)"
                                        << none << QVariantList{};
        QTest::newRow("font size 40.5") << "showSimpleText(\"a\",false,40.5,true)" << none << QVariantList{};
        // Only one whole call is accepted; a second statement, or even a trailing line end,
        // refuses the text.
        QTest::newRow("second statement") << "switchToOrbits(); Qt.quit()" << none << QVariantList{};
        QTest::newRow("trailing line end") << "switchToOrbits()\n" << none << QVariantList{};
        // Only listed buttons are accepted and doClick is the only member allowed on them;
        // quitButton and clicked() are refused.
        QTest::newRow("unknown button") << "controlButtons.quitButton.doClick(false)" << none << QVariantList{};
        QTest::newRow("other button member") << "controlButtons.resetButton.clicked()" << none << QVariantList{};
        // Booleans must be written true or false; 1 is refused here and in showLamps.
        QTest::newRow("bad boolean") << "hideAllAnimations(1)" << none << QVariantList{};
        QTest::newRow("unquoted text") << "showSimpleText(12)" << none << QVariantList{};
        QTest::newRow("five arguments") << "showSimpleText(\"a\",false,40,true,1)" << none << QVariantList{};
        // Arguments are literals only, so an expression in the size slot refuses the call.
        QTest::newRow("expression as font size") << "showSimpleText(\"a\",false,Qt.quit(),true)" << none
                                                 << QVariantList{};
        // doClick without its controlButtons prefix is not a call on its own.
        QTest::newRow("a row's name alone") << "doClick(true)" << none << QVariantList{};
        // showLamps takes exactly five booleans; four are refused.
        QTest::newRow("lamps") << "showLamps(true,true,false,false,true)" << "showLamps"
                               << QVariantList{true, true, false, false, true};
        QTest::newRow("lamps, one missing") << "showLamps(true,true,false,false)" << none << QVariantList{};
        QTest::newRow("lamps as numbers") << "showLamps(1,1,0,0,1)" << none << QVariantList{};
        // resync takes no argument, and giving one refuses it.
        QTest::newRow("request for the strip") << "resync()" << "resync" << QVariantList{};
        QTest::newRow("request with an argument") << "resync(true)" << none << QVariantList{};

        // 5000 characters is beyond every call's limit.
        QTest::newRow("longer than any call") << "showMarqueeText(\"" + QString(5000, 'x') + "\")" << none
                                              << QVariantList{};
        QTest::newRow("empty") << "" << none << QVariantList{};
    }

    void parse()
    {
        QFETCH(QString, callText);
        QFETCH(QString, name);
        QFETCH(QVariantList, arguments);
        const auto call = RemoteVocabulary::parseCall(callText);
        // Each row also checks that isRemoteCall agrees with parseCall, so the two cannot drift
        // apart.
        QCOMPARE(call.has_value(), !name.isNull());
        QCOMPARE(RemoteVocabulary::isRemoteCall(callText), !name.isNull());
        if (!call)
            return;
        QCOMPARE(call->name, name);
        QCOMPARE(call->arguments, arguments);
    }

    // What the screen sends, and that the other end reads it back as the same call.
    void command_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QVariantList>("arguments");
        QTest::addColumn<QString>("datagram"); // empty: no such call
        QTest::addColumn<QString>("callText");
        // A datagram is FUNC:, the name with empty parentheses, then each argument after a tab
        // with texts in quotes. A button press is the exception and travels written out.
        QTest::newRow("switchToOrbits") << "switchToOrbits" << QVariantList{} << "FUNC:switchToOrbits()"
                                        << "switchToOrbits()";
        QTest::newRow("hideAllAnimations") << "hideAllAnimations" << QVariantList{false}
                                           << "FUNC:hideAllAnimations()\tfalse" << "hideAllAnimations(false)";
        QTest::newRow("marquee") << "showMarqueeText" << QVariantList{"Go, go"}
                                 << "FUNC:showMarqueeText()\t\"Go, go\"" << "showMarqueeText(\"Go, go\")";
        // Numbers are written as they are: the int 40 as 40 and 12.5 as 12.5.
        QTest::newRow("simple text") << "showSimpleText" << QVariantList{"12:00", true, 40, false}
                                     << "FUNC:showSimpleText()\t\"12:00\"\ttrue\t40\tfalse"
                                     << "showSimpleText(\"12:00\",true,40,false)";
        // A tab inside a text is sent as it is; the quotes let callText tell it from the
        // separators.
        QTest::newRow("a tab in the text") << "showSimpleText" << QVariantList{"1\t2", false, 40, false}
                                           << "FUNC:showSimpleText()\t\"1\t2\"\tfalse\t40\tfalse"
                                           << "showSimpleText(\"1\t2\",false,40,false)";
        QTest::newRow("fractional size") << "showSimpleText" << QVariantList{"x", false, 12.5, true}
                                         << "FUNC:showSimpleText()\t\"x\"\tfalse\t12.5\ttrue"
                                         << "showSimpleText(\"x\",false,12.5,true)";
        QTest::newRow("button echo") << "doClick" << QVariantList{"standingStartButton", false}
                                     << "FUNC:controlButtons.standingStartButton.doClick(false)"
                                     << "controlButtons.standingStartButton.doClick(false)";
        QTest::newRow("lamps") << "showLamps" << QVariantList{true, true, true, true, false}
                               << "FUNC:showLamps()\ttrue\ttrue\ttrue\ttrue\tfalse"
                               << "showLamps(true,true,true,true,false)";
        QTest::newRow("request for the strip") << "resync" << QVariantList{} << "FUNC:resync()" << "resync()";
        // An unknown name, an extra argument or a press without its flag each give an empty
        // datagram and a warning.
        QTest::newRow("unknown call") << "quit" << QVariantList{} << "" << "";
        QTest::newRow("too many arguments") << "switchToOrbits" << QVariantList{true} << "" << "";
        QTest::newRow("button without its echo") << "doClick" << QVariantList{"resetButton"} << "" << "";
    }

    void command()
    {
        QFETCH(QString, name);
        QFETCH(QVariantList, arguments);
        QFETCH(QString, datagram);
        QFETCH(QString, callText);
        // The warning these rows log is expected, so it does not fail the test.
        if (datagram.isEmpty())
            QTest::ignoreMessage(QtWarningMsg, QRegularExpression("^No remote call"));
        QCOMPARE(RemoteVocabulary::commandText(name, arguments), datagram);
        if (datagram.isEmpty())
            return;
        // Strips the prefix, leaving the part the receiving end hands to callText.
        const auto call = RemoteVocabulary::callText(datagram.mid(int(qstrlen(LinkMessages::funcPrefix))));
        QVERIFY(call);
        QCOMPARE(*call, callText);
        // The rebuilt text must parse back to the same name, which closes the round trip.
        const auto parsed = RemoteVocabulary::parseCall(*call);
        QVERIFY(parsed);
        QCOMPARE(parsed->name, name);
    }

    // What arrives after "FUNC:" as the call text the screen parses: tabs inside a text stay
    // tabs; the separators become commas.
    void callText_data()
    {
        QTest::addColumn<QString>("rest");
        QTest::addColumn<QString>("callText"); // null: none
        QTest::newRow("plain") << "switchToOrbits()" << "switchToOrbits()";
        QTest::newRow("one argument") << "hideAllAnimations()\ttrue" << "hideAllAnimations(true)";
        QTest::newRow("no argument given") << "hideAllAnimations()" << "hideAllAnimations()";
        QTest::newRow("all four") << "showSimpleText()\t\"a\"\tfalse\t40\ttrue"
                                  << "showSimpleText(\"a\",false,40,true)";
        QTest::newRow("tab in a static text") << "showSimpleText()\t\"a\tb\"\tfalse\t40\tfalse"
                                              << "showSimpleText(\"a\tb\",false,40,false)";
        QTest::newRow("tab in a moving text") << "showMarqueeText()\t\"1\t2\t3\""
                                              << "showMarqueeText(\"1\t2\t3\")";
        // The quoted text is a lone tab, and the quotes keep it from being read as a separator.
        QTest::newRow("text alone") << "showSimpleText()\t\"\t\"" << "showSimpleText(\"\t\")";
        // A text already in call form passes through unchanged.
        QTest::newRow("written out") << "controlButtons.resetButton.doClick(false)"
                                     << "controlButtons.resetButton.doClick(false)";
        QTest::newRow("inline arguments") << "hideAllAnimations(true)" << "hideAllAnimations(true)";
        // callText does not consult the table: an unknown name still has its tabs turned into
        // commas. Five arguments pass through as well, for parseCall to refuse later.
        QTest::newRow("unknown call, tabs as commas") << "quit()\ta\tb" << "quit(a,b)";
        QTest::newRow("five arguments") << "showSimpleText()\t\"a\"\tfalse\t40\ttrue\t1"
                                        << "showSimpleText(\"a\",false,40,true,1)";
        // Nothing but separators gives no call text at all.
        QTest::newRow("nothing") << "\t\t" << QString();
    }

    void callText()
    {
        QFETCH(QString, rest);
        QFETCH(QString, callText);
        const auto call = RemoteVocabulary::callText(rest);
        QCOMPARE(call.has_value(), !callText.isNull());
        if (call)
            QCOMPARE(*call, callText);
    }

    void picture_data()
    {
        QTest::addColumn<bool>("simplePeer");
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("digitsOnly");
        QTest::addColumn<bool>("picture");
        // A full unit never needs a picture, whatever letters the text has.
        QTest::newRow("full unit, any text") << false << "ФИНИШ" << false << false;
        QTest::newRow("simple unit, digits") << true << "12:05.3" << true << false;
        // For a simple unit, a picture is avoided only when the text is marked digits-only and
        // holds nothing but digits, colons and dots. An empty text never needs one.
        QTest::newRow("simple unit, digits not marked so") << true << "12:05" << false << true;
        QTest::newRow("simple unit, letters marked digits") << true << "LAST LAP" << true << true;
        QTest::newRow("simple unit, empty") << true << "" << true << false;
    }

    void picture()
    {
        QFETCH(bool, simplePeer);
        QFETCH(QString, text);
        QFETCH(bool, digitsOnly);
        QFETCH(bool, picture);
        QCOMPARE(RemoteVocabulary::needsPicture(simplePeer, text, digitsOnly), picture);
    }
};

QTEST_GUILESS_MAIN(TestRemoteVocabulary)
#include "tst_remotevocabulary.moc"
