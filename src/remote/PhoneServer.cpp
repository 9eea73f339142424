#include "PhoneServer.h"

#include <QCoreApplication>
#include <QDate>
#include <QDateTime>
#include <QLoggingCategory>

#include <microhttpd.h>
#include <netinet/in.h>

#include <algorithm>
#include <chrono>
#include <cstdarg>
#include <cstring>

#include "ConstantTime.h"
#include "OperatorButton.h"
#include "PhonePage.h"

Q_LOGGING_CATEGORY(lcPhoneServer, "lumetra.phone")

namespace {

const char cookieName[] = "lumetra_phone";
const char tokenHeader[] = "X-Lumetra-Token";
// What the page last heard (the live stream's last event id) and how long before the tap.
const char seenHeader[] = "X-Lumetra-Seen";
const char ageHeader[] = "X-Lumetra-Age";
const char pressPrefix[] = "/press/";

// The buttons a phone may press, by the names its page uses.
bool knownButton(const std::string &name)
{
    return OperatorButton::fromName(QString::fromStdString(name)).has_value();
}

void replace(std::string &text, const std::string &what, const std::string &with)
{
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + with.size()))
        text.replace(at, what.size(), with);
}

std::string escapeHtml(const QString &text)
{
    return text.toHtmlEscaped().toStdString();
}

const char *value(MHD_Connection *connection, MHD_ValueKind kind, const char *key)
{
    return MHD_lookup_connection_value(connection, kind, key);
}

QString clientAddress(MHD_Connection *connection)
{
    const MHD_ConnectionInfo *info = MHD_get_connection_info(connection, MHD_CONNECTION_INFO_CLIENT_ADDRESS);
    if (!info || !info->client_addr)
        return QString();
    QHostAddress address(info->client_addr);
    // An IPv4 phone on a dual-stack socket reads as its IPv4 address.
    bool ok = false;
    const quint32 v4 = address.toIPv4Address(&ok);
    return ok ? QHostAddress(v4).toString() : address.toString();
}

// Sends `body` with the headers every answer carries, and `headers` besides.
int respond(MHD_Connection *connection, int status, const std::string &body, const char *type,
            std::initializer_list<std::pair<const char *, std::string>> headers = {})
{
    MHD_Response *response =
        MHD_create_response_from_buffer(body.size(), const_cast<char *>(body.data()), MHD_RESPMEM_MUST_COPY);
    if (!response)
        return MHD_NO;
    if (type)
        MHD_add_response_header(response, "Content-Type", type);
    MHD_add_response_header(response, "Cache-Control", "no-store");
    MHD_add_response_header(response, "X-Frame-Options", "DENY");
    MHD_add_response_header(response, "X-Content-Type-Options", "nosniff");
    MHD_add_response_header(response, "Referrer-Policy", "no-referrer");
    MHD_add_response_header(response, "Content-Security-Policy",
                            "default-src 'none'; script-src 'unsafe-inline'; style-src 'unsafe-inline'; "
                            "connect-src 'self'; img-src 'self' data:; form-action 'self'; frame-ancestors 'none'");
    for (const auto &header : headers)
        MHD_add_response_header(response, header.first, header.second.c_str());
    const int queued = MHD_queue_response(connection, unsigned(status), response);
    MHD_destroy_response(response);
    return queued;
}

// `text` in the operator's language.
int plain(MHD_Connection *connection, int status, const char *text)
{
    return respond(connection, status, QCoreApplication::translate("PhoneServer", text).toStdString() + '\n',
                   "text/plain; charset=utf-8");
}

} // namespace

// What one request has read so far.
struct PhoneServer::Request
{
    size_t bodyBytes = 0;
    // A press waiting for the screen (0: none).
    int press = 0;
};

// One live page: what it has seen, and what of its last event is still to go out.
struct PhoneServer::Stream
{
    PhoneServer *server = nullptr;
    MHD_Connection *connection = nullptr;
    QByteArray token;
    quint64 generation = 0;
    quint64 seen = 0;
    qint64 sentAtMs = 0;
    bool ended = false;
    // The session ended and the page has been told so.
    bool farewell = false;
    bool suspended = false;
    std::string pending;
    size_t pendingAt = 0;
};

