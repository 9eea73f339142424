#include <QElapsedTimer>
#include <QRegularExpression>
#include <QTcpSocket>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <memory>
#include <vector>

#include "ManualClock.h"
#include "PhoneServer.h"
#include "ProgramUnderTest.h"

namespace {

// One parsed response. A status of 0 means no complete head arrived, or the connection could not
// be made.
struct Reply
{
    int status = 0;
    QByteArray head;
    QByteArray body;
};

// Whatever the socket has now, after a short turn of this thread's events: a press waits for
// the screen, which is this thread.
bool readMore(QTcpSocket &socket, QByteArray &data)
{
    // Only an empty, still-connected socket waits. qWait processes events for 2 ms so that queued
    // press handling can run and data can arrive.
    if (!socket.bytesAvailable() && socket.state() == QAbstractSocket::ConnectedState)
        QTest::qWait(2);
    // Returns false only when nothing arrived and the peer has gone. A connected but quiet socket
    // returns true, so callers keep looping until their timeout.
    if (!socket.bytesAvailable())
        return socket.state() == QAbstractSocket::ConnectedState;
    data += socket.readAll();
    return true;
}

// Reads one response: the head, then the body by its length, or what a stream has sent so far.
Reply readReply(QTcpSocket &socket, int timeoutMs = 5000)
{
    QByteArray data;
    QElapsedTimer clock;
    clock.start();
    int end = -1;
    // The loop body is empty on purpose: the condition reads until the blank line that ends the
    // head, until the deadline, or until the peer closes.
    while ((end = data.indexOf("\r\n\r\n")) < 0 && clock.elapsed() < timeoutMs && readMore(socket, data)) {
    }
    Reply reply;
    // No complete head before the timeout or close gives a Reply with status 0, which every
    // caller's QCOMPARE then reports.
    if (end < 0)
        return reply;
    reply.head = data.left(end);
    reply.body = data.mid(end + 4);
    // The status code sits at offsets 9 to 11 of the status line. For "HTTP/1.1 409 Conflict",
    // mid(9, 3) is "409".
    reply.status = reply.head.mid(9, 3).toInt();
    const QRegularExpressionMatch length =
        QRegularExpression(QStringLiteral("(?i)content-length: (\\d+)")).match(QString::fromLatin1(reply.head));
    // Without Content-Length, as on an event stream that stays open, the body is whatever arrived
    // together with the head.
    if (length.hasMatch()) {
        const int size = length.captured(1).toInt();
        // Reads until the body reaches the declared length, sharing the deadline that the head
        // already started.
        while (reply.body.size() < size && clock.elapsed() < timeoutMs && readMore(socket, reply.body)) {
        }
    }
    return reply;
}

Reply exchangeFrom(const QHostAddress &from, quint16 port, const QByteArray &request)
{
    QTcpSocket socket;
    // Binding to port 0 of `from` picks the source address the server will see, such as 127.0.0.2.
    // A null address keeps the system's default.
    if (!from.isNull() && !socket.bind(from, 0))
        return Reply();
    socket.connectToHost(QHostAddress::LocalHost, port);
    if (!socket.waitForConnected(3000))
        return Reply();
    socket.write(request);
    return readReply(socket);
}

Reply exchange(quint16 port, const QByteArray &request)
{
    return exchangeFrom(QHostAddress(), port, request);
}

// Returns the value of the first head line whose name matches, ignoring case. Each line still ends
// in '\r' after the split on '\n', and trimmed() removes it. Returns an empty array when no line
// matches.
QByteArray header(const Reply &reply, const QByteArray &name)
{
    for (const QByteArray &line : reply.head.split('\n')) {
        if (line.toLower().startsWith(name.toLower() + ':'))
            return line.mid(name.size() + 1).trimmed();
    }
    return QByteArray();
}

// The resident memory of this process, in bytes.
qint64 residentBytes()
{
    // VmRSS is given in kB. "VmRSS:   5120 kB" becomes "5120 kB" after mid(6) and trimmed(), then
    // 5120 after the split, then 5242880 bytes. The function returns 0 if the line is not found.
    QFile status(QStringLiteral("/proc/self/status"));
    status.open(QIODevice::ReadOnly);
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').first().toLongLong() * 1024;
    }
    return 0;
}

// Counts this process's open descriptors. Both ends of every loopback connection live in this
// process, so the caller subtracts its own sockets to estimate the server's share.
int openDescriptors()
{
    // QDir::System is included so that entries pointing at sockets and pipes are counted as well.
    return int(QDir(QStringLiteral("/proc/self/fd")).entryList(QDir::NoDotAndDotDot | QDir::System).size());
}

// A hostile host at 127.0.0.2: raw non-blocking sockets, small enough that 1,500 of them cost
// this process little, each sending `opening` once connected and `drip` at every tick, and
// opened anew when the server closes it if `reopen`.
class Attacker
{
public:
    // Every connection is opened at once. connect() on a non-blocking socket returns before the
    // handshake finishes, so the opening bytes are sent later, from tick().
    Attacker(quint16 port, int connections, QByteArray opening, QByteArray drip, bool reopen)
        : m_port(port), m_opening(std::move(opening)), m_drip(std::move(drip)), m_reopen(reopen)
    {
        for (int i = 0; i < connections; ++i)
            m_sockets.push_back(open());
    }
    ~Attacker()
    {
        for (const Socket &socket : m_sockets)
            ::close(socket.fd);
    }

    int sockets() const { return int(m_sockets.size()); }
    int reopened() const { return m_reopened; }

