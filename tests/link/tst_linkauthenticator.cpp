/*
 * Checks the link seal with sender and receiver as two LinkAuthenticator objects in one process,
 * with no socket between them. Each verdicts row starts from a datagram the sender seals for the
 * receiver's session, lets its scenario replace, tamper with or first open that datagram, and then
 * compares the receiver's verdict and payload. The other slots pin the keyless pass-through, the
 * byte layout of a seal, the recognition of a seal made with any key, the randomness of sessions
 * and the rules for reading a key from hex text.
 */
#include <QTest>

#include "LinkAuthenticator.h"
#include "LinkKey.h"

namespace {
const QByteArray key = QByteArray::fromHex("000102030405060708090a0b0c0d0e0f101112131415161718191a1b1c1d1e1f");
const QByteArray otherKey = QByteArray::fromHex("ff0102030405060708090a0b0c0d0e0f101112131415161718191a1b1c1d1e1f");
const QByteArray call = "FUNC:controlButtons.standingStartButton.doClick(false)";
} // namespace

// Registers the verdict type with Qt's metatype system, which addColumn and QFETCH need before
// they can carry it in a data table.
Q_DECLARE_METATYPE(LinkAuthenticator::Verdict)

// The link key's seal with both ends in one process: what a receiver takes, and what it drops.
class TestLinkAuthenticator : public QObject
{
    Q_OBJECT

private slots:
    // The first column is the scenario the test body branches on; the row tag only names it, and
    // some rows share one branch, such as the two sender restart rows.
    void verdicts_data()
    {
        QTest::addColumn<QString>("scenario");
        QTest::addColumn<LinkAuthenticator::Verdict>("verdict");
        using V = LinkAuthenticator::Verdict;
        QTest::newRow("right key") << "right key" << V::Fresh;
        QTest::newRow("wrong key") << "wrong key" << V::Forged;
        QTest::newRow("no key") << "no key" << V::Forged;
        QTest::newRow("replayed datagram") << "replayed" << V::Stale;
        QTest::newRow("older counter after a newer one") << "reordered" << V::Stale;
        QTest::newRow("replay after the receiver restarted") << "receiver restarted" << V::Stale;
        QTest::newRow("replay after the sender restarted") << "sender restarted" << V::Stale;
        QTest::newRow("new session after the sender restarted") << "new sender session" << V::Fresh;
        QTest::newRow("not yet addressed to the receiver") << "unaddressed" << V::Stale;
        QTest::newRow("one byte of the text changed") << "text changed" << V::Forged;
        QTest::newRow("counter changed") << "counter changed" << V::Forged;
        QTest::newRow("addressee changed") << "addressee changed" << V::Forged;
        QTest::newRow("trailer alone, cut short") << "cut short" << V::Forged;
        QTest::newRow("text moved behind another's trailer") << "spliced" << V::Forged;
        // The sender's address is under the seal: passed on from another address, it is a forgery.
        QTest::newRow("passed on from another address") << "relayed" << V::Forged;
        QTest::newRow("sealed for another address") << "other source" << V::Forged;
        QTest::newRow("from the address it was sealed for") << "bound source" << V::Fresh;
    }