struct PhoneServerCallbacks
{
    static MHD_Result answer(void *cls, MHD_Connection *connection, const char *url, const char *method,
                             const char *, const char *, size_t *uploadDataSize, void **context)
    {
        auto *server = static_cast<PhoneServer *>(cls);
        auto *request = static_cast<PhoneServer::Request *>(*context);
        if (!request) {
            // Everything is checked before the body is read: a refused request is answered
            // and its connection closed without reading more.
            *context = request = new PhoneServer::Request;
            if (size_t(MHD_get_connection_values(connection, MHD_HEADER_KIND, nullptr, nullptr))
                > PhoneServer::maxHeaders) {
                server->noteLimit("too many headers (431)");
                return MHD_Result(plain(connection, 431, QT_TRANSLATE_NOOP("PhoneServer", "Слишком много заголовков")));
            }
            if (std::strlen(url) > PhoneServer::maxPathBytes) {
                server->noteLimit("path too long (414)");
                return MHD_Result(respond(connection, 414, std::string(), nullptr));
            }
            const char *length = value(connection, MHD_HEADER_KIND, MHD_HTTP_HEADER_CONTENT_LENGTH);
            if (value(connection, MHD_HEADER_KIND, MHD_HTTP_HEADER_TRANSFER_ENCODING)
                || (length && std::strtoull(length, nullptr, 10) > PhoneServer::maxBodyBytes)) {
                server->noteLimit("request body too large or chunked (413)");
                return MHD_Result(respond(connection, 413, std::string(), nullptr));
            }
            return MHD_YES;
        }
        if (request->press)
            return MHD_Result(server->answerPress(connection, request));
        if (*uploadDataSize != 0) {
            // A press has no body; what little the limit lets through is read and dropped.
            request->bodyBytes += *uploadDataSize;
            *uploadDataSize = 0;
            return MHD_YES;
        }
        return MHD_Result(server->route(connection, request, url, method));
    }

    static void completed(void *cls, MHD_Connection *, void **context, MHD_RequestTerminationCode)
    {
        auto *request = static_cast<PhoneServer::Request *>(*context);
        if (request && request->press) {
            auto *server = static_cast<PhoneServer *>(cls);
            std::lock_guard<std::mutex> lock(server->m_stateMutex);
            server->m_presses.erase(request->press);
        }
        delete request;
        *context = nullptr;
    }

    static ssize_t readStream(void *cls, uint64_t, char *buffer, size_t max)
    {
        auto *stream = static_cast<PhoneServer::Stream *>(cls);
        PhoneServer *server = stream->server;
        std::lock_guard<std::mutex> lock(server->m_stateMutex);
        if (stream->pendingAt >= stream->pending.size()) {
            if (server->m_stopping || stream->ended || stream->farewell)
                return MHD_CONTENT_READER_END_OF_STREAM;
            if (server->m_sessionGeneration != stream->generation || !server->m_sessions.find(stream->token)) {
                // The page is told that its session is over, not just that the stream broke.
                stream->farewell = true;
                stream->pending = "event: ended\ndata: {}\n\n";
                stream->pendingAt = 0;
                return PhoneServerCallbacks::copy(stream, buffer, max);
            }
            // Each event's id is the program's clock as it goes out: a press says which it heard.
            const qint64 now = server->m_clock.nowMs();
            const std::string id = "id: " + std::to_string(now) + '\n';
            if (server->m_stateVersion != stream->seen) {
                stream->seen = server->m_stateVersion;
                // A lost stream is opened again soon: a page without the program disables its buttons.
                stream->pending = (stream->pending.empty() ? "retry: 1000\n" : "") + id + "data: " + server->m_state.toStdString() + "\n\n";
            } else if (now - stream->sentAtMs >= PhoneServer::heartbeatMs) {
                stream->pending = id + "event: ping\ndata: {}\n\n";
            } else {
                // Nothing to say: the stream waits without a thread until a state or a beat.
                stream->suspended = true;
                MHD_suspend_connection(stream->connection);
                return 0;
            }
            stream->pendingAt = 0;
            stream->sentAtMs = now;
        }
        return copy(stream, buffer, max);
    }

