/*
 * Checks KeyRepeatGuard and RepeatedPressFilter against input sequences, each data row pairing an
 * input with the time stamps of the presses expected to act. presses() parses each token into
 * kind, time and key, feeds presses to press() and releases to release(), with the repeat flag
 * taken from a capital letter, and joins the time stamps of accepted presses for comparison.
 * wholePresses() does the same with RepeatedPressFilter::take and source, button and time.
 * resetForgetsHeldKeys checks that reset() lets a key still held act on its next press.
 */
#include <QTest>

#include "KeyRepeatGuard.h"
#include "RepeatedPressFilter.h"

// One physical press, one action. Key sequences as the window system may give them, against the
// presses that act: an event is "p", "P" (a press marked as a repeat), "r" or "R" (a release so
// marked), then its time stamp in ms, then ":" and the key when not F3.
class TestKeyRepeatGuard : public QObject
{
    Q_OBJECT

private slots:
    void presses_data()
    {
        QTest::addColumn<QString>("events");
        QTest::addColumn<QString>("acting");

        QTest::newRow("one press") << "p0 r90" << "0";
        QTest::newRow("held, repeats marked as such (Qt saw release and press together)")
            << "p0 R660 P660 R700 P700 R740 P740 r2000" << "0";
        // Release and press pairs 0 or 1 ms apart, unmarked, still count as repeats, so only the
        // first press acts.
        QTest::newRow("held on a loaded machine: X's release and press pairs unmarked")
            << "p0 r660 p660 r700 p701 r740 p740 r780 p780 r2000" << "0";
        QTest::newRow("held, repeats as presses alone (no releases)") << "p0 P660 P700 P740 r2000" << "0";
        QTest::newRow("held, presses without a release and unmarked") << "p0 p660 p700 p740 r2000" << "0";
        // A press 100 ms after the release acts on its own.
        QTest::newRow("two presses 100 ms apart") << "p0 r60 p160 r220" << "0 160";
        // Unlike the loaded-machine row, 20 ms separate the release and the next press, and that
        // press acts.
        QTest::newRow("a fast tap again 20 ms after the release") << "p0 r50 p70 r120" << "0 70";
        QTest::newRow("pressed twice in 3 s") << "p0 r100 p3000 r3100" << "0 3000";
        QTest::newRow("two keys held together repeat apart")
            << "p0:1 p10:2 r660:2 p660:2 r700:2 p700:2 r800:1 r900:2" << "0 10";
        // No release between the presses, yet the press at 5000 acts after five seconds of
        // silence.
        QTest::newRow("a release that went elsewhere: the next press after a silence acts")
            << "p0 p5000 r5100" << "0 5000";
        // The press at 660 joins its release as a repeat; the press at 1600, 100 ms after the
        // release at 1500, acts.
        QTest::newRow("a held key's release, then a real press") << "p0 r660 p660 r1500 p1600 r1700" << "0 1600";
        // The time stamps wrap round from near 2^32 to 10, and the press at 10 must still act.
        QTest::newRow("the window system's clock wraps round")
            << "p4294967200 r4294967290 p10 r90" << "4294967200 10";
    }

    void presses()
    {
        QFETCH(QString, events);
        QFETCH(QString, acting);
        KeyRepeatGuard guard;
        QStringList acted;
        for (const QString &event : events.split(QLatin1Char(' '))) {
            // "p660:2" gives body "660" and key text "2"; a token without ':' has empty key text
            // and means F3.
            const QString body = event.mid(1).section(QLatin1Char(':'), 0, 0);
            const QString keyText = event.section(QLatin1Char(':'), 1);
            const int key = keyText.isEmpty() ? Qt::Key_F3 : keyText.toInt();
            const qint64 at = body.toLongLong();
            const QChar what = event.at(0);
            // Comparing the lowercased letter takes both p and P as presses; only the capital sets
            // the repeat flag.
            if (what.toLower() == QLatin1Char('p')) {
                // The time-stamp text is kept, so the expected strings list time stamps.
                if (guard.press(key, at, what == QLatin1Char('P')))
                    acted << body;
            } else {
                guard.release(key, at, what == QLatin1Char('R'));
            }
        }
        QCOMPARE(acted.join(QLatin1Char(' ')), acting);
    }

    // Presses that come whole (a phone's): "<ms> <source> <button>", against those taken.
    void wholePresses_data()
    {
        QTest::addColumn<QStringList>("presses");
        QTest::addColumn<QString>("taken");
        // The same source and button again within a short time are dropped; the same after 700 ms,
        // another button or another source is taken.
        QTest::newRow("a press fired twice") << QStringList{"0 a signal", "80 a signal"} << "0";
        QTest::newRow("held, firing on and on") << QStringList{"0 a signal", "300 a signal", "600 a signal", "900 a signal"}
                                                << "0";
        QTest::newRow("pressed again after a pause") << QStringList{"0 a signal", "700 a signal"} << "0 700";
        QTest::newRow("another button") << QStringList{"0 a signal", "10 a reset"} << "0 10";
        QTest::newRow("another phone") << QStringList{"0 a signal", "10 b signal"} << "0 10";
    }

    void wholePresses()
    {
        QFETCH(QStringList, presses);
        QFETCH(QString, taken);
        RepeatedPressFilter filter;
        QStringList took;
        for (const QString &press : qAsConst(presses)) {
            const QStringList words = press.split(QLatin1Char(' '));
            // Fields are time, source, button in the text; take() gets source, button, time.
            if (filter.take(words.at(1), words.at(2), words.at(0).toLongLong()))
                took << words.at(0);
        }
        QCOMPARE(took.join(QLatin1Char(' ')), taken);
    }

    void resetForgetsHeldKeys()
    {
        KeyRepeatGuard guard;
        // Without a release between, the second press of F1 would meet a held key; reset() clears
        // that.
        QVERIFY(guard.press(Qt::Key_F1, 0, false));
        guard.reset();
        QVERIFY(guard.press(Qt::Key_F1, 100, false));
    }
};

QTEST_APPLESS_MAIN(TestKeyRepeatGuard)
#include "tst_keyrepeatguard.moc"