    // One round of traffic over all sockets. The caller sets the pace by calling it repeatedly
    // with event-loop waits in between.
    void tick()
    {
        char buffer[4096];
        for (Socket &socket : m_sockets) {
            ssize_t got;
            // Drains everything the server has sent, so that unread replies do not fill the
            // receive buffer.
            while ((got = ::recv(socket.fd, buffer, sizeof buffer, MSG_DONTWAIT)) > 0) {
            }
            // recv returning 0 means the server closed the connection. ENOTCONN means the connect
            // is still in progress and does not count as closed, nor do the would-block errors.
            const bool closed = got == 0 || (got < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != ENOTCONN);
            // With reopen set, a closed socket is replaced at once by a fresh connection from the
            // same source address, which keeps up the pressure. Without it, the dead socket stays
            // in the list.
            if (closed && m_reopen) {
                ::close(socket.fd);
                socket = open();
                ++m_reopened;
            }
            // The opening is retried on every tick until one send succeeds, because a send fails
            // while the connect is still pending. Only after that does the drip begin, one drip
            // per tick.
            if (!socket.greeted && !m_opening.isEmpty())
                socket.greeted = ::send(socket.fd, m_opening.constData(), size_t(m_opening.size()), MSG_DONTWAIT | MSG_NOSIGNAL) > 0;
            else if (!m_drip.isEmpty())
                ::send(socket.fd, m_drip.constData(), size_t(m_drip.size()), MSG_DONTWAIT | MSG_NOSIGNAL);
        }
    }

private:
    struct Socket
    {
        int fd = -1;
        bool greeted = false;
    };

    Socket open() const
    {
        Socket socket;
        socket.fd = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0);
        sockaddr_in from{};
        from.sin_family = AF_INET;
        from.sin_addr.s_addr = htonl(0x7f000002);
        ::bind(socket.fd, reinterpret_cast<sockaddr *>(&from), sizeof from);
        sockaddr_in to{};
        to.sin_family = AF_INET;
        to.sin_port = htons(m_port);
        to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::connect(socket.fd, reinterpret_cast<sockaddr *>(&to), sizeof to);
        return socket;
    }

    const quint16 m_port;
    const QByteArray m_opening;
    const QByteArray m_drip;
    const bool m_reopen;
    // The live sockets. Entries are replaced in place when reopened, so sockets() always equals
    // the count passed to the constructor.
    std::vector<Socket> m_sockets;
    // How many times tick() replaced a closed socket; this is only reported, never checked.
    int m_reopened = 0;
};

} // namespace

class TestPhoneServer : public QObject
{
    Q_OBJECT

private:
    // The live stream's ids and the presses' ages are on this clock: time moves when a test says.
    ManualClock m_clock{1000000};
    // Made anew by init() for each test or data row and destroyed by cleanup(). Some tests reset
    // it early to restart or to stop the server.
    std::unique_ptr<PhoneServer> m_server;
    QStringList m_presses;

    quint16 port() const { return m_server->port(); }

    // `extra` must be whole header lines ending in "\r\n". They are inserted after Host and before
    // "Connection: close", which makes the server end the connection after the reply.
    QByteArray get(const QByteArray &path, const QByteArray &extra = QByteArray()) const
    {
        return "GET " + path + " HTTP/1.1\r\nHost: 127.0.0.1:" + QByteArray::number(port()) + "\r\n" + extra
               + "Connection: close\r\n\r\n";
    }

    // What a page that has just heard the program sends with a press.
    QByteArray fresh() const
    {
        // Seen is the clock's current time and Age is 0. As long as the test does not move the
        // clock, a press carrying these headers passes every freshness check described at
        // pressesActNowOrNotAtAll.
        return "X-Lumetra-Seen: " + QByteArray::number(m_clock.nowMs()) + "\r\nX-Lumetra-Age: 0\r\n";
    }

    // Port 0 lets the system pick a free port, which port() reports. The lambda supplies the CSV
    // body that /record.csv serves.
    std::unique_ptr<PhoneServer> makeServer(const QString &file = QString())
    {
        return std::make_unique<PhoneServer>(QHostAddress::LocalHost, 0, [] { return QByteArray("when,kind\n"); }, file,
                                             m_clock);
    }

    // Pairs with the code shown now; returns the session cookie's value.
    QByteArray pair()
    {
        // A paired phone is sent on with a 303. The cookie must carry HttpOnly and
        // SameSite=Strict, or this helper returns an empty value that callers reject.
        const Reply reply = exchange(port(), get("/pair?code=" + m_server->sessions().pairingCode()));
        const QByteArray cookie = header(reply, "Set-Cookie");
        if (reply.status != 303 || !cookie.contains("HttpOnly") || !cookie.contains("SameSite=Strict"))
            return QByteArray();
        // Takes the value between the first '=' and the first ';'. For "lumetra_phone=ab12;
        // HttpOnly" that is "ab12".
        return cookie.mid(cookie.indexOf('=') + 1, cookie.indexOf(';') - cookie.indexOf('=') - 1);
    }

    // The token the page carries for its presses.
    QByteArray pageToken(const QByteArray &cookie)
    {
        // The token is taken from the page's script. A page served without a valid session has no
        // such line, so the result is empty, which sessionsSurviveARestart relies on.
        const Reply page = exchange(port(), get("/", "Cookie: lumetra_phone=" + cookie + "\r\n"));
        const QRegularExpressionMatch match =
            QRegularExpression(QStringLiteral("const token = \"([0-9a-f]+)\"")).match(QString::fromUtf8(page.body));
        return match.captured(1).toLatin1();
    }

private slots:
    // Runs before every test function and before each data row, so every case starts unpaired with
    // a fresh pairing code.
    void init()
    {
        m_server = makeServer();
        QVERIFY(m_server->listening());
        m_presses.clear();
        // The queued connection makes the claim happen later, from the event loop, the way the
        // screen takes a press. takePress() accepts a given press at most once, and only a claimed
        // press is recorded.
        connect(m_server.get(), &PhoneServer::pressRequested, this,
                [this](int press, const QString &button, const QString &, const QString &address) {
                    if (m_server->takePress(press))
                        m_presses << button + '@' + address;
                }, Qt::QueuedConnection);
    }