    // What of the stream's last event still fits.
    static ssize_t copy(PhoneServer::Stream *stream, char *buffer, size_t max)
    {
        const size_t size = std::min(max, stream->pending.size() - stream->pendingAt);
        std::memcpy(buffer, stream->pending.data() + stream->pendingAt, size);
        stream->pendingAt += size;
        return ssize_t(size);
    }

    static void streamClosed(void *cls)
    {
        auto *stream = static_cast<PhoneServer::Stream *>(cls);
        {
            std::lock_guard<std::mutex> lock(stream->server->m_stateMutex);
            stream->server->m_streams.remove(stream);
        }
        delete stream;
    }

    // The library's own refusals (connection limits, memory, timeouts), once each. Its
    // messages are logged as written, without their arguments: a request's address may hold a
    // pairing code.
    static void libraryLog(void *cls, const char *format, va_list)
    {
        std::string text(format);
        while (!text.empty() && (text.back() == '\n' || text.back() == ' '))
            text.pop_back();
        static_cast<PhoneServer *>(cls)->noteLimit(text);
    }
};

PhoneServer::PhoneServer(const QHostAddress &address, quint16 port, std::function<QByteArray()> csv,
                         const QString &sessionsFile, Clock &clock, QObject *parent)
    : QObject(parent)
    , m_csv(std::move(csv))
    , m_sessions(sessionsFile)
    , m_page(PhonePage::load(QStringLiteral("phone.html")).toStdString())
    , m_pairPage(PhonePage::load(QStringLiteral("pair.html")).toStdString())
    , m_clock(clock)
{
    sockaddr_storage bound{};
    unsigned flags = MHD_USE_INTERNAL_POLLING_THREAD | MHD_USE_EPOLL | MHD_ALLOW_SUSPEND_RESUME | MHD_USE_ERROR_LOG;
    if (address.protocol() == QAbstractSocket::IPv6Protocol) {
        auto *in6 = reinterpret_cast<sockaddr_in6 *>(&bound);
        in6->sin6_family = AF_INET6;
        in6->sin6_port = htons(port);
        const Q_IPV6ADDR bytes = address.toIPv6Address();
        std::memcpy(&in6->sin6_addr, &bytes, sizeof bytes);
        flags |= MHD_USE_IPv6;
    } else {
        auto *in4 = reinterpret_cast<sockaddr_in *>(&bound);
        in4->sin_family = AF_INET;
        in4->sin_port = htons(port);
        in4->sin_addr.s_addr = htonl(address == QHostAddress::Any ? INADDR_ANY : address.toIPv4Address());
    }
    m_daemon = MHD_start_daemon(
        flags, port, nullptr, nullptr, &PhoneServerCallbacks::answer, this,
        // First, so that every message of the library comes here.
        MHD_OPTION_EXTERNAL_LOGGER, &PhoneServerCallbacks::libraryLog, this,
        MHD_OPTION_SOCK_ADDR, reinterpret_cast<sockaddr *>(&bound),
        MHD_OPTION_CONNECTION_MEMORY_LIMIT, size_t(connectionMemoryBytes),
        MHD_OPTION_CONNECTION_LIMIT, unsigned(maxConnections),
        MHD_OPTION_PER_IP_CONNECTION_LIMIT, unsigned(maxConnectionsPerAddress),
        MHD_OPTION_CONNECTION_TIMEOUT, unsigned(idleTimeoutS),
        MHD_OPTION_NOTIFY_COMPLETED, &PhoneServerCallbacks::completed, this,
        MHD_OPTION_END);
    if (!m_daemon)
        return;
    const MHD_DaemonInfo *info = MHD_get_daemon_info(m_daemon, MHD_DAEMON_INFO_BIND_PORT);
    m_port = info ? info->port : port;
    qCInfo(lcPhoneServer) << "phone page listening on port" << m_port;
    m_beat = std::thread([this] { beat(); });
}

PhoneServer::~PhoneServer()
{
    if (!m_daemon)
        return;
    {
        std::lock_guard<std::mutex> lock(m_stateMutex);
        m_stopping = true;
        // A suspended stream or press must be resumed before the library stops; it then ends.
        wakeStreams();
        for (auto &waiting : m_presses) {
            if (waiting.second.state == Press::Waiting)
                decide(waiting.second, PhonePress::Verdict::Late);
        }
    }
    m_beatWake.notify_all();
    m_beat.join();
    MHD_stop_daemon(m_daemon);
}

