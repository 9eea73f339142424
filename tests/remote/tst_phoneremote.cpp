#include <QElapsedTimer>
#include <QLoggingCategory>
#include <QRegularExpression>
#include <QSettings>
#include <QSignalSpy>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>

#include "AppLink.h"
#include "Clock.h"
#include "LampRecorder.h"
#include "LumetraController.h"
#include "PhoneQr.h"
#include "PhoneRemote.h"
#include "RaceRecord.h"

namespace {

// One request on a connection of its own; the whole answer, once the server closes it.
QByteArray exchange(quint16 port, const QByteArray &request)
{
    QTcpSocket socket;
    socket.connectToHost(QHostAddress::LocalHost, port);
    if (!socket.waitForConnected(3000))
        return QByteArray();
    socket.write(request);
    QByteArray answer;
    while (socket.waitForReadyRead(3000))
        answer += socket.readAll();
    return answer + socket.readAll();
}

// The same, while this thread's events go on: for a press, which the screen (this thread) takes.
QByteArray exchangeServed(quint16 port, const QByteArray &request)
{
    QTcpSocket socket;
    socket.connectToHost(QHostAddress::LocalHost, port);
    if (!socket.waitForConnected(3000))
        return QByteArray();
    socket.write(request);
    QByteArray answer;
    QElapsedTimer clock;
    clock.start();
    while (socket.state() == QAbstractSocket::ConnectedState && clock.elapsed() < 5000) {
        QTest::qWait(5);
        answer += socket.readAll();
    }
    return answer + socket.readAll();
}

// The unit's link as the phone remote sees it: connected or not.
class FakeUnit : public AppLink
{
public:
    void sendCommand(const QString &) override {}
    void sendImage(const QImage &) override {}
    void sendOwed(const QString &) override {}
    void sendImageOwed(const QImage &) override {}
    QJsonObject lumetraState() const override { return m_state; }

    void setConnected(bool connected)
    {
        m_state = {{"connected", connected}};
        emit lumetraStateChanged(m_state);
    }

private:
    QJsonObject m_state;
};

// The last state a live page has heard on `events`, read so far into `stream`.
QByteArray lastState(QTcpSocket &events, QByteArray &stream)
{
    stream += events.readAll();
    const int at = stream.lastIndexOf("data: {\"");
    return at < 0 ? QByteArray() : stream.mid(at, stream.indexOf('\n', at) - at);
}

quint16 portOf(const QString &url)
{
    return quint16(QUrl(url).port());
}

} // namespace

class TestPhoneRemote : public QObject
{
    Q_OBJECT

    // A remote with the lamps and the record it reads, in a folder of its own.
    struct Site
    {
        Site() { lights.startLampTest(); }

        QTemporaryDir dir;
        LumetraController lights;
        RaceRecord record{dir.path(), RecordStore::defaultMaxBytes, RecordClock::system()};
        LampRecorder recorder{&lights, &record};
        PhoneRemote remote{&lights, &record, nullptr, nullptr};
    };

    // Pairs a phone with the remote through its pairing address; the session cookie, or nothing.
    static QByteArray pair(PhoneRemote &remote)
    {
        const QUrl url(remote.pairingUrl());
        QSignalSpy pairing(&remote, &PhoneRemote::pairingChanged);
        const QByteArray paired = exchange(quint16(url.port()), "GET " + url.toEncoded(QUrl::RemoveScheme | QUrl::RemoveAuthority)
                                                                    + " HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n");
        if (!paired.startsWith("HTTP/1.1 303") || !pairing.wait(3000))
            return QByteArray();
        return paired.mid(paired.indexOf("lumetra_phone=") + 14, 32);
    }

private slots:
    void init()
    {
        QSettings().clear();
    }

    // Off until turned on; on and its port are stored.
    void offUntilTurnedOn()
    {
        QTemporaryDir dir;
        LumetraController lights;
        RaceRecord record(dir.path(), RecordStore::defaultMaxBytes, RecordClock::system());
        {
            PhoneRemote remote(&lights, &record, nullptr, nullptr);
            QVERIFY(!remote.enabled());
            QVERIFY(!remote.serving());
            QCOMPARE(remote.port(), 8309);
            QVERIFY(remote.pairingUrl().isEmpty());
            QVERIFY(remote.qrCode().isEmpty());
            remote.setPort(0); // refused
            QCOMPARE(remote.port(), 8309);
        }
        QSettings().setValue("Phone/port", 1);
        QSettings().setValue("Phone/enabled", false);
        PhoneRemote remote(&lights, &record, nullptr, nullptr);
        QCOMPARE(remote.port(), 1);
        QSignalSpy serving(&remote, &PhoneRemote::servingChanged);
        remote.setPort(8310);
        QCOMPARE(QSettings().value("Phone/port").toInt(), 8310);
        QCOMPARE(serving.count(), 0);
    }