    void cleanup()
    {
        // Destroying the server closes its listening port and every connection before the next
        // test begins.
        m_server.reset();
    }

    void pairingCodeIsLongAndRandom()
    {
        const QByteArray code = m_server->sessions().pairingCode();
        // Counting 4 bits per character, as for a hex digit, this requires at least 10 characters.
        QVERIFY(code.size() * 4 >= 40);
        // A separately made PhoneSessions must show a different code, so codes are not fixed.
        QVERIFY(code != PhoneSessions().pairingCode());
    }

    // Without a session: how to pair and nothing else.
    void unpairedPhoneSeesOnlyHowToPair()
    {
        // No cookie is sent. The page must explain pairing, and must carry neither press buttons
        // nor the live stream.
        const Reply reply = exchange(port(), get("/"));
        QCOMPARE(reply.status, 200);
        QVERIFY(reply.body.contains("QR"));
        QVERIFY(!reply.body.contains("/press/"));
        QVERIFY(!reply.body.contains("EventSource"));
    }

    // Each row gives the request's method and path; whether the real session cookie and the page's
    // real token are added; extra header lines; and the expected status. The order of rows is the
    // order of the checks: 401 for a missing or unknown session, 403 for a bad token or a
    // cross-site request, 404 for a bad button or method, and 202 or 200 when everything passes.
    void requests_data()
    {
        QTest::addColumn<QByteArray>("method");
        QTest::addColumn<QByteArray>("path");
        QTest::addColumn<bool>("cookie");
        QTest::addColumn<bool>("token");
        QTest::addColumn<QByteArray>("extra");
        QTest::addColumn<int>("status");

        const QByteArray none;
        QTest::newRow("press, no cookie") << QByteArray("POST") << QByteArray("/press/standingStart") << false << true << none << 401;
        QTest::newRow("events, no cookie") << QByteArray("GET") << QByteArray("/events") << false << false << none << 401;
        QTest::newRow("csv, no cookie") << QByteArray("GET") << QByteArray("/record.csv") << false << false << none << 401;
        // The cookie flag is off so that only the made-up cookie in `extra` is sent, which the
        // server does not know.
        QTest::newRow("press, forged cookie") << QByteArray("POST") << QByteArray("/press/reset") << false << true
                                              << QByteArray("Cookie: lumetra_phone=00112233445566778899aabbccddeeff\r\n") << 401;
        QTest::newRow("press, no token") << QByteArray("POST") << QByteArray("/press/reset") << true << false << none << 403;
        // The token flag is off and `extra` carries a token of the wrong length and value instead.
        QTest::newRow("press, wrong token") << QByteArray("POST") << QByteArray("/press/reset") << true << false
                                            << QByteArray("X-Lumetra-Token: 0123456789abcdef\r\n") << 403;
        QTest::newRow("press, foreign origin") << QByteArray("POST") << QByteArray("/press/reset") << true << true
                                               << QByteArray("Origin: http://evil.example\r\n") << 403;
        QTest::newRow("press, cross-site") << QByteArray("POST") << QByteArray("/press/reset") << true << true
                                           << QByteArray("Sec-Fetch-Site: cross-site\r\n") << 403;
        QTest::newRow("press, unknown button") << QByteArray("POST") << QByteArray("/press/quit") << true << true << none << 404;
        QTest::newRow("press, GET") << QByteArray("GET") << QByteArray("/press/reset") << true << true << none << 404;
        // %PORT% is replaced in requests() with the real port, so this Origin matches the server's
        // own.
        QTest::newRow("press, same origin") << QByteArray("POST") << QByteArray("/press/reset") << true << true
                                            << QByteArray("Origin: http://127.0.0.1:%PORT%\r\nSec-Fetch-Site: same-origin\r\n") << 202;
        QTest::newRow("press, plain") << QByteArray("POST") << QByteArray("/press/signal") << true << true << none << 202;
        QTest::newRow("csv") << QByteArray("GET") << QByteArray("/record.csv") << true << false << none << 200;
    }

    // Pairs a real phone for every row, so that the row's flags alone decide what credentials the
    // request carries.
    void requests()
    {
        QFETCH(QByteArray, method);
        QFETCH(QByteArray, path);
        QFETCH(bool, cookie);
        QFETCH(bool, token);
        QFETCH(QByteArray, extra);
        QFETCH(int, status);

        const QByteArray session = pair();
        QVERIFY(!session.isEmpty());
        const QByteArray csrf = pageToken(session);
        // A page token of 32 characters is expected.
        QCOMPARE(csrf.size(), 32);
        extra.replace("%PORT%", QByteArray::number(port()));
        QByteArray request = method + ' ' + path + " HTTP/1.1\r\nHost: 127.0.0.1:" + QByteArray::number(port()) + "\r\n";
        if (cookie)
            request += "Cookie: lumetra_phone=" + session + "\r\n";
        if (token)
            request += "X-Lumetra-Token: " + csrf + "\r\n";
        // fresh() is added to every row, so a refusal can only come from the row's own headers and
        // never from press timing.
        request += extra + fresh() + "Content-Length: 0\r\nConnection: close\r\n\r\n";
        const Reply reply = exchange(port(), request);
        QCOMPARE(reply.status, status);
        if (status == 202) {
            QTRY_COMPARE(m_presses.size(), 1);
            QCOMPARE(m_presses.first(), path.mid(7) + QStringLiteral("@127.0.0.1"));
        } else {
            // A refused press could still reach the queued handler late. Waiting 50 ms lets any
            // such signal arrive before the list is checked for emptiness.
            QTest::qWait(50);
            QVERIFY(m_presses.isEmpty());
        }
        if (path == "/record.csv" && status == 200)
            QVERIFY(reply.body.startsWith("\xEF\xBB\xBFwhen,kind"));
    }

