/*
 * Tests the text functions of LinkMessages, and what AppSocketInterface and ControlSocketInterface
 * do with datagrams sent to them over loopback. One interface of each kind is built in
 * initTestCase, on ports picked there, and is shared by every test until cleanupTestCase. Each
 * data-driven test pairs a _data table with a function of the same name that reads its row through
 * QFETCH. The socket tests send with UdpPeer and then wait on the interface's signals. They depend
 * on initTestCase having announced a peer to the app side first.
 */
#include <QSignalSpy>
#include <QTest>

#include <memory>

#include "AppSocketInterface.h"
#include "ControlSocketInterface.h"
#include "LinkMessages.h"
#include "ProgramUnderTest.h"
#include "UdpPeer.h"

// The texts of the link: the call text and the brightness on their own, and what both ends
// make of a "FUNC:" datagram over loopback.
class TestLinkMessages : public QObject
{
    Q_OBJECT

    LinkPorts m_ports;
    // Owned here and kept alive across all tests, so their ports stay bound from initTestCase
    // until cleanupTestCase.
    std::unique_ptr<AppSocketInterface> m_app;
    std::unique_ptr<ControlSocketInterface> m_control;

private slots:
    void initTestCase()
    {
        // All three ports are chosen before either interface is constructed, because both
        // constructors take the whole LinkPorts.
        m_ports.appPort = ProgramUnderTest::freeUdpPort();
        m_ports.unitPort = ProgramUnderTest::freeUdpPort();
        m_ports.panelSenderPort = ProgramUnderTest::freeUdpPort();
        m_app = std::make_unique<AppSocketInterface>(m_ports);
        m_control = std::make_unique<ControlSocketInterface>(m_ports, false);
        // If either receiving port is not reported bound, the whole run stops here, before any
        // datagram could be sent to a port nobody listens on.
        QVERIFY(waitUntilBound(m_ports.appPort));
        QVERIFY(waitUntilBound(m_ports.unitPort));
        // The app side runs only its peer's calls: loopback announces itself first.
        QSignalSpy announced(m_app.get(), &AppSocketInterface::lumetraStateChanged);
        UdpPeer().send("LUMETRACONTROLLER:ONLINE", m_ports.appPort);
        // Waits up to 3000 ms for the app side to register the announcement; without it the later
        // FUNC tests on the app side would see no calls.
        QVERIFY(announced.wait(3000));
    }

    void cleanupTestCase()
    {
        // Both interfaces are released explicitly here, rather than left to the test object's
        // destructor.
        m_app.reset();
        m_control.reset();
    }

    // A unit's presence: the bare text stays as it always was; a type follows one separator, and
    // the app side reads it back.
    void presence_data()
    {
        QTest::addColumn<QString>("type");
        QTest::addColumn<QByteArray>("datagram");
        QTest::newRow("no type") << "" << QByteArray("LUMETRACONTROLLER:ONLINE");
        QTest::newRow("simple") << "SIMPLE" << QByteArray("LUMETRACONTROLLER:ONLINE:SIMPLE");
    }

    void presence()
    {
        QFETCH(QString, type);
        QFETCH(QByteArray, datagram);
        // The text built by presence() is checked first, and then those same bytes are sent to the
        // app side.
        QCOMPARE(LinkMessages::presence(type), datagram);
        QSignalSpy announced(m_app.get(), &AppSocketInterface::lumetraStateChanged);
        UdpPeer().send(datagram, m_ports.appPort);
        QVERIFY(announced.wait(3000));
        // For the "no type" row, a missing "type" entry turns into a null QString, which still
        // compares equal to the empty expected type.
        QCOMPARE(m_app->lumetraState().value(QStringLiteral("type")).toString(), type);
    }