    // A phone's press: asked of the screen with the phone's session, which the click carries
    // into the record; shown there for a while; the pairing code it used is replaced.
    void pressFromAPairedPhone()
    {
        Site site;
        RaceRecord &record = site.record;
        PhoneRemote &remote = site.remote;
        remote.serveOn(QHostAddress::LocalHost, 0);
        QVERIFY(remote.serving());
        QVERIFY(remote.port() != 0);
        QVERIFY(remote.address().endsWith(QStringLiteral(":%1/").arg(remote.port())));
        QVERIFY(remote.qrCode().startsWith("data:image/png;base64,"));
        const QString url = remote.pairingUrl();
        QVERIFY(url.startsWith(QStringLiteral("http://127.0.0.1:%1/pair?code=").arg(portOf(url))));
        const QByteArray cookie = pair(remote);
        QVERIFY(!cookie.isEmpty());
        QVERIFY(remote.pairingUrl() != url);
        const QByteArray page = exchange(portOf(url), "GET / HTTP/1.1\r\nHost: x\r\nCookie: lumetra_phone=" + cookie
                                                          + "\r\nConnection: close\r\n\r\n");
        const int at = page.indexOf("const token = \"") + 15;
        const QByteArray token = page.mid(at, 32);

        // The screen's click, as soon as it is asked (the lamp test may still run here).
        LumetraController &lights = site.lights;
        connect(&remote, &PhoneRemote::pressRequested, &lights, [&lights](const QString &button, const QString &session) {
            if (button == QLatin1String("standingStart"))
                lights.doStandingStart(ActionOrigin(ActionOrigin::Phone, session));
        });
        QSignalSpy presses(&remote, &PhoneRemote::pressRequested);
        QSignalSpy notice(&remote, &PhoneRemote::noticeChanged);
        auto press = [&](const QByteArray &button) {
            return exchangeServed(portOf(url), "POST /press/" + button + " HTTP/1.1\r\nHost: x\r\nCookie: lumetra_phone="
                                                   + cookie + "\r\nX-Lumetra-Token: " + token + "\r\nX-Lumetra-Seen: "
                                                   + QByteArray::number(Clock::system().nowMs())
                                                   + "\r\nX-Lumetra-Age: 0\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
        };
        const QByteArray answer = press("standingStart");
        // Answered once the screen has acted on it.
        QVERIFY2(answer.startsWith("HTTP/1.1 202"), answer.constData());
        QCOMPARE(presses.count(), 1);
        // The same button again at once (a touch fired twice): the same press, taken once.
        QVERIFY(press("standingStart").startsWith("HTTP/1.1 202"));
        // Another button behind it is a press of its own, and the duplicate never came first.
        QVERIFY(press("signal").startsWith("HTTP/1.1 202"));
        QTRY_COMPARE(presses.count(), 2);
        QCOMPARE(presses.at(1).at(0).toString(), QStringLiteral("signal"));
        QCOMPARE(presses.first().at(0).toString(), QStringLiteral("standingStart"));
        // The phone by its session and the address it pressed from.
        const QString session = presses.first().at(1).toString();
        QVERIFY2(QRegularExpression(QStringLiteral("^[0-9a-f]{6} \\(127\\.0\\.0\\.1\\)$")).match(session).hasMatch(),
                 qPrintable(session));
        QCOMPARE(remote.notice(), QStringLiteral("СТАРТ С МЕСТА — телефон ") + session);
        QVERIFY(notice.wait(PhoneRemote::noticeMs + 3000));
        QVERIFY(remote.notice().isEmpty());

        const QString csv = record.dayCsv();
        QVERIFY2(csv.contains(QStringLiteral("standing_start")) && csv.contains(QStringLiteral("телефон ") + session),
                 qPrintable(csv));

        // Off: no more page.
        remote.setEnabled(false);
        QVERIFY(!remote.serving());
        QVERIFY(exchange(portOf(url), "GET / HTTP/1.1\r\nHost: x\r\n\r\n").isEmpty());
    }

    // The phone shows the yellow signal as it is once the press has acted: stopped, it is off,
    // although the controller's own emission still carried it on.
    void yellowSignalShownAsItIsAfterThePress()
    {
        Site site;
        LumetraController &lights = site.lights;
        PhoneRemote &remote = site.remote;
        remote.serveOn(QHostAddress::LocalHost, 0);
        const QByteArray cookie = pair(remote);
        QVERIFY(!cookie.isEmpty());
        QTcpSocket events;
        events.connectToHost(QHostAddress::LocalHost, remote.port());
        QVERIFY(events.waitForConnected(3000));
        events.write("GET /events HTTP/1.1\r\nHost: x\r\nCookie: lumetra_phone=" + cookie + "\r\n\r\n");
        QByteArray stream;
        const auto lastState = [&] {
            stream += events.readAll();
            const int at = stream.lastIndexOf("data: {\"at\"");
            return at < 0 ? QByteArray() : stream.mid(at, stream.indexOf('\n', at) - at);
        };
        // The start-up lamp test blinks the yellow; the reds put out, it blinks on.
        QTRY_VERIFY_WITH_TIMEOUT(lastState().contains("\"signal\":true"), 3000);
        lights.resetReds(ActionOrigin::Screen);
        lights.toggleYellow(ActionOrigin::Screen);
        // Nothing changes after this: what the phone shows last must be the signal off.
        QTRY_VERIFY_WITH_TIMEOUT(lastState().contains("\"signal\":false"), 3000);
        QVERIFY(!lights.getState().value("yellowActive").toBool());
    }

    // Отключить телефоны shows a new code, and the old one pairs nobody; no code is ever in the
    // log, at any level.
    void disconnectShowsANewCodeAndNoCodeIsLogged()
    {
        static QStringList logged;
        logged.clear();
        const QtMessageHandler previous = qInstallMessageHandler([](QtMsgType, const QMessageLogContext &, const QString &text) {
            logged << text;
        });
        QLoggingCategory::setFilterRules(QStringLiteral("lumetra.*=true"));
        Site site;
        PhoneRemote &remote = site.remote;
        remote.serveOn(QHostAddress::LocalHost, 0);
        QStringList codes{QUrl(remote.pairingUrl()).query()};
        QVERIFY(!pair(remote).isEmpty());
        codes << QUrl(remote.pairingUrl()).query();
        QSignalSpy pairing(&remote, &PhoneRemote::pairingChanged);
        remote.disconnectPhones();
        QCOMPARE(pairing.count(), 1);
        codes << QUrl(remote.pairingUrl()).query();
        QVERIFY(codes[2] != codes[1]);
        const QByteArray old = exchange(remote.port(), "GET /pair?" + codes[1].toLatin1() + " HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n");
        QVERIFY(old.startsWith("HTTP/1.1 403"));
        QLoggingCategory::setFilterRules(QString());
        qInstallMessageHandler(previous);
        QVERIFY(!logged.isEmpty());
        for (const QString &line : qAsConst(logged)) {
            for (const QString &code : qAsConst(codes))
                QVERIFY2(!line.contains(code.mid(5)), qPrintable(line));
        }
    }

    // The phones say what the screen says: a start with no unit connected until the next press
    // or a unit; and what the gantry confirms, as it is given.
    void phonesSayWhatTheScreenSays()
    {
        QTemporaryDir dir;
        LumetraController lights;
        RaceRecord record(dir.path(), RecordStore::defaultMaxBytes, RecordClock::system());
        FakeUnit unit;
        PhoneRemote remote(&lights, &record, &unit, nullptr);
        remote.serveOn(QHostAddress::LocalHost, 0);
        const QByteArray cookie = pair(remote);
        QVERIFY(!cookie.isEmpty());
        QTcpSocket events;
        events.connectToHost(QHostAddress::LocalHost, remote.port());
        QVERIFY(events.waitForConnected(3000));
        events.write("GET /events HTTP/1.1\r\nHost: x\r\nCookie: lumetra_phone=" + cookie + "\r\n\r\n");
        QByteArray stream;
        QTRY_VERIFY(lastState(events, stream).contains("\"noUnit\":false"));
        QVERIFY(!lastState(events, stream).contains("\"gantry\""));

        lights.doRollingStart(ActionOrigin::Screen);
        QVERIFY(remote.startWithoutUnit());
        QTRY_VERIFY(lastState(events, stream).contains("\"noUnit\":true"));
        lights.resetReds(ActionOrigin::Phone);
        QVERIFY(!remote.startWithoutUnit());
        lights.doStandingStart(ActionOrigin::Key);
        QVERIFY(remote.startWithoutUnit());
        unit.setConnected(true);
        QVERIFY(!remote.startWithoutUnit());
        QTRY_VERIFY(lastState(events, stream).contains("\"noUnit\":false"));
        lights.resetReds(ActionOrigin::Screen);
        lights.doStandingStart(ActionOrigin::Key);
        QVERIFY(!remote.startWithoutUnit());

        remote.setGantry(QStringLiteral("без подтверждения"), false, false);
        QTRY_VERIFY(lastState(events, stream).contains(
            "\"gantry\":{\"confirmed\":false,\"text\":\"без подтверждения\",\"warning\":false}"));
        remote.setGantry(QStringLiteral("табло молчит 2 с"), true, false);
        QTRY_VERIFY(lastState(events, stream).contains(
            "\"gantry\":{\"confirmed\":false,\"text\":\"табло молчит 2 с\",\"warning\":true}"));
    }

    void qrCodeHasQuietZone()
    {
        const QImage code = PhoneQr::image(QStringLiteral("http://10.0.0.5:8309/pair?code=0123456789abcdef"));
        QVERIFY(!code.isNull());
        QCOMPARE(code.width(), code.height());
        QCOMPARE(code.pixel(0, 0), qRgb(255, 255, 255));
        QCOMPARE(code.pixel(16, 16), qRgb(0, 0, 0)); // the finder pattern's corner
    }
};

QTEST_GUILESS_MAIN(TestPhoneRemote)
#include "tst_phoneremote.moc"