    // A tap acts now or not at all: the press carries the live stream's last event id and how
    // long before the tap the page heard it. Refused when the page's picture was over a second
    // old at the tap, or when the server reads it or the screen takes it over a second after the
    // tap; the phone is answered either way, also when the screen never gets to it.
    void pressesActNowOrNotAtAll_data()
    {
        // age is the X-Lumetra-Age header, with no header when empty. seenShiftMs is added to the
        // heard event id. readAfterMs moves the clock before the press is sent. takeAfterMs moves
        // it again before the press is taken.
        QTest::addColumn<QByteArray>("age");
        QTest::addColumn<qint64>("seenShiftMs");
        QTest::addColumn<qint64>("readAfterMs");
        QTest::addColumn<qint64>("takeAfterMs");
        QTest::addColumn<int>("status");

        // -1: the screen never takes it.
        QTest::newRow("at once") << QByteArray("0") << 0LL << 0LL << 0LL << 202;
        // The tap is taken as the heard time plus age, and it must be read within 1000 ms of that.
        // Here the tap is at seen+1000, which is exactly now, so 0 ms have passed since the tap.
        QTest::newRow("picture a second old") << QByteArray("1000") << 0LL << 1000LL << 0LL << 202;
        QTest::newRow("picture over a second old") << QByteArray("1001") << 0LL << 1001LL << 0LL << 409;
        QTest::newRow("read a second after the tap") << QByteArray("500") << 0LL << 1500LL << 0LL << 202;
        // The tap is at seen+500 and the press is read at seen+1501, so 1001 ms have passed since
        // the tap, one past the limit. The row above it reaches exactly 1000 and is accepted.
        QTest::newRow("read over a second after the tap") << QByteArray("500") << 0LL << 1501LL << 0LL << 409;
        // Read at seen+19200 with the tap at seen+200, so 19000 ms after the tap.
        QTest::newRow("frozen program: read 19 s late") << QByteArray("200") << 0LL << 19200LL << 0LL << 409;
        // The press is read at the moment of the tap, but the screen takes it 1001 ms later, one
        // past the limit.
        QTest::newRow("taken over a second after the tap") << QByteArray("100") << 0LL << 100LL << 1001LL << 409;
        QTest::newRow("taken a second after the tap") << QByteArray("100") << 0LL << 100LL << 1000LL << 202;
        QTest::newRow("never taken") << QByteArray("0") << 0LL << 0LL << -1LL << 409;
        QTest::newRow("no picture") << QByteArray() << 0LL << 0LL << 0LL << 409;
        QTest::newRow("negative age") << QByteArray("-5") << 0LL << 0LL << 0LL << 409;
        // The press claims to have heard an event 5000 ms after any id the server has sent.
        QTest::newRow("an event from the future") << QByteArray("0") << 5000LL << 0LL << 0LL << 409;
    }

    void pressesActNowOrNotAtAll()
    {
        QFETCH(QByteArray, age);
        QFETCH(qint64, seenShiftMs);
        QFETCH(qint64, readAfterMs);
        QFETCH(qint64, takeAfterMs);
        QFETCH(int, status);

        // Swaps the claiming handler for one that only records what was asked, so this test
        // decides when, and whether, takePress() is called.
        disconnect(m_server.get(), &PhoneServer::pressRequested, this, nullptr);
        QList<int> asked;
        QStringList sessions;
        connect(m_server.get(), &PhoneServer::pressRequested, this,
                [&](int press, const QString &, const QString &session, const QString &) {
                    asked << press;
                    sessions << session;
                }, Qt::QueuedConnection);
        const QByteArray cookie = pair();
        const QByteArray csrf = pageToken(cookie);

        // The event the page heard: its id is the server's clock as it went out.
        QTcpSocket page;
        page.connectToHost(QHostAddress::LocalHost, port());
        QVERIFY(page.waitForConnected(3000));
        page.write("GET /events HTTP/1.1\r\nHost: x\r\nCookie: lumetra_phone=" + cookie + "\r\n\r\n");
        const Reply stream = readReply(page);
        QCOMPARE(stream.status, 200);
        QByteArray events = stream.body;
        while (!events.contains("\n\n") && page.waitForReadyRead(3000))
            events += page.readAll();
        const QRegularExpressionMatch id = QRegularExpression(QStringLiteral("(?m)^id: (\\d+)$")).match(QString::fromLatin1(events));
        QVERIFY2(id.hasMatch(), events.constData());
        // The event id equals the clock's time in ms at the moment the event went out, 1000000 on
        // a clock that has not moved.
        QCOMPARE(id.captured(1).toLongLong(), m_clock.nowMs());

        m_clock.advance(readAfterMs);
        // The press reports the heard id, shifted by the row's seenShiftMs. The clock has already
        // moved by readAfterMs, so the server sees the press as read that long after the event.
        QByteArray headers = "X-Lumetra-Seen: " + QByteArray::number(id.captured(1).toLongLong() + seenShiftMs) + "\r\n";
        if (!age.isEmpty())
            headers += "X-Lumetra-Age: " + age + "\r\n";
        QTcpSocket phone;
        phone.connectToHost(QHostAddress::LocalHost, port());
        QVERIFY(phone.waitForConnected(3000));
        phone.write("POST /press/rollingStart HTTP/1.1\r\nHost: x\r\nCookie: lumetra_phone=" + cookie
                    + "\r\nX-Lumetra-Token: " + csrf + "\r\n" + headers + "Content-Length: 0\r\nConnection: close\r\n\r\n");
        // Refused on reading, or else asked of the screen, which takes it when it gets to it.
        QTRY_VERIFY(!asked.isEmpty() || phone.bytesAvailable() > 0 || phone.state() != QAbstractSocket::ConnectedState);
        bool taken = false;
        if (!asked.isEmpty()) {
            // The session passed with the signal is checked to be 6 characters long.
            QCOMPARE(sessions.first().size(), 6);
            // Once asked, the server holds back the answer until the screen decides, so no reply
            // may arrive in 50 ms.
            QVERIFY(!phone.waitForReadyRead(50));
            // For a press that is never taken, the clock moves past PhonePress::freshMs without
            // any take, and the server must answer 409 by itself.
            m_clock.advance(qMax(0LL, takeAfterMs) + (takeAfterMs < 0 ? PhonePress::freshMs + 1 : 0));
            if (takeAfterMs >= 0)
                taken = m_server->takePress(asked.first());
        }
        const Reply reply = readReply(phone);
        QCOMPARE(reply.status, status);
        // The phone gets 202 exactly when the screen's take succeeded, and 409 otherwise.
        QCOMPARE(taken, status == 202);
        if (status == 409)
            QVERIFY(reply.body.contains("refused"));
        // Decided once: a refused press is not taken after all.
        if (!asked.isEmpty())
            QVERIFY(!m_server->takePress(asked.first()));
    }

