#include "PhoneServer.h"

#include <QCoreApplication>
#include <QFile>
#include <QLoggingCategory>
#include <QUrl>

#include <chrono>
#include <thread>

#include "ConstantTime.h"
#include "PhoneConnectionPool.h"
#include "PhonePage.h"

Q_LOGGING_CATEGORY(lcPhoneServer, "lumetra.phone")

// The pages are in a static library's resources, which register only when asked to.
static void registerPages()
{
    Q_INIT_RESOURCE(phone);
}

namespace {

const char cookieName[] = "lumetra_phone";
const char tokenHeader[] = "X-Lumetra-Token";

// A page in the operator's language.
std::string resource(const QString &path)
{
    registerPages();
    QFile file(path);
    file.open(QIODevice::ReadOnly);
    return PhonePage::translated(QString::fromUtf8(file.readAll())).toStdString();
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

QByteArray cookieValue(const httplib::Request &request, const QByteArray &name)
{
    for (size_t i = 0; i < request.get_header_value_count("Cookie"); ++i) {
        const QByteArray header = QByteArray::fromStdString(request.get_header_value("Cookie", i));
        for (const QByteArray &pair : header.split(';')) {
            const QByteArray trimmed = pair.trimmed();
            if (trimmed.startsWith(name + '='))
                return trimmed.mid(name.size() + 1);
        }
    }
    return QByteArray();
}

// `text` in the operator's language.
void plain(httplib::Response &response, int status, const char *text)
{
    response.status = status;
    response.set_content(QCoreApplication::translate("PhoneServer", text).toStdString() + '\n',
                         "text/plain; charset=utf-8");
}

} // namespace

PhoneServer::PhoneServer(const QHostAddress &address, quint16 port, std::function<QByteArray()> csv,
                         QObject *parent)
    : QObject(parent)
    , m_csv(std::move(csv))
    , m_page(resource(QStringLiteral(":/phone/phone.html")))
    , m_pairPage(resource(QStringLiteral(":/phone/pair.html")))
    , m_port(bind(address, port))
    , m_thread(QStringLiteral("phone-listen"), this, &PhoneServer::serve, &PhoneServer::finish)
{
}

PhoneServer::~PhoneServer()
{
    {
        std::lock_guard<std::mutex> lock(m_stateMutex);
        m_stopping = true;
    }
    m_stateChanged.notify_all();
    // Ends the listening, which the thread may not have begun yet (httplib stops only a
    // running server, and only once); the thread's end then joins every connection's.
    bool stopped = false;
    while (!m_listenEnded) {
        if (!stopped && m_http.is_running()) {
            m_http.stop();
            stopped = true;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

quint16 PhoneServer::bind(const QHostAddress &address, quint16 port)
{
    m_http.new_task_queue = [] { return new PhoneConnectionPool(maxConnections); };
    m_http.set_payload_max_length(maxBodyBytes);
    // A reply and a live state go out whole at once, not after the phone's delayed ACK.
    m_http.set_tcp_nodelay(true);
    m_http.set_read_timeout(readTimeoutS, 0);
    m_http.set_write_timeout(writeTimeoutS, 0);
    m_http.set_keep_alive_timeout(keepAliveS);
    m_http.set_keep_alive_max_count(keepAliveRequests);
    m_http.set_default_headers({
        {"Cache-Control", "no-store"},
        {"X-Frame-Options", "DENY"},
        {"X-Content-Type-Options", "nosniff"},
        {"Referrer-Policy", "no-referrer"},
        {"Content-Security-Policy",
         "default-src 'none'; script-src 'unsafe-inline'; style-src 'unsafe-inline'; "
         "connect-src 'self'; img-src 'self' data:; form-action 'self'; frame-ancestors 'none'"},
    });
    route();

    const std::string host = address.toString().toStdString();
    if (port == 0) {
        const int bound = m_http.bind_to_any_port(host);
        return bound > 0 ? quint16(bound) : 0;
    }
    return m_http.bind_to_port(host, port) ? port : 0;
}

void PhoneServer::serve()
{
    bool stopping;
    {
        std::lock_guard<std::mutex> lock(m_stateMutex);
        stopping = m_stopping;
    }
    if (m_port != 0 && !stopping) {
        qCInfo(lcPhoneServer) << "phone page listening on port" << m_port;
        m_http.listen_after_bind();
    }
    m_listenEnded = true;
}

// Nothing to undo on the thread: the server's own end has joined its connections.
void PhoneServer::finish()
{
}

void PhoneServer::publish(const QByteArray &stateJson)
{
    {
        std::lock_guard<std::mutex> lock(m_stateMutex);
        m_state = stateJson;
        ++m_stateVersion;
    }
    m_stateChanged.notify_all();
}

void PhoneServer::endSessions()
{
    m_sessions.endAll();
    {
        std::lock_guard<std::mutex> lock(m_stateMutex);
        ++m_sessionGeneration;
    }
    m_stateChanged.notify_all();
}

std::optional<PhoneSessions::Session> PhoneServer::session(const httplib::Request &request) const
{
    const QByteArray token = cookieValue(request, cookieName);
    if (token.isEmpty())
        return std::nullopt;
    return m_sessions.find(token);
}

// What a page of another site cannot send: our token in a header (it cannot read it, and
// setting the header makes its request need our permission), and, where the browser says
// where a request comes from, this very origin.
bool PhoneServer::sameSite(const httplib::Request &request) const
{
    if (request.has_header("Origin")) {
        const std::string origin = request.get_header_value("Origin");
        if (origin != "http://" + request.get_header_value("Host"))
            return false;
    }
    if (request.has_header("Sec-Fetch-Site")) {
        const std::string site = request.get_header_value("Sec-Fetch-Site");
        if (site != "same-origin" && site != "none")
            return false;
    }
    return true;
}

void PhoneServer::pairingPage(httplib::Response &response, int status, const QString &message) const
{
    std::string page = m_pairPage;
    replace(page, "{{MESSAGE}}", escapeHtml(message));
    response.status = status;
    response.set_content(page, "text/html; charset=utf-8");
}

void PhoneServer::route()
{
    m_http.set_pre_routing_handler([](const httplib::Request &request, httplib::Response &response) {
        if (PhoneConnectionPool::refusing()) {
            response.set_header("Connection", "close");
            plain(response, 503, QT_TRANSLATE_NOOP("PhoneServer", "Слишком много подключений"));
            return httplib::Server::HandlerResponse::Handled;
        }
        if (request.headers.size() > maxHeaders) {
            plain(response, 431, QT_TRANSLATE_NOOP("PhoneServer", "Слишком много заголовков"));
            return httplib::Server::HandlerResponse::Handled;
        }
        return httplib::Server::HandlerResponse::Unhandled;
    });

    m_http.Get("/", [this](const httplib::Request &request, httplib::Response &response) {
        const auto paired = session(request);
        if (!paired) {
            pairingPage(response, 200, QString());
            return;
        }
        std::string page = m_page;
        replace(page, "{{TOKEN}}", paired->csrf.toStdString());
        replace(page, "{{ADDRESS}}", escapeHtml(paired->address));
        response.set_content(page, "text/html; charset=utf-8");
    });

    m_http.Get("/pair", [this](const httplib::Request &request, httplib::Response &response) {
        if (!sameSite(request)) {
            pairingPage(response, 403,
                        QCoreApplication::translate("PhoneServer", "Откройте адрес с панели оператора прямо на телефоне."));
            return;
        }
        const QString address = QString::fromStdString(request.remote_addr);
        PhoneSessions::Session made;
        switch (m_sessions.pair(QByteArray::fromStdString(request.get_param_value("code")), address, &made)) {
        case PhoneSessions::PairResult::Paired: {
            const qint64 seconds = qMax<qint64>(1, QDateTime::currentDateTime().secsTo(made.expires));
            response.set_header("Set-Cookie", QStringLiteral("%1=%2; Path=/; Max-Age=%3; HttpOnly; SameSite=Strict")
                                                  .arg(QLatin1String(cookieName), QLatin1String(made.token))
                                                  .arg(seconds)
                                                  .toStdString());
            response.set_redirect("/", 303);
            qCInfo(lcPhoneServer).noquote() << "phone paired:" << address;
            emit paired(address);
            return;
        }
        case PhoneSessions::PairResult::WrongCode:
            qCWarning(lcPhoneServer).noquote() << "wrong phone pairing code from" << address;
            pairingPage(response, 403,
                        QCoreApplication::translate("PhoneServer", "Код не подошёл или уже использован. Покажите QR-код с панели оператора ещё раз."));
            return;
        case PhoneSessions::PairResult::Blocked:
            pairingPage(response, 429,
                        QCoreApplication::translate("PhoneServer", "Слишком много неверных кодов. Попробуйте позже."));
            return;
        }
    });

    m_http.Get("/events", [this](const httplib::Request &request, httplib::Response &response) {
        const auto paired = session(request);
        if (!paired) {
            plain(response, 401, QT_TRANSLATE_NOOP("PhoneServer", "Телефон не сопряжён"));
            return;
        }
        streamState(*paired, response);
    });

    m_http.Post(R"(/press/(reset|signal|standingStart|rollingStart))",
                [this](const httplib::Request &request, httplib::Response &response) {
        const auto paired = session(request);
        if (!paired) {
            plain(response, 401, QT_TRANSLATE_NOOP("PhoneServer", "Телефон не сопряжён"));
            return;
        }
        if (!sameSite(request) || !request.has_header(tokenHeader)
            || !ConstantTime::equal(QByteArray::fromStdString(request.get_header_value(tokenHeader)),
                                         paired->csrf)) {
            plain(response, 403, QT_TRANSLATE_NOOP("PhoneServer", "Запрос не со страницы пульта"));
            return;
        }
        if (++m_pendingPresses > pendingPressesAllowed) {
            --m_pendingPresses;
            plain(response, 429, QT_TRANSLATE_NOOP("PhoneServer", "Слишком часто"));
            return;
        }
        emit pressRequested(QString::fromStdString(request.matches[1]), paired->address);
        response.status = 202;
        response.set_content("{}", "application/json");
    });

    m_http.Get("/record.csv", [this](const httplib::Request &request, httplib::Response &response) {
        if (!session(request)) {
            plain(response, 401, QT_TRANSLATE_NOOP("PhoneServer", "Телефон не сопряжён"));
            return;
        }
        const QString name = QStringLiteral("race-record-%1.csv").arg(QDate::currentDate().toString(Qt::ISODate));
        response.set_header("Content-Disposition", "attachment; filename=\"" + name.toStdString() + '"');
        // The byte order mark lets a spreadsheet read the file as UTF-8.
        response.set_content("\xEF\xBB\xBF" + m_csv().toStdString(), "text/csv; charset=utf-8");
    });
}

// Server-sent events: the state as it is now, then every change as it comes, and a comment
// line when nothing changed for a while (a dead phone shows as a failed write). The stream
// ends when its session does.
void PhoneServer::streamState(const PhoneSessions::Session &session, httplib::Response &response)
{
    quint64 generation;
    {
        std::lock_guard<std::mutex> lock(m_stateMutex);
        generation = m_sessionGeneration;
    }
    auto seen = std::make_shared<quint64>(0);
    const QByteArray token = session.token;
    response.set_header("X-Accel-Buffering", "no");
    response.set_chunked_content_provider(
        "text/event-stream", [this, seen, token, generation](size_t, httplib::DataSink &sink) {
            std::string chunk;
            {
                std::unique_lock<std::mutex> lock(m_stateMutex);
                m_stateChanged.wait_for(lock, std::chrono::milliseconds(heartbeatMs), [&] {
                    return m_stopping || m_sessionGeneration != generation || m_stateVersion != *seen;
                });
                if (m_stopping || m_sessionGeneration != generation)
                    return false;
                if (m_stateVersion != *seen) {
                    *seen = m_stateVersion;
                    chunk = "data: " + m_state.toStdString() + "\n\n";
                } else {
                    chunk = "event: ping\ndata: {}\n\n";
                }
            }
            if (!m_sessions.find(token))
                return false;
            return sink.write(chunk.data(), chunk.size());
        });
}