void PhoneServer::beat()
{
    pthread_setname_np(pthread_self(), "phone-beat");
    std::unique_lock<std::mutex> lock(m_stateMutex);
    while (!m_stopping) {
        // Often enough that no page waits much beyond a heartbeat for its ping, and no phone
        // much beyond a press's time for its answer.
        m_beatWake.wait_for(lock, std::chrono::milliseconds(beatTickMs));
        const qint64 now = m_clock.nowMs();
        for (Stream *stream : m_streams) {
            if (stream->suspended && now - stream->sentAtMs >= heartbeatMs) {
                stream->suspended = false;
                MHD_resume_connection(stream->connection);
            }
        }
        // A press the screen did not get to in time is refused: it would act late.
        for (auto &waiting : m_presses) {
            Press &press = waiting.second;
            if (press.state == Press::Waiting && press.press.verdict(now) != PhonePress::Verdict::Fresh)
                decide(press, PhonePress::Verdict::Late);
        }
    }
}

void PhoneServer::decide(Press &press, PhonePress::Verdict verdict)
{
    press.state = verdict == PhonePress::Verdict::Fresh ? Press::Taken : Press::Refused;
    MHD_resume_connection(press.connection);
}

bool PhoneServer::takePress(int id)
{
    std::lock_guard<std::mutex> lock(m_stateMutex);
    const auto it = m_presses.find(id);
    if (it == m_presses.end() || it->second.state != Press::Waiting)
        return false;
    decide(it->second, it->second.press.verdict(m_clock.nowMs()));
    return it->second.state == Press::Taken;
}

void PhoneServer::wakeStreams()
{
    for (Stream *stream : m_streams) {
        if (stream->suspended) {
            stream->suspended = false;
            MHD_resume_connection(stream->connection);
        }
    }
}

void PhoneServer::noteLimit(const std::string &cause)
{
    {
        std::lock_guard<std::mutex> lock(m_logMutex);
        if (!m_logged.insert(cause).second)
            return;
    }
    qCWarning(lcPhoneServer).noquote() << "phone page refused:" << QString::fromStdString(cause)
                                       << "(logged once)";
}

void PhoneServer::publish(const QByteArray &stateJson)
{
    std::lock_guard<std::mutex> lock(m_stateMutex);
    m_state = stateJson;
    ++m_stateVersion;
    wakeStreams();
}

void PhoneServer::endSessions()
{
    m_sessions.endAll();
    std::lock_guard<std::mutex> lock(m_stateMutex);
    ++m_sessionGeneration;
    wakeStreams();
}

int PhoneServer::streams() const
{
    std::lock_guard<std::mutex> lock(m_stateMutex);
    return int(m_streams.size());
}

std::optional<PhoneSessions::Session> PhoneServer::session(MHD_Connection *connection) const
{
    const char *token = value(connection, MHD_COOKIE_KIND, cookieName);
    if (!token || !*token)
        return std::nullopt;
    return m_sessions.find(QByteArray(token));
}

// What a page of another site cannot send: our token in a header (it cannot read it, and
// setting the header makes its request need our permission), and, where the browser says
// where a request comes from, this very origin.
bool PhoneServer::sameSite(MHD_Connection *connection) const
{
    if (const char *origin = value(connection, MHD_HEADER_KIND, "Origin")) {
        const char *host = value(connection, MHD_HEADER_KIND, MHD_HTTP_HEADER_HOST);
        if (!host || std::string(origin) != std::string("http://") + host)
            return false;
    }
    if (const char *site = value(connection, MHD_HEADER_KIND, "Sec-Fetch-Site")) {
        if (std::strcmp(site, "same-origin") != 0 && std::strcmp(site, "none") != 0)
            return false;
    }
    return true;
}

int PhoneServer::pairingPage(MHD_Connection *connection, int status, const QString &message) const
{
    std::string page = m_pairPage;
    replace(page, "{{MESSAGE}}", escapeHtml(message));
    return respond(connection, status, page, "text/html; charset=utf-8");
}