    void pairing_data()
    {
        QTest::addColumn<QByteArray>("code");
        QTest::addColumn<int>("status");
        QTest::newRow("wrong code") << QByteArray("0123456789abcdef") << 403;
        QTest::newRow("no code") << QByteArray() << 403;
        QTest::newRow("right code") << QByteArray("RIGHT") << 303;
    }

    void pairing()
    {
        QFETCH(QByteArray, code);
        QFETCH(int, status);
        // The row's code is replaced with the code currently shown.
        if (code == "RIGHT")
            code = m_server->sessions().pairingCode();
        const Reply reply = exchange(port(), get("/pair?code=" + code));
        QCOMPARE(reply.status, status);
        // A cookie is set only on success.
        QCOMPARE(header(reply, "Set-Cookie").isEmpty(), status != 303);
    }

    // A code pairs one phone: the next is another code, and the used one pairs nobody.
    void replayedCodePairsNobody()
    {
        const QByteArray code = m_server->sessions().pairingCode();
        QCOMPARE(exchange(port(), get("/pair?code=" + code)).status, 303);
        // A successful pairing rotates the shown code at once.
        QVERIFY(m_server->sessions().pairingCode() != code);
        const Reply replay = exchange(port(), get("/pair?code=" + code));
        QCOMPARE(replay.status, 403);
        QVERIFY(header(replay, "Set-Cookie").isEmpty());
    }

    // A link from another site's page cannot pair either.
    void crossSitePairingRefused()
    {
        const QByteArray code = m_server->sessions().pairingCode();
        QCOMPARE(exchange(port(), get("/pair?code=" + code, "Sec-Fetch-Site: cross-site\r\n")).status, 403);
        // The refused request must not use up the code.
        QCOMPARE(m_server->sessions().pairingCode(), code);
    }

    // An address that guessed wrong too often gets nowhere, even with the right code.
    void wrongCodesAreLimited()
    {
        for (int i = 0; i < PhoneSessions::wrongCodesAllowed; ++i)
            QCOMPARE(exchange(port(), get("/pair?code=00000000000" + QByteArray::number(i))).status, 403);
        // Now even the shown code is refused with 429, and no session is created.
        QCOMPARE(exchange(port(), get("/pair?code=" + m_server->sessions().pairingCode())).status, 429);
        QCOMPARE(m_server->sessions().count(), 0);
    }

    // A session lasts a day from its pairing, whatever the hour, and says so in its cookie.
    void sessionLastsADayFromPairing()
    {
        const Reply reply = exchange(port(), get("/pair?code=" + m_server->sessions().pairingCode()));
        QCOMPARE(reply.status, 303);
        const QRegularExpressionMatch age =
            QRegularExpression(QStringLiteral("Max-Age=(\\d+)")).match(QString::fromLatin1(header(reply, "Set-Cookie")));
        QVERIFY(age.hasMatch());
        // Allows 60 s of slack around 86400 s.
        QVERIFY2(qAbs(age.captured(1).toLongLong() - 24 * 3600) <= 60, qPrintable(age.captured(1)));
    }

