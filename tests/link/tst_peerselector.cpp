#include <QTest>

#include "PeerSelector.h"

// The peer rules of the app side, with time passed in: which announcer is the peer, whose calls
// run, and which second announcer the operator sees.
class TestPeerSelector : public QObject
{
    Q_OBJECT

private slots:
    void rules_data()
    {
        QTest::addColumn<QString>("peer");     // empty: none yet
        QTest::addColumn<QString>("sender");
        QTest::addColumn<QString>("message");  // "presence" or "call"
        QTest::addColumn<qint64>("sinceMs");   // since the peer's last presence
        QTest::addColumn<QString>("peerAfter");
        QTest::addColumn<bool>("callRuns");
        QTest::addColumn<QString>("rivalAfter");

        const QString p = "presence", c = "call";
        const struct
        {
            const char *tag, *peer, *sender;
            QString message;
            qint64 since;
            const char *peerAfter;
            bool callRuns;
            const char *rival;
        } rows[] = {
            {"first announcer", "", "10.0.0.2", p, 0, "10.0.0.2", false, ""},
            {"peer announces again", "10.0.0.2", "10.0.0.2", p, 2000, "10.0.0.2", false, ""},
            {"second announcer while the peer lives", "10.0.0.2", "10.0.0.3", p, 2000, "10.0.0.2", false, "10.0.0.3"},
            {"second announcer just inside the timeout", "10.0.0.2", "10.0.0.3", p, 9999, "10.0.0.2", false, "10.0.0.3"},
            {"second announcer after the timeout", "10.0.0.2", "10.0.0.3", p, 10000, "10.0.0.3", false, ""},
            {"call from the peer", "10.0.0.2", "10.0.0.2", c, 1000, "10.0.0.2", true, ""},
            {"call from the peer after it went silent", "10.0.0.2", "10.0.0.2", c, 60000, "10.0.0.2", true, ""},
            {"call from another host", "10.0.0.2", "10.0.0.3", c, 1000, "10.0.0.2", false, ""},
            {"call before any peer", "", "10.0.0.3", c, 0, "", false, ""},
            {"call does not make a peer", "", "127.0.0.1", c, 0, "", false, ""},
            {"loopback announcer", "", "127.0.0.1", p, 0, "127.0.0.1", false, ""},
            {"limited broadcast", "", "255.255.255.255", p, 0, "", false, ""},
            {"subnet broadcast", "", "10.0.0.255", p, 0, "", false, ""},
            {"subnet broadcast over a silent peer", "10.0.0.2", "10.0.0.255", p, 20000, "10.0.0.2", false, ""},
            {"multicast", "", "224.0.0.1", p, 0, "", false, ""},
            {"multicast over a silent peer", "10.0.0.2", "239.1.2.3", p, 20000, "10.0.0.2", false, ""},
            {"unspecified", "", "0.0.0.0", p, 0, "", false, ""},
            {"unspecified IPv6", "", "::", p, 0, "", false, ""},
            {"IPv6 multicast", "", "ff02::1", p, 0, "", false, ""},
            {"same peer written as IPv6", "10.0.0.2", "::ffff:10.0.0.2", p, 2000, "10.0.0.2", false, ""},
            {"call from the peer written as IPv6", "10.0.0.2", "::ffff:10.0.0.2", c, 1000, "10.0.0.2", true, ""},
        };
        for (const auto &r : rows)
            QTest::newRow(r.tag) << r.peer << r.sender << r.message << r.since << r.peerAfter << r.callRuns << r.rival;
    }

    void rules()
    {
        QFETCH(QString, peer);
        QFETCH(QString, sender);
        QFETCH(QString, message);
        QFETCH(qint64, sinceMs);
        QFETCH(QString, peerAfter);
        QFETCH(bool, callRuns);
        QFETCH(QString, rivalAfter);

        PeerSelector selector;
        selector.setBroadcastAddresses({QHostAddress("10.0.0.255")});
        const qint64 start = 1000;
        if (!peer.isEmpty())
            QCOMPARE(selector.presence(QHostAddress(peer), start), PeerSelector::Presence::Peer);
        const qint64 now = start + sinceMs;
        if (message == "presence")
            selector.presence(QHostAddress(sender), now);
        else
            QCOMPARE(selector.acceptsCall(QHostAddress(sender)), callRuns);
        QCOMPARE(selector.peer().toString(), peerAfter.isEmpty() ? QString() : QHostAddress(peerAfter).toString());
        QCOMPARE(selector.rival(now).toString(), rivalAfter.isEmpty() ? QString() : QHostAddress(rivalAfter).toString());
    }