    // The call text built from what follows "FUNC:".
    void callText_data()
    {
        QTest::addColumn<QString>("rest");
        // The "nothing" row passes an empty but non-null rest, while its expected call is null, so
        // callText must return no value.
        QTest::addColumn<QString>("callText"); // null: no call
        QTest::newRow("nothing") << QString("") << QString();
        QTest::newRow("tabs only") << QString("\t\t\t") << QString();
        QTest::newRow("no arguments") << QString("switchToOrbits()") << QString("switchToOrbits()");
        QTest::newRow("trailing tab") << QString("hideAllAnimations()\t") << QString("hideAllAnimations()");
        QTest::newRow("one argument") << QString("hideAllAnimations()\tfalse") << QString("hideAllAnimations(false)");
        // Traced: the parts are "f()", "1", "" and "2"; the empty part is dropped and the rest are
        // joined with commas into the brackets, giving f(1,2).
        QTest::newRow("empty parts dropped") << QString("f()\t1\t\t2") << QString("f(1,2)");
        QTest::newRow("complete expression") << QString("controlButtons.resetButton.doClick(false)")
                                             << QString("controlButtons.resetButton.doClick(false)");
        QTest::newRow("name without brackets loses its argument") << QString("f\tx") << QString("f");
        // The joined arguments go into each empty bracket pair, not only the first: a().b() with x
        // gives a(x).b(x).
        QTest::newRow("every bracket pair filled") << QString("a().b()\tx") << QString("a(x).b(x)");
        QTest::newRow("four arguments") << QString("showSimpleText()\t\"12:00\"\tfalse\t40\ttrue")
                                        << QString("showSimpleText(\"12:00\",false,40,true)");
        // Quotes and commas inside an argument are copied as they are, with no escaping or
        // splitting.
        QTest::newRow("text with quotes and commas") << QString("showMarqueeText()\t\"Team \"Fast\", 3 laps\"")
                                                     << QString("showMarqueeText(\"Team \"Fast\", 3 laps\")");
        QTest::newRow("Cyrillic") << QString::fromUtf8("showMarqueeText()\t\"Привет\"")
                                  << QString::fromUtf8("showMarqueeText(\"Привет\")");
    }

    void callText()
    {
        QFETCH(QString, rest);
        QFETCH(QString, callText);
        const auto call = LinkMessages::callText(rest);
        // A null expected string means callText must return no value; any non-null one, even
        // empty, means it must return one.
        QCOMPARE(call.has_value(), !callText.isNull());
        if (call)
            QCOMPARE(*call, callText);
    }

    // What each end makes of a "FUNC:" datagram: the prefix, the zero byte and the UTF-8 are
    // read on the wire, the rest is the call text above.
    void funcDatagram_data()
    {
        QTest::addColumn<QByteArray>("datagram");
        QTest::addColumn<QString>("callText"); // null: nothing emitted
        // Each row is added twice, once under an "app side: " tag and once under a "controller
        // side: " tag; funcDatagram reads the tag to pick which end receives it.
        const struct
        {
            const char *tag;
            QByteArray datagram;
            QString call;
        } rows[] = {
            {"plain call", "FUNC:hideAllAnimations()\tfalse", "hideAllAnimations(false)"},
            {"nothing after the prefix", "FUNC:", QString()},
            {"zero byte ends the text", QByteArray("FUNC:f()\t1\0\t2", 13), "f(1)"},
            {"UTF-8", "FUNC:showMarqueeText()\t\"Привет\"", QString::fromUtf8("showMarqueeText(\"Привет\")")},
            {"prefix in lower case", "func:switchToOrbits()", QString()},
        };
        for (const auto &row : rows) {
            QTest::newRow(qPrintable(QStringLiteral("app side: ") + row.tag)) << row.datagram << row.call;
            QTest::newRow(qPrintable(QStringLiteral("controller side: ") + row.tag))
                << row.datagram << row.call;
        }
    }

