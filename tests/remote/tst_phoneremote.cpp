#include <QLoggingCategory>
#include <QSettings>
#include <QSignalSpy>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>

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
        const QByteArray answer = exchange(portOf(url), "POST /press/standingStart HTTP/1.1\r\nHost: x\r\nCookie: lumetra_phone="
                                                            + cookie + "\r\nX-Lumetra-Token: " + token
                                                            + "\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
        QVERIFY(answer.startsWith("HTTP/1.1 202"));
        QVERIFY(presses.count() || presses.wait(3000));
        // The same button again at once (a touch fired twice): the same press, taken once.
        const QByteArray again = exchange(portOf(url), "POST /press/standingStart HTTP/1.1\r\nHost: x\r\nCookie: lumetra_phone="
                                                           + cookie + "\r\nX-Lumetra-Token: " + token
                                                           + "\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
        QVERIFY(again.startsWith("HTTP/1.1 202"));
        // Another button behind it is a press of its own, and the duplicate never came first.
        const QByteArray other = exchange(portOf(url), "POST /press/signal HTTP/1.1\r\nHost: x\r\nCookie: lumetra_phone="
                                                           + cookie + "\r\nX-Lumetra-Token: " + token
                                                           + "\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
        QVERIFY(other.startsWith("HTTP/1.1 202"));
        QTRY_COMPARE(presses.count(), 2);
        QCOMPARE(presses.at(1).at(0).toString(), QStringLiteral("signal"));
        QCOMPARE(presses.first().at(0).toString(), QStringLiteral("standingStart"));
        QCOMPARE(presses.first().at(1).toString(), QStringLiteral("127.0.0.1"));
        QCOMPARE(remote.notice(), QStringLiteral("СТАРТ С МЕСТА — телефон 127.0.0.1"));
        QVERIFY(notice.wait(PhoneRemote::noticeMs + 3000));
        QVERIFY(remote.notice().isEmpty());

        const QString csv = record.dayCsv();
        QVERIFY2(csv.contains(QStringLiteral("standing_start")) && csv.contains(QStringLiteral("телефон 127.0.0.1")),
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