    // Sessions outlive a restart, kept as hashes in a file that is the owner's alone.
    void sessionsSurviveARestart()
    {
        QTemporaryDir dir;
        // The data subdirectory does not yet exist in the temporary directory, so the server has
        // to create it.
        const QString file = dir.filePath(QStringLiteral("data/phone-sessions.json"));
        m_server = makeServer(file);
        const QByteArray cookie = pair();
        QVERIFY(!cookie.isEmpty());
        const QByteArray csrf = pageToken(cookie);
        m_server.reset();

        QFile stored(file);
        QVERIFY(stored.open(QIODevice::ReadOnly));
        struct stat mode{};
        QCOMPARE(::stat(QFile::encodeName(file).constData(), &mode), 0);
        // Only the owner may read or write the file, and only the permission bits are compared.
        QCOMPARE(mode.st_mode & 0777, 0600u);
        const QByteArray content = stored.readAll();
        QVERIFY(content.contains("127.0.0.1"));
        // The file records the phone's address but neither the raw cookie nor the raw page token.
        QVERIFY(!content.contains(cookie) && !content.contains(csrf));

        m_server = makeServer(file);
        // A server restarted from the same file recognises the cookie and hands the page the same
        // token.
        QCOMPARE(pageToken(cookie), csrf);
        m_server->endSessions();
        m_server = makeServer(file);
        // After endSessions() the file must no longer grant the cookie anything, so the restarted
        // server serves a page without a token.
        QVERIFY(pageToken(cookie).isEmpty());
    }

    // Ending every session also ends the code shown until then; the next pairs.
    void endingSessionsMakesANewCode()
    {
        const QByteArray code = m_server->sessions().pairingCode();
        m_server->endSessions();
        // Ending the sessions also rotates the code, so a code photographed earlier stops working.
        QVERIFY(m_server->sessions().pairingCode() != code);
        QCOMPARE(exchange(port(), get("/pair?code=" + code)).status, 403);
        QCOMPARE(exchange(port(), get("/pair?code=" + m_server->sessions().pairingCode())).status, 303);
    }

    // An address locked out for one code may still use a code shown after that.
    void lockedOutAddressMayUseANewCode()
    {
        for (int i = 0; i < PhoneSessions::wrongCodesAllowed; ++i)
            QCOMPARE(exchange(port(), get("/pair?code=00000000000" + QByteArray::number(i))).status, 403);
        QCOMPARE(exchange(port(), get("/pair?code=" + m_server->sessions().pairingCode())).status, 429);
        // The lockout belonged to the old code. The new code from endSessions() is accepted from
        // the same address.
        m_server->endSessions();
        QCOMPARE(exchange(port(), get("/pair?code=" + m_server->sessions().pairingCode())).status, 303);
    }

    // None of these requests has a session, so each limit must act before any authentication.
    void oversizedRequests_data()
    {
        QTest::addColumn<QByteArray>("request");
        QTest::addColumn<int>("status");
        QTest::newRow("body") << QByteArray("POST /press/reset HTTP/1.1\r\nHost: x\r\nContent-Length: 100000\r\nConnection: close\r\n\r\n")
                                     + QByteArray(100000, 'x') << 413;
        // The chunk size is hexadecimal: "10000" declares 0x10000 bytes, that is 65536, in a
        // single chunk.
        QTest::newRow("chunked body") << QByteArray("POST /press/reset HTTP/1.1\r\nHost: x\r\nTransfer-Encoding: chunked\r\nConnection: close\r\n\r\n")
                                                 + "10000\r\n" + QByteArray(0x10000, 'x') + "\r\n" << 413;
        // A single header line of 40000 bytes.
        QTest::newRow("header line") << "GET / HTTP/1.1\r\nHost: x\r\nX-Filler: " + QByteArray(40000, 'a') + "\r\n\r\n" << 431;
        QByteArray headers;
        for (int i = 0; i < 40; ++i)
            headers += "X-Filler-" + QByteArray::number(i) + ": 1\r\n";
        // Forty short header lines, each small, but too many in total.
        QTest::newRow("headers") << "GET / HTTP/1.1\r\nHost: x\r\n" + headers + "Connection: close\r\n\r\n" << 431;
        // A target of more than 9000 characters.
        QTest::newRow("path") << "GET /" + QByteArray(9000, 'a') + " HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n" << 414;
    }

    void oversizedRequests()
    {
        QFETCH(QByteArray, request);
        QFETCH(int, status);
        QCOMPARE(exchange(port(), request).status, status);
    }

    // One address holds at most its share of the connections: beyond it the server closes at
    // once, another address is still served, and a closed connection makes room again.
    void connectionsAreBoundedPerAddress()
    {
        std::vector<std::unique_ptr<QTcpSocket>> held;
        for (unsigned i = 0; i < PhoneServer::maxConnectionsPerAddress; ++i) {
            held.push_back(std::make_unique<QTcpSocket>());
            QVERIFY(held.back()->bind(QHostAddress(QStringLiteral("127.0.0.2")), 0));
            held.back()->connectToHost(QHostAddress::LocalHost, port());
            QVERIFY(held.back()->waitForConnected(3000));
        }
        QTcpSocket beyond;
        QVERIFY(beyond.bind(QHostAddress(QStringLiteral("127.0.0.2")), 0));
        beyond.connectToHost(QHostAddress::LocalHost, port());
        // The kernel still completes the handshake. The limit shows when the server closes the
        // connection without a reply.
        QVERIFY(beyond.waitForConnected(3000));
        beyond.write(get("/"));
        QVERIFY(beyond.state() == QAbstractSocket::UnconnectedState || beyond.waitForDisconnected(3000));
        QCOMPARE(exchange(port(), get("/")).status, 200);

        held.back()->abort();
        held.pop_back();
        QTRY_COMPARE_WITH_TIMEOUT(exchangeFrom(QHostAddress(QStringLiteral("127.0.0.2")), port(), get("/")).status, 200, 5000);
    }