    void funcDatagram()
    {
        QFETCH(QByteArray, datagram);
        QFETCH(QString, callText);
        // The end is chosen from the data tag prefix built in funcDatagram_data.
        const bool appSide = QString(QTest::currentDataTag()).startsWith("app");
        QObject *end = appSide ? static_cast<QObject *>(m_app.get()) : m_control.get();
        // The string-based SIGNAL macro lets one spy work on either class, since both ends emit
        // runQmlFunc(QString).
        QSignalSpy spy(end, SIGNAL(runQmlFunc(QString)));
        UdpPeer peer;
        peer.send(datagram, appSide ? m_ports.appPort : m_ports.unitPort);
        // A marker datagram behind it shows that the first one has been handled.
        peer.send("FUNC:marker()", appSide ? m_ports.appPort : m_ports.unitPort);
        // QTRY_VERIFY_WITH_TIMEOUT keeps the event loop running until marker() is the last call
        // emitted, or until 3000 ms have passed.
        QTRY_VERIFY_WITH_TIMEOUT(!spy.isEmpty() && spy.last().at(0).toString() == "marker()", 3000);
        QStringList calls;
        for (const auto &args : spy)
            calls << args.at(0).toString();
        // Dropping the marker leaves only what the datagram under test produced: either nothing or
        // exactly one call.
        calls.removeLast();
        QCOMPARE(calls, callText.isNull() ? QStringList() : QStringList{callText});
    }

    void brightness_data()
    {
        QTest::addColumn<QByteArray>("text");
        // -1000 is only a marker in this table, meaning no value; it is never a valid result of
        // parsing.
        QTest::addColumn<int>("value"); // -1000: no number
        QTest::newRow("plain") << QByteArray("BRIGHT:7") << 7;
        // Leading blanks, a tab and a plus sign are accepted, and text after the digits is
        // ignored, as the "9abc" row shows.
        QTest::newRow("blanks and sign") << QByteArray("BRIGHT: \t+12") << 12;
        QTest::newRow("negative") << QByteArray("BRIGHT:-3") << -3;
        QTest::newRow("text after the number") << QByteArray("BRIGHT:9abc") << 9;
        QTest::newRow("letters") << QByteArray("BRIGHT:x") << -1000;
        QTest::newRow("nothing") << QByteArray("BRIGHT:") << -1000;
        QTest::newRow("sign alone") << QByteArray("BRIGHT:-") << -1000;
        // A number too large for an int gives no value rather than a wrapped or clipped one.
        QTest::newRow("too large") << QByteArray("BRIGHT:99999999999") << -1000;
        QTest::newRow("lower case prefix") << QByteArray("bright:7") << -1000;
    }

    void brightness()
    {
        QFETCH(QByteArray, text);
        QFETCH(int, value);
        const auto parsed = LinkMessages::brightness(text);
        // A row expects a value exactly when its column is not -1000.
        QCOMPARE(parsed.has_value(), value != -1000);
        if (parsed)
            QCOMPARE(*parsed, value);
    }

    // A unit's presence with its role as it builds it, and as the operator reads the datagram.
    void presenceRole_data()
    {
        QTest::addColumn<QString>("type");
        QTest::addColumn<QString>("role");
        QTest::addColumn<QByteArray>("datagram");
        QTest::newRow("gantry: as it always was") << QString() << "gantry" << QByteArray("LUMETRACONTROLLER:ONLINE");
        QTest::newRow("gantry with a type") << "SIMPLE" << "gantry" << QByteArray("LUMETRACONTROLLER:ONLINE:SIMPLE");
        // 35 bytes = the 24 of "LUMETRACONTROLLER:ONLINE", one zero byte and the 10 of
        // "role=panel"; adding ":SIMPLE" gives the 42 below.
        QTest::newRow("panel: the role after a zero byte")
            << QString() << "panel" << QByteArray("LUMETRACONTROLLER:ONLINE\0role=panel", 35);
        QTest::newRow("panel with a type")
            << "SIMPLE" << "panel" << QByteArray("LUMETRACONTROLLER:ONLINE:SIMPLE\0role=panel", 42);
    }