    void verdicts()
    {
        QFETCH(QString, scenario);
        QFETCH(LinkAuthenticator::Verdict, verdict);
        LinkAuthenticator sender(key);
        LinkAuthenticator receiver(key);
        // The default datagram, addressed to the receiver's own session; rows that need something
        // else overwrite it below.
        QByteArray datagram = sender.seal(call, receiver.session());
        if (scenario == "wrong key") {
            datagram = LinkAuthenticator(otherKey).seal(call, receiver.session());
        } else if (scenario == "no key") {
            datagram = call;
        } else if (scenario == "replayed") {
            // Opening it once here makes the shared open at the end see the same counter a second
            // time, which must read Stale.
            QCOMPARE(receiver.open(datagram).verdict, LinkAuthenticator::Verdict::Fresh);
        } else if (scenario == "reordered") {
            // A second seal from the same sender carries a higher counter; once the receiver has
            // taken it, the default datagram's lower counter is behind and reads Stale.
            QCOMPARE(receiver.open(sender.seal(call, receiver.session())).verdict, LinkAuthenticator::Verdict::Fresh);
        } else if (scenario == "receiver restarted") {
            QCOMPARE(receiver.open(datagram).verdict, LinkAuthenticator::Verdict::Fresh);
            // A new receiver with the same key draws a new session, so the datagram addressed to
            // the old one is Stale rather than Forged, since the seal itself still checks. The
            // early return skips the shared check, which uses the first receiver.
            LinkAuthenticator restarted(key);
            QCOMPARE(restarted.open(datagram).verdict, LinkAuthenticator::Verdict::Stale);
            return;
        } else if (scenario == "sender restarted" || scenario == "new sender session") {
            QCOMPARE(receiver.open(datagram).verdict, LinkAuthenticator::Verdict::Fresh);
            // The restarted sender's datagram opens Fresh although its counter starts again; after
            // that, the "sender restarted" row expects the older session's datagram to be Stale,
            // while "new sender session" replaces it with a second datagram of the new session.
            LinkAuthenticator restarted(key);
            // The new session starts its counter from the beginning again.
            const QByteArray fresh = restarted.seal(call, receiver.session());
            QCOMPARE(receiver.open(fresh).verdict, LinkAuthenticator::Verdict::Fresh);
            if (scenario == "new sender session")
                datagram = restarted.seal(call, receiver.session());
        } else if (scenario == "unaddressed") {
            // Addressee 0, the value the handshake uses for sealed presence before any challenge,
            // which is not the receiver's session.
            datagram = sender.seal(call, 0);
        } else if (scenario == "text changed") {
            datagram[10] = 'x';
        } else if (scenario == "counter changed") {
            // The index is counted from the end, so it hits the same trailer byte whatever the
            // text's length; adding one alters the counter but keeps the layout.
            datagram[datagram.size() - 33] = char(datagram.at(datagram.size() - 33) + 1);
        } else if (scenario == "addressee changed") {
            // Flips the lowest bit of a trailer byte, again counted from the end, so the sealed
            // addressee no longer matches its tag.
            datagram[datagram.size() - 41] = char(datagram.at(datagram.size() - 41) ^ 1);
        } else if (scenario == "cut short") {
            // One byte shorter than a whole trailer and with no text: too short to hold a seal at
            // all.
            datagram = datagram.right(LinkAuthenticator::trailerSize - 1);
        } else if (scenario == "spliced") {
            // A genuine trailer behind a different text fails, because the seal covers the text
            // too.
            datagram = "FUNC:switchToOrbits()" + datagram.right(LinkAuthenticator::trailerSize);
        }
        const QHostAddress unitAddress("192.0.2.10"), relayAddress("192.0.2.66");
        // Stays a null address in every row but the last three, whose seals bind no address
        // either.
        QHostAddress arrivedFrom;
        if (scenario == "relayed") {
            datagram = sender.seal(call, receiver.session(), unitAddress);
            arrivedFrom = relayAddress;
        } else if (scenario == "other source") {
            datagram = sender.seal(call, receiver.session(), relayAddress);
            arrivedFrom = unitAddress;
        } else if (scenario == "bound source") {
            datagram = sender.seal(call, receiver.session(), unitAddress);
            arrivedFrom = unitAddress;
        }
        // For Forged the payload must come back empty, so nothing acts on tampered text.
        const auto opened = receiver.open(datagram, arrivedFrom);
        QCOMPARE(opened.verdict, verdict);
        if (verdict == LinkAuthenticator::Verdict::Fresh)
            QCOMPARE(opened.payload, call);
        if (verdict == LinkAuthenticator::Verdict::Forged)
            QVERIFY(opened.payload.isEmpty());
    }