int PhoneServer::route(MHD_Connection *connection, Request *request, const std::string &path, const std::string &method)
{
    const bool get = method == MHD_HTTP_METHOD_GET;
    if (get && path == "/") {
        const auto paired = session(connection);
        if (!paired)
            return pairingPage(connection, 200, QString());
        std::string page = m_page;
        replace(page, "{{TOKEN}}", paired->csrf.toStdString());
        replace(page, "{{ADDRESS}}", escapeHtml(paired->address));
        return respond(connection, 200, page, "text/html; charset=utf-8");
    }

    if (get && path == "/pair") {
        if (!sameSite(connection))
            return pairingPage(connection, 403,
                               QCoreApplication::translate("PhoneServer", "Откройте адрес с панели оператора прямо на телефоне."));
        const QString address = clientAddress(connection);
        const char *code = value(connection, MHD_GET_ARGUMENT_KIND, "code");
        PhoneSessions::Session made;
        switch (m_sessions.pair(QByteArray(code ? code : ""), address, &made)) {
        case PhoneSessions::PairResult::Paired: {
            const qint64 seconds = qMax<qint64>(1, QDateTime::currentDateTimeUtc().secsTo(made.expires));
            const QString cookie = QStringLiteral("%1=%2; Path=/; Max-Age=%3; HttpOnly; SameSite=Strict")
                                       .arg(QLatin1String(cookieName), QLatin1String(made.token))
                                       .arg(seconds);
            qCInfo(lcPhoneServer).noquote() << "phone paired:" << address;
            emit paired(address);
            return respond(connection, 303, std::string(), nullptr,
                           {{"Set-Cookie", cookie.toStdString()}, {"Location", "/"}});
        }
        case PhoneSessions::PairResult::WrongCode:
            qCWarning(lcPhoneServer).noquote() << "wrong phone pairing code from" << address;
            return pairingPage(connection, 403,
                               QCoreApplication::translate("PhoneServer", "Код не подошёл или уже использован. Покажите QR-код с панели оператора ещё раз."));
        case PhoneSessions::PairResult::Blocked:
            noteLimit("wrong pairing codes from one address (429)");
            return pairingPage(connection, 429,
                               QCoreApplication::translate("PhoneServer", "Слишком много неверных кодов. Попробуйте позже."));
        }
    }

    // Whether this phone is still paired: a page whose stream is refused asks why.
    if (get && path == "/session") {
        if (!session(connection))
            return plain(connection, 401, QT_TRANSLATE_NOOP("PhoneServer", "Телефон не сопряжён"));
        return respond(connection, 204, std::string(), nullptr);
    }

    if (get && path == "/events") {
        const auto paired = session(connection);
        if (!paired)
            return plain(connection, 401, QT_TRANSLATE_NOOP("PhoneServer", "Телефон не сопряжён"));
        return openStream(connection, *paired);
    }

    if (method == MHD_HTTP_METHOD_POST && path.compare(0, std::strlen(pressPrefix), pressPrefix) == 0
        && knownButton(path.substr(std::strlen(pressPrefix)))) {
        const auto paired = session(connection);
        if (!paired)
            return plain(connection, 401, QT_TRANSLATE_NOOP("PhoneServer", "Телефон не сопряжён"));
        const char *token = value(connection, MHD_HEADER_KIND, tokenHeader);
        if (!sameSite(connection) || !token || !ConstantTime::equal(QByteArray(token), paired->csrf))
            return plain(connection, 403, QT_TRANSLATE_NOOP("PhoneServer", "Запрос не со страницы пульта"));
        return acceptPress(connection, request, path.substr(std::strlen(pressPrefix)), paired->name);
    }

    if (get && path == "/record.csv") {
        if (!session(connection))
            return plain(connection, 401, QT_TRANSLATE_NOOP("PhoneServer", "Телефон не сопряжён"));
        const QString name = QStringLiteral("race-record-%1.csv").arg(QDate::currentDate().toString(Qt::ISODate));
        // The byte order mark lets a spreadsheet read the file as UTF-8.
        return respond(connection, 200, "\xEF\xBB\xBF" + m_csv().toStdString(), "text/csv; charset=utf-8",
                       {{"Content-Disposition", "attachment; filename=\"" + name.toStdString() + '"'}});
    }

    return respond(connection, 404, std::string(), nullptr);
}