    // What the unit asks before it takes a call or a brightness: whether the sender is, or may
    // now become, its operator. Asking changes nothing.
    void mayBePeer_data()
    {
        QTest::addColumn<QString>("peer"); // empty: none yet
        QTest::addColumn<QString>("sender");
        QTest::addColumn<qint64>("sinceMs"); // since the peer was last heard
        QTest::addColumn<bool>("may");
        QTest::newRow("no operator yet") << "" << "10.0.0.3" << qint64(0) << true;
        QTest::newRow("the operator") << "10.0.0.2" << "10.0.0.2" << qint64(5000) << true;
        QTest::newRow("the operator after a long silence") << "10.0.0.2" << "10.0.0.2" << qint64(60000) << true;
        QTest::newRow("the operator written as IPv6") << "10.0.0.2" << "::ffff:10.0.0.2" << qint64(100) << true;
        QTest::newRow("another host while the operator talks") << "10.0.0.2" << "10.0.0.3" << qint64(2000) << false;
        QTest::newRow("another host just inside the timeout") << "10.0.0.2" << "10.0.0.3" << qint64(9999) << false;
        QTest::newRow("another host after 10 s of silence") << "10.0.0.2" << "10.0.0.3" << qint64(10000) << true;
        QTest::newRow("broadcast source") << "" << "255.255.255.255" << qint64(0) << false;
        QTest::newRow("unspecified source") << "" << "0.0.0.0" << qint64(0) << false;
    }

    void mayBePeer()
    {
        QFETCH(QString, peer);
        QFETCH(QString, sender);
        QFETCH(qint64, sinceMs);
        QFETCH(bool, may);
        PeerSelector selector;
        if (!peer.isEmpty())
            selector.presence(QHostAddress(peer), 1000);
        QCOMPARE(selector.mayBePeer(QHostAddress(sender), 1000 + sinceMs), may);
        QCOMPARE(selector.peer().toString(), peer.isEmpty() ? QString() : QHostAddress(peer).toString());
    }

    // A third host announcing every 0.5 s never takes over while the unit announces every 2 s;
    // it is shown as long as it is heard, and takes over once the unit has been silent 10 s.
    void rivalAnnouncingFasterThanThePeer()
    {
        PeerSelector selector;
        const QHostAddress unit("10.0.0.2"), intruder("10.0.0.3");
        QCOMPARE(selector.presence(unit, 0), PeerSelector::Presence::Peer);
        for (qint64 t = 500; t <= 30000; t += 500) {
            const auto expected = PeerSelector::Presence::Rival;
            QCOMPARE(selector.presence(intruder, t), expected);
            if (t % 2000 == 0)
                QCOMPARE(selector.presence(unit, t), PeerSelector::Presence::Peer);
            QCOMPARE(selector.peer(), unit);
            QCOMPARE(selector.rival(t), intruder);
            QVERIFY(!selector.acceptsCall(intruder));
        }
        // The intruder stops: it is no longer shown 10 s after its last presence.
        QCOMPARE(selector.rival(39999), intruder);
        QCOMPARE(selector.rival(40000), QHostAddress());
        // The unit stops too (last heard at 30 s); the intruder comes back and takes over.
        QCOMPARE(selector.presence(intruder, 39999), PeerSelector::Presence::Rival);
        QCOMPARE(selector.presence(intruder, 40000), PeerSelector::Presence::Peer);
        QCOMPARE(selector.rival(40000), QHostAddress());
        QVERIFY(selector.acceptsCall(intruder));
        QVERIFY(!selector.acceptsCall(unit));
        // Now the old unit is the second announcer.
        QCOMPARE(selector.presence(unit, 41000), PeerSelector::Presence::Rival);
        QCOMPARE(selector.rival(41000), unit);
    }
};

QTEST_APPLESS_MAIN(TestPeerSelector)
#include "tst_peerselector.moc"