    // A session's newest live pages push out its oldest: a reloaded page is served at once,
    // and one session cannot hold more.
    void liveStreamsPerSessionAreBounded()
    {
        const QByteArray cookie = pair();
        std::vector<std::unique_ptr<QTcpSocket>> pages;
        // Opens two more streams than the limit, each accepted with 200 as it arrives.
        for (int i = 0; i < PhoneServer::streamsPerSession + 2; ++i) {
            pages.push_back(std::make_unique<QTcpSocket>());
            pages.back()->connectToHost(QHostAddress::LocalHost, port());
            QVERIFY(pages.back()->waitForConnected(3000));
            pages.back()->write("GET /events HTTP/1.1\r\nHost: x\r\nCookie: lumetra_phone=" + cookie + "\r\n\r\n");
            QCOMPARE(readReply(*pages.back()).status, 200);
        }
        // The two oldest streams are closed by the server. This makes room for each newer stream.
        QVERIFY(pages[0]->state() == QAbstractSocket::UnconnectedState || pages[0]->waitForDisconnected(3000));
        QVERIFY(pages[1]->state() == QAbstractSocket::UnconnectedState || pages[1]->waitForDisconnected(3000));
        // After the two evictions exactly the limit remains, and the newest stream is still among
        // them.
        QTRY_COMPARE(m_server->streams(), PhoneServer::streamsPerSession);
        QVERIFY(pages.back()->state() == QAbstractSocket::ConnectedState);
    }

    // Stopping does not wait for slow or live connections.
    void stopsAtOnce()
    {
        const QByteArray cookie = pair();
        QTcpSocket page;
        page.connectToHost(QHostAddress::LocalHost, port());
        QVERIFY(page.waitForConnected(3000));
        page.write("GET /events HTTP/1.1\r\nHost: x\r\nCookie: lumetra_phone=" + cookie + "\r\n\r\n");
        QCOMPARE(readReply(page).status, 200);
        QTcpSocket slow;
        slow.connectToHost(QHostAddress::LocalHost, port());
        QVERIFY(slow.waitForConnected(3000));
        // A request cut off in the middle of a header name, so the server is left waiting for the
        // rest.
        slow.write("GET / HTTP/1.1\r\nHo");
        QVERIFY(slow.waitForBytesWritten(3000));
        // Waits until the server counts the live stream, so the stop has one open stream to end.
        QTRY_COMPARE(m_server->streams(), 1);
        QElapsedTimer clock;
        clock.start();
        m_server.reset();
        qInfo() << "server stopped in" << clock.nsecsElapsed() / 1000 << "us";
        // Destroying the server must take less than 100 ms, despite the stream and the half-read
        // request.
        QVERIFY2(clock.elapsed() < 100, qPrintable(QString::number(clock.elapsed())));
        // The live page's connection is closed as part of stopping.
        QVERIFY(page.state() == QAbstractSocket::UnconnectedState || page.waitForDisconnected(3000));
    }

    // A hostile host on the track's network, each of its ways, while a paired phone presses ten
    // times: every press is answered and taken, and the server's memory and descriptors stay
    // bounded. (bench/phone-attacks.py runs the same against the whole program for 30 s.)
    void attacks_data()
    {
        QTest::addColumn<int>("connections");
        QTest::addColumn<QByteArray>("opening");
        QTest::addColumn<QByteArray>("drip");
        QTest::addColumn<bool>("reopen");

        QByteArray headerLines;
        // At least 4096 bytes of distinct filler lines. Sent as the drip on every tick, they mean
        // the header never ends.
        while (headerLines.size() < 4096)
            headerLines += "X-Filler-" + QByteArray::number(headerLines.size()) + ": " + QByteArray(60, 'a') + "\r\n";
        QTest::newRow("endless header lines") << 1 << QByteArray("GET / HTTP/1.1\r\nHost: x\r\n") << headerLines << true;
        // After the chunked header, each tick adds one more chunk of 0x1000 bytes, 4096, so the
        // body never ends.
        QTest::newRow("huge chunked body")
            << 1 << QByteArray("POST /press/reset HTTP/1.1\r\nHost: x\r\nTransfer-Encoding: chunked\r\n\r\n")
            << "1000\r\n" + QByteArray(0x1000, 'x') + "\r\n" << true;
        // Each of the 200 sockets adds one byte per tick to an unfinished header line.
        QTest::newRow("200 slow connections") << 200 << QByteArray("GET / HTTP/1.1\r\n") << QByteArray("X") << true;
        // The sockets send nothing at all and are reopened whenever the server closes one.
        QTest::newRow("33 silent sockets reopened") << 33 << QByteArray() << QByteArray() << true;
        QTest::newRow("200 live streams on one session")
            << 200 << QByteArray("GET /events HTTP/1.1\r\nHost: x\r\nCookie: lumetra_phone=%COOKIE%\r\n\r\n") << QByteArray()
            << true;
        // No reopening, so the count of sockets stays fixed at 1500 whatever the server does.
        QTest::newRow("1500 idle connections") << 1500 << QByteArray() << QByteArray() << false;
    }