    // Without a key the wire texts are today's, byte for byte, in both directions.
    void withoutKeyNothingChanges()
    {
        // Default-constructed ends hold no key.
        LinkAuthenticator sender, receiver;
        QVERIFY(!sender.keyed());
        // Without a key, sealing returns the text unchanged whatever the addressee.
        QCOMPARE(sender.seal(call, 42), call);
        const auto opened = receiver.open(call);
        QCOMPARE(opened.verdict, LinkAuthenticator::Verdict::Fresh);
        QCOMPARE(opened.payload, call);
    }

    void sealIsTheTextAndItsTrailer()
    {
        // A fixed sender session, so the trailer bytes can be compared exactly.
        LinkAuthenticator sender(key, 0x1122334455667788);
        const QByteArray sealed = sender.seal(call, 0x0102030405060708);
        QCOMPARE(sealed.size(), call.size() + LinkAuthenticator::trailerSize);
        // After the text come the tag "LMK2", the sender's session, the addressee's session and
        // the counter, eight bytes each with the high byte first; the first datagram carries
        // counter 1.
        QVERIFY(sealed.startsWith(call + "LMK2" + QByteArray::fromHex("1122334455667788")
                                  + QByteArray::fromHex("0102030405060708") + QByteArray::fromHex("0000000000000001")));
        // Counters go up with every datagram.
        QVERIFY(sender.seal(call, 1).mid(call.size() + 20, 8) == QByteArray::fromHex("0000000000000002"));
    }

    // Whether a datagram carries a seal at all, whoever made it: what tells a key that does not
    // match, or one end without a key, from mere noise.
    void looksSealed_data()
    {
        QTest::addColumn<QByteArray>("datagram");
        QTest::addColumn<bool>("sealed");
        // Recognised whatever key made the seal, and even with addressee 0.
        QTest::newRow("sealed") << LinkAuthenticator(key).seal(call, 1) << true;
        QTest::newRow("sealed with another key") << LinkAuthenticator(otherKey).seal("LUMETRACONTROLLER:ONLINE", 0) << true;
        QTest::newRow("plain call") << call << false;
        QTest::newRow("plain presence") << QByteArray("LUMETRACONTROLLER:ONLINE:SIMPLE") << false;
        QTest::newRow("empty") << QByteArray() << false;
        // A trailer tagged LMK1 followed by filler is not taken as a seal.
        QTest::newRow("the old seal") << QByteArray(call + "LMK1" + QByteArray(52, 'x')) << false;
    }

    void looksSealed()
    {
        QFETCH(QByteArray, datagram);
        QFETCH(bool, sealed);
        QCOMPARE(LinkAuthenticator::looksSealed(datagram), sealed);
    }

    void sessionsAreRandomAndNeverZero()
    {
        QSet<quint64> sessions;
        // Each authenticator draws its own session; a set that ends with 100 members means no two
        // repeated.
        for (int i = 0; i < 100; ++i)
            sessions.insert(LinkAuthenticator(key).session());
        QCOMPARE(sessions.size(), 100);
        QVERIFY(!sessions.contains(0));
    }

    void keyText_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("bytes"); // 0: refused
        // 64 hex digits give 32 bytes; the next row shows that a trailing line end is accepted.
        QTest::newRow("openssl rand -hex 32") << QString(64, 'a') << 32;
        QTest::newRow("with a line end") << QString(64, 'B') + "\n" << 32;
        QTest::newRow("16 bytes") << QString(32, '1') << 16;
        // 30 digits make 15 bytes, below the 16 that the 32-digit row passes; 65 digits are odd
        // and cannot split into whole bytes.
        QTest::newRow("15 bytes") << QString(30, '1') << 0;
        QTest::newRow("odd digits") << QString(65, 'a') << 0;
        QTest::newRow("not hex") << "correct horse battery staple and more words" << 0;
        QTest::newRow("empty") << QString() << 0;
    }

    void keyText()
    {
        QFETCH(QString, text);
        QFETCH(int, bytes);
        const auto parsed = LinkKey::parse(text);
        // parse yields nothing when it refuses, which the table writes as 0 bytes.
        QCOMPARE(parsed ? parsed->size() : 0, bytes);
    }
};

QTEST_APPLESS_MAIN(TestLinkAuthenticator)
#include "tst_linkauthenticator.moc"