// A press acts now or not at all: one the page saw too little for, or that comes too late, is
// refused at once; else it waits, suspended, for the screen to take it or for its time to pass.
int PhoneServer::acceptPress(MHD_Connection *connection, Request *request, const std::string &button,
                             const QString &session)
{
    const char *seen = value(connection, MHD_HEADER_KIND, seenHeader);
    const char *age = value(connection, MHD_HEADER_KIND, ageHeader);
    const qint64 now = m_clock.nowMs();
    Press press;
    press.connection = connection;
    press.press = PhonePress(QByteArray(seen ? seen : ""), QByteArray(age ? age : ""), now);
    const PhonePress::Verdict verdict = press.press.verdict(now);
    if (verdict != PhonePress::Verdict::Fresh) {
        noteLimit("a press too late or on a stale page (409)");
        return respond(connection, 409, verdict == PhonePress::Verdict::Late ? "{\"refused\":\"late\"}" : "{\"refused\":\"stale\"}",
                       "application/json");
    }
    int id = 0;
    {
        std::lock_guard<std::mutex> lock(m_stateMutex);
        if (m_presses.size() >= size_t(pendingPressesAllowed) || m_stopping) {
            noteLimit("presses waiting for the screen (429)");
            return plain(connection, 429, QT_TRANSLATE_NOOP("PhoneServer", "Слишком часто"));
        }
        id = ++m_lastPress;
        if (id <= 0)
            id = m_lastPress = 1;
        m_presses.emplace(id, press);
        request->press = id;
        MHD_suspend_connection(connection);
    }
    emit pressRequested(id, QString::fromStdString(button), session, clientAddress(connection));
    return MHD_YES;
}

int PhoneServer::answerPress(MHD_Connection *connection, Request *request)
{
    Press press;
    {
        std::lock_guard<std::mutex> lock(m_stateMutex);
        const auto it = m_presses.find(request->press);
        if (it == m_presses.end())
            return MHD_NO;
        press = it->second;
        m_presses.erase(it);
    }
    request->press = 0;
    if (press.state == Press::Taken)
        return respond(connection, 202, "{}", "application/json");
    noteLimit("a press too late or on a stale page (409)");
    return respond(connection, 409, "{\"refused\":\"late\"}", "application/json");
}

// Server-sent events: the state as it is now, then every change as it comes, and a comment
// line when nothing changed for a while (a dead phone shows as a failed write). The stream
// ends when its session does; a session's newest pages push out its oldest.
int PhoneServer::openStream(MHD_Connection *connection, const PhoneSessions::Session &session)
{
    auto *stream = new Stream;
    stream->server = this;
    stream->connection = connection;
    stream->token = session.token;
    {
        std::lock_guard<std::mutex> lock(m_stateMutex);
        stream->generation = m_sessionGeneration;
        stream->sentAtMs = m_clock.nowMs();
        int open = 0;
        for (auto it = m_streams.rbegin(); it != m_streams.rend(); ++it) {
            Stream *other = *it;
            if (other->ended || other->token != session.token || ++open < streamsPerSession)
                continue;
            other->ended = true;
            noteLimit("live pages of one session (the oldest ends)");
            if (other->suspended) {
                other->suspended = false;
                MHD_resume_connection(other->connection);
            }
        }
        m_streams.push_back(stream);
    }
    MHD_Response *response = MHD_create_response_from_callback(MHD_SIZE_UNKNOWN, 4096, &PhoneServerCallbacks::readStream,
                                                              stream, &PhoneServerCallbacks::streamClosed);
    if (!response) {
        PhoneServerCallbacks::streamClosed(stream);
        return MHD_NO;
    }
    MHD_add_response_header(response, "Content-Type", "text/event-stream");
    MHD_add_response_header(response, "Cache-Control", "no-store");
    MHD_add_response_header(response, "X-Accel-Buffering", "no");
    // An ended stream ends its connection too: the page sees it at once.
    MHD_add_response_header(response, "Connection", "close");
    MHD_add_response_header(response, "X-Content-Type-Options", "nosniff");
    const int queued = MHD_queue_response(connection, 200, response);
    MHD_destroy_response(response);
    return queued;
}