    void presenceRole()
    {
        QFETCH(QString, type);
        QFETCH(QString, role);
        QFETCH(QByteArray, datagram);
        const auto unitRole = LinkMessages::roleNamed(role);
        QVERIFY(unitRole);
        // presence() with a role must produce exactly the datagram in the row; for gantry that is
        // the same as the text without a role.
        QCOMPARE(LinkMessages::presence(type, *unitRole), datagram);
        // An operator that knows no roles reads the text up to the zero byte: the type alone.
        const QString text = LinkMessages::datagramText(datagram.constData(), datagram.size());
        QCOMPARE(text, type.isEmpty() ? QString("LUMETRACONTROLLER:ONLINE") : "LUMETRACONTROLLER:ONLINE:" + type);
        const auto read = LinkMessages::readPresence(text, LinkMessages::datagramMark(datagram.constData(), datagram.size()));
        QVERIFY(read);
        QCOMPARE(read->type, type);
        QCOMPARE(LinkMessages::roleName(read->role), role);
    }

    void readPresence_data()
    {
        QTest::addColumn<QByteArray>("datagram");
        QTest::addColumn<QString>("role"); // empty: no presence
        // Any mark other than exactly "role=panel" (another word, another case, extra characters,
        // nothing at all), or a role written in the text part, reads as gantry.
        QTest::newRow("other mark") << QByteArray("LUMETRACONTROLLER:ONLINE\0push-button", 36) << "gantry";
        QTest::newRow("role mark in other case") << QByteArray("LUMETRACONTROLLER:ONLINE\0role=PANEL", 35) << "gantry";
        QTest::newRow("role mark with more after it")
            << QByteArray("LUMETRACONTROLLER:ONLINE\0role=panelx", 36) << "gantry";
        QTest::newRow("role in the text") << QByteArray("LUMETRACONTROLLER:ONLINE:role=panel") << "gantry";
        QTest::newRow("empty mark") << QByteArray("LUMETRACONTROLLER:ONLINE\0", 25) << "gantry";
        // When the text part is not a presence message, whether it is another text or empty, there
        // is no result, whatever mark follows it.
        QTest::newRow("no presence") << QByteArray("LUMETRACONTROLLER:OFF\0role=panel", 32) << QString();
        QTest::newRow("mark alone") << QByteArray("\0role=panel", 11) << QString();
    }

    void readPresence()
    {
        QFETCH(QByteArray, datagram);
        QFETCH(QString, role);
        const auto read = LinkMessages::readPresence(LinkMessages::datagramText(datagram.constData(), datagram.size()),
                                                     LinkMessages::datagramMark(datagram.constData(), datagram.size()));
        // An empty role column means readPresence must return nothing.
        QCOMPARE(read.has_value(), !role.isEmpty());
        if (read)
            QCOMPARE(LinkMessages::roleName(read->role), role);
    }

    void roleNamed_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("known");
        // Role names match exactly, with case counted and no blanks trimmed, and each known name
        // survives the round trip through roleName.
        QTest::newRow("gantry") << "gantry" << true;
        QTest::newRow("panel") << "panel" << true;
        QTest::newRow("upper case") << "PANEL" << false;
        QTest::newRow("blank around") << " panel" << false;
        QTest::newRow("empty") << QString() << false;
        QTest::newRow("other") << "scoreboard" << false;
    }

    void roleNamed()
    {
        QFETCH(QString, name);
        QFETCH(bool, known);
        const auto role = LinkMessages::roleNamed(name);
        QCOMPARE(role.has_value(), known);
        if (role)
            QCOMPARE(LinkMessages::roleName(*role), name);
    }
};

// QTEST_GUILESS_MAIN gives the tests an event loop without a GUI; the signal waits and the QTRY
// polling above depend on that loop.
QTEST_GUILESS_MAIN(TestLinkMessages)
#include "tst_linkmessages.moc"