    void attacks()
    {
        // Runs are skipped when LUMETRA_EMULATED is set to a non-empty value.
        if (!qEnvironmentVariableIsEmpty("LUMETRA_EMULATED"))
            QSKIP("the attackers' pace is the emulator's here; the bounds are the library's, checked natively");
        QFETCH(int, connections);
        QFETCH(QByteArray, opening);
        QFETCH(QByteArray, drip);
        QFETCH(bool, reopen);

        const QByteArray cookie = pair();
        const QByteArray csrf = pageToken(cookie);
        QVERIFY(!csrf.isEmpty());
        if (opening.contains("%COOKIE%")) {
            // Pairs a second session from the hostile address, so the 200 streams load a session
            // that is not the phone's.
            const Reply paired = exchangeFrom(QHostAddress(QStringLiteral("127.0.0.2")), port(),
                                              get("/pair?code=" + m_server->sessions().pairingCode()));
            const QByteArray setCookie = header(paired, "Set-Cookie");
            QCOMPARE(paired.status, 303);
            // Takes the 32 characters after '=' as the cookie value.
            opening.replace("%COOKIE%", setCookie.mid(setCookie.indexOf('=') + 1, 32));
        }
        // One fixed press request, reused ten times. The clock never moves here, so fresh() stays
        // valid throughout.
        const QByteArray press = "POST /press/signal HTTP/1.1\r\nHost: x\r\nCookie: lumetra_phone=" + cookie
                                 + "\r\nX-Lumetra-Token: " + csrf + "\r\n" + fresh()
                                 + "Content-Length: 0\r\nConnection: close\r\n\r\n";
        // The baseline is taken after pairing and before any hostile socket opens, so the growth
        // measured covers only the flood.
        const qint64 idleBytes = residentBytes();
        const int idleDescriptors = openDescriptors();

        Attacker attacker(port(), connections, opening, drip, reopen);
        qint64 peakBytes = 0;
        int peakServerDescriptors = 0;
        int answered = 0;
        const auto attack = [&] {
            // The attack's own pace: a round every 20 ms.
            for (int round = 0; round < 5; ++round) {
                attacker.tick();
                QTest::qWait(20);
                peakBytes = qMax(peakBytes, residentBytes());
                // The hostile sockets and the baseline are subtracted from all open descriptors,
                // leaving roughly the server's own. For example, 250 open minus 20 idle minus 200
                // sockets gives 30.
                peakServerDescriptors = qMax(peakServerDescriptors, openDescriptors() - idleDescriptors - attacker.sockets());
            }
        };
        attack();
        for (int i = 0; i < 10; ++i) {
            if (exchange(port(), press).status == 202)
                ++answered;
            attack();
        }
        // Every press must also be claimed by the queued handler, not just answered.
        QTRY_COMPARE(m_presses.size(), 10);
        QCOMPARE(answered, 10);
        qInfo("%s: memory +%.1f MB at most, server descriptors +%d at most, %d connections reopened", QTest::currentDataTag(),
              double(peakBytes - idleBytes) / 1e6, peakServerDescriptors, attacker.reopened());
        // Under the sanitizers' quarantine or an emulator the growth is not the server's own.
        if (ProgramUnderTest::residentSizeIsTheProgramsOwn())
            QVERIFY2(peakBytes - idleBytes < 10 * 1000 * 1000, qPrintable(QString::number(peakBytes - idleBytes)));
        // The server may hold no more than one address's share of connections, plus 4 descriptors
        // of slack.
        QVERIFY2(peakServerDescriptors <= int(PhoneServer::maxConnectionsPerAddress) + 4,
                 qPrintable(QString::number(peakServerDescriptors)));
    }

    // A live page hears every change at once, and its stream ends with the sessions.
    void liveStateAndDisconnect()
    {
        const QByteArray cookie = pair();
        const QByteArray csrf = pageToken(cookie);
        QTcpSocket page;
        page.connectToHost(QHostAddress::LocalHost, port());
        QVERIFY(page.waitForConnected(3000));
        page.write("GET /events HTTP/1.1\r\nHost: x\r\nCookie: lumetra_phone=" + cookie + "\r\n\r\n");
        QCOMPARE(readReply(page).status, 200);
        // 204 on /session confirms the cookie is still valid before anything changes.
        QCOMPARE(exchange(port(), get("/session", "Cookie: lumetra_phone=" + cookie + "\r\n")).status, 204);

        QElapsedTimer clock;
        clock.start();
        // The published JSON must reach the open stream as a data line within 100 ms.
        m_server->publish("{\"reds\":[true,false,false,false]}");
        QByteArray stream;
        while (!stream.contains("\"reds\":[true") && clock.elapsed() < 5000) {
            if (page.waitForReadyRead(100))
                stream += page.readAll();
        }
        QVERIFY(stream.contains("data: {\"reds\":[true,false,false,false]}"));
        QVERIFY2(clock.elapsed() < 100, qPrintable(QString::number(clock.elapsed())));

        // The page is told its session ended, not just that its stream broke.
        m_server->endSessions();
        // The server itself closes the stream when the sessions end.
        QVERIFY(page.state() == QAbstractSocket::UnconnectedState || page.waitForDisconnected(5000));
        stream += page.readAll();
        // Shows the last 200 bytes of the stream if the ended event is missing.
        QVERIFY2(stream.contains("event: ended\ndata: {}\n\n"), stream.right(200).constData());
        // After the end the same cookie gets 401 on /session and on a press, and the page loses
        // its buttons.
        QCOMPARE(exchange(port(), get("/session", "Cookie: lumetra_phone=" + cookie + "\r\n")).status, 401);
        const Reply press = exchange(port(), "POST /press/reset HTTP/1.1\r\nHost: x\r\nCookie: lumetra_phone=" + cookie
                                                 + "\r\nX-Lumetra-Token: " + csrf + "\r\n" + fresh()
                                                 + "Content-Length: 0\r\nConnection: close\r\n\r\n");
        QCOMPARE(press.status, 401);
        QCOMPARE(exchange(port(), get("/", "Cookie: lumetra_phone=" + cookie + "\r\n")).body.contains("/press/"), false);
    }
};

// Runs the tests under a core application without a GUI. Its event loop serves the server and the
// test sockets alike.
QTEST_GUILESS_MAIN(TestPhoneServer)
#include "tst_phoneserver.moc"
