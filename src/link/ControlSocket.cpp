/*
 * The unit's end of the link. It listens on the unit port and announces its presence by broadcast.
 * It runs the operator's calls and takes brightness and panel frames, which it passes to a local
 * panel sender over loopback. Each of these datagrams is first checked against the operator kept
 * in m_operator, and an operator heard again after a silence makes the unit ask for the strip with
 * resync(). Frames for a simple unit are also kept for the screen under a mutex. Timers and the
 * panel socket are made in startWorker on the worker thread and closed in stopWorker.
 */
#include "ControlSocket.h"

#include <QDebug>
#include <QNetworkInterface>
#include <QUdpSocket>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <utility>

#include "ClockTimer.h"
#include "LinkLog.h"
#include "LinkMessages.h"
#include "RemoteVocabulary.h"

// The ports are the reverse of AppSocket's: this end listens on the unit port and sends to the app
// port.
ControlSocket::ControlSocket(const LinkPorts &ports, bool announce, const QByteArray &key, Clock &clock,
                             const QString &type, LinkMessages::UnitRole role)
    : LinkEnd(ports.unitPort, ports.appPort, key, "the operator program cannot reach this unit until it is free.",
              clock)
    , m_ports(ports)
    , m_announce(announce)
    , m_role(role)
    , m_presence(LinkMessages::presence(type, role))
    , m_simple(type == QLatin1String(LinkMessages::simpleType))
    , m_thread(QStringLiteral("control-link"), this, &ControlSocket::startWorker, &ControlSocket::stopWorker)
{
}

ControlSocket::~ControlSocket() = default;

bool ControlSocket::knownType(const QString &type)
{
    // Only an empty type (none announced) and the simple type are known.
    return type.isEmpty() || type == QLatin1String(LinkMessages::simpleType);
}

QString ControlSocket::typeFromSetting(const QString &setting)
{
    if (knownType(setting))
        return setting;
    // An unknown setting gives a warning and falls back to announcing no type.
    qWarning().noquote() << QStringLiteral("LUMETRA_UNIT_TYPE=\"%1\" is not a unit type (only \"%2\" is); the unit "
                                           "announces none")
                                .arg(WarningLimiter::cut(setting), QLatin1String(LinkMessages::simpleType));
    return QString();
}

LinkMessages::UnitRole ControlSocket::roleFromSetting(const QString &setting)
{
    // No setting means a gantry; an unknown role name gives a warning and also falls back to a
    // gantry.
    if (setting.isEmpty())
        return LinkMessages::UnitRole::Gantry;
    if (const auto role = LinkMessages::roleNamed(setting))
        return *role;
    qWarning().noquote() << QStringLiteral("LUMETRA_UNIT_ROLE=\"%1\" is no role (gantry or panel); this unit is a gantry")
                                .arg(WarningLimiter::cut(setting));
    return LinkMessages::UnitRole::Gantry;
}

QByteArray ControlSocket::takeFrame()
{
    // The link thread writes m_frame under this mutex. Clearing m_frameWaiting lets the next frame
    // emit frameWaiting again, and the frame is moved out, leaving an empty one.
    QMutexLocker lock(&m_frameMutex);
    m_frameWaiting = false;
    return std::exchange(m_frame, QByteArray());
}

void ControlSocket::startWorker()
{
    openSocket();
    m_presenceTimer = makeTimer(false);
    connect(m_presenceTimer.get(), &ClockTimer::timeout, this, &ControlSocket::sendPresenceData);
    m_brightnessTimer = makeTimer(true);
    connect(m_brightnessTimer.get(), &ClockTimer::timeout, this, &ControlSocket::passBrightness);
    m_panelTookTimer = makeTimer(true);
    connect(m_panelTookTimer.get(), &ClockTimer::timeout, this, &ControlSocket::checkPanelTook);
    // If this fails, passToPanel falls back to the link's UDP socket.
    openPanelSocket();
    if (m_announce) {
        // Well inside the app side's 10 s presence timeout.
        m_presenceTimer->start(presenceIntervalMs);
        // Sent once now, not only after the first interval.
        sendPresenceData();
    }
}

bool ControlSocket::mayBeOtherEnd(const QHostAddress &sender) const
{
    return m_operator.mayBePeer(sender, nowMs());
}

// When the sender may not be the operator, a rate-limited warning names the kind, the sender and
// the current operator.
bool ControlSocket::fromOperator(const QHostAddress &sender, const char *kind, const QString &text)
{
    if (m_operator.mayBePeer(sender, nowMs()))
        return true;
    m_notOperatorWarning.warn(QStringLiteral("Refused %1 from %2, not the operator %3: \"%4\"")
                                  .arg(QLatin1String(kind), sender.toString(), m_operator.peer().toString(),
                                       WarningLimiter::cut(text)),
                              nowMs());
    return false;
}

bool ControlSocket::operatorHeard(const QHostAddress &sender, qint64 bytes)
{
    const qint64 now = nowMs();
    // Fed to the selector as a presence, with its verdict ignored; each caller has already passed
    // fromOperator.
    m_operator.presence(sender, now);
    m_sender.heard(sender, bytes, datagramSession());
    // True on the first datagram ever heard, or after a gap longer than operatorSilenceMs; the
    // caller then asks for the strip.
    const bool missedSome = m_operatorHeardMs < 0 || now - m_operatorHeardMs > operatorSilenceMs;
    m_operatorHeardMs = now;
    return missedSome;
}

void ControlSocket::askForStrip()
{
    // The resync() call, which the app end answers itself with a catch-up rather than passing it
    // to its screen.
    const QString request = RemoteVocabulary::commandText(QStringLiteral("resync"), {});
    if (m_sender.send(request.toUtf8()))
        qCDebug(lcLink).nospace() << "out command: " << request;
}

void ControlSocket::functionCall(const QHostAddress &sender, const QString &rest)
{
    // Before the gate: another host's flood must not use up the operator's backlog.
    if (!fromOperator(sender, "remote call", rest))
        return;
    const auto call = admitCall(sender, rest);
    if (!call)
        return;
    // Only a call the screen can run shows who the operator is; the screen refuses the rest.
    // UTF-16 units: never more than the bytes that carried them.
    const bool ask = RemoteVocabulary::isRemoteCall(*call)
                     && operatorHeard(sender, qint64(sizeof(LinkMessages::funcPrefix)) - 1 + rest.size());
    // A panel shows no lamps, whoever asks: an operator that does not know roles sends them.
    if (m_role == LinkMessages::UnitRole::Panel && RemoteVocabulary::isLampCall(*call)) {
        // handOver is not reached, so the backlog slot the gate counted for this call is released
        // here.
        m_gate.taken();
        qCDebug(lcLink).nospace() << "lamp call not run on a panel: " << *call;
    } else {
        handOver(*call);
    }
    // After the call itself, so the request for the strip follows it.
    if (ask)
        askForStrip();
}

void ControlSocket::otherDatagram(const QHostAddress &sender, const QString &text)
{
    // An empty datagram on a keyed link is the app end's challenge.
    if (text.startsWith(QLatin1String(LinkMessages::brightPrefix)))
        brightness(sender, text);
    else if (text.isEmpty() && keyed())
        challenge(sender);
}

void ControlSocket::challenge(const QHostAddress &sender)
{
    if (!fromOperator(sender, "challenge", QString()))
        return;
    // Zero bytes: the challenge carries no text, but it still counts as hearing the operator.
    const bool ask = operatorHeard(sender, 0);
    // Now addressed to the operator's session: it takes this one.
    m_sender.send(m_presence);
    if (ask)
        askForStrip();
}

void ControlSocket::brightness(const QHostAddress &sender, const QString &text)
{
    const auto value = LinkMessages::brightness(text.toUtf8());
    // Parsed before the sender check, so a text that holds no brightness is ignored without a
    // warning.
    if (!value || !fromOperator(sender, "brightness", text))
        return;
    // Out-of-range values are refused before operatorHeard, so they neither count as hearing the
    // operator nor lead to a resync.
    if (*value < LinkMessages::minBrightness || *value > LinkMessages::maxBrightness) {
        m_refusedBrightnessWarning.warn(QStringLiteral("Refused brightness %1 from %2: the panel takes %3 to %4")
                                            .arg(*value)
                                            .arg(sender.toString())
                                            .arg(LinkMessages::minBrightness)
                                            .arg(LinkMessages::maxBrightness),
                                        nowMs());
        return;
    }
    const bool ask = operatorHeard(sender, text.size());
    // Kept as the wanted value; passBrightness decides whether and when it reaches the panel.
    m_wantedBrightness = *value;
    passBrightness();
    if (ask)
        askForStrip();
}

void ControlSocket::passBrightness()
{
    // The operator repeats its brightness with every answer to the presence; a flood of it must
    // not become a flood to the panel sender.
    if (!m_wantedBrightness || m_wantedBrightness == m_panelBrightness)
        return;
    // For example, if the interval were 1000 ms and the last send 300 ms ago, the timer waits 700
    // ms and then calls this again.
    const qint64 sinceSentMs = nowMs() - m_panelBrightnessSentMs;
    if (m_panelBrightnessSentMs >= 0 && sinceSentMs < panelBrightnessIntervalMs) {
        // A running timer is left alone; when it fires it sends whatever value is wanted then, the
        // latest one.
        if (!m_brightnessTimer->isActive())
            m_brightnessTimer->start(int(panelBrightnessIntervalMs - sinceSentMs));
        return;
    }
    m_panelBrightness = m_wantedBrightness;
    m_panelBrightnessSentMs = nowMs();
    // The later refusal check now concerns this brightness, not a frame.
    m_lastPassedFrame = false;
    emit panelPassed(*m_panelBrightness,
                     passToPanel(LinkMessages::panelBrightPrefix + QByteArray::number(*m_panelBrightness)));
}

bool ControlSocket::passToPanel(const QByteArray &message)
{
    // Without the connected socket, the message goes through the link's UDP socket to the loopback
    // port, and there is no later refusal check.
    if (m_panelSocket < 0)
        return m_socket->writeDatagram(message, QHostAddress(QHostAddress::LocalHost), m_ports.panelSenderPort)
               == message.size();
    // A refusal from the kernel (nobody listens) comes back on this connected socket a moment
    // later: looked at then.
    const bool sent = ::send(m_panelSocket, message.constData(), size_t(message.size()), MSG_NOSIGNAL)
                      == ssize_t(message.size());
    // The check reads the socket's pending error a moment later; each send starts it again.
    if (sent)
        m_panelTookTimer->start(panelTookCheckMs);
    return sent;
}

void ControlSocket::panelFrame(const QHostAddress &sender, const QByteArray &frame)
{
    // Only a simple unit draws frames; to any other they are noise, as before.
    if (!m_simple) {
        LinkEnd::panelFrame(sender, frame);
        return;
    }
    const QString header = QString::fromLatin1(LinkMessages::frameHeader);
    if (!fromOperator(sender, "panel frame", header))
        return;
    // Cuts off the header's bytes, leaving out sizeof's terminating nul, to leave the bitmap.
    const QByteArray bitmap = frame.mid(int(sizeof(LinkMessages::frameHeader)) - 1);
    // An empty picture, one with a partial row or one over maxFrameBytes is refused.
    if (bitmap.isEmpty() || bitmap.size() % LinkMessages::frameRowBytes != 0
        || bitmap.size() > LinkMessages::maxFrameBytes) {
        m_refusedFrameWarning.warn(QStringLiteral("Refused a panel frame of %1 bytes from %2: its picture is not "
                                                  "whole rows of %3 bytes, at most %4")
                                       .arg(bitmap.size())
                                       .arg(sender.toString())
                                       .arg(LinkMessages::frameRowBytes)
                                       .arg(LinkMessages::maxFrameBytes),
                                   nowMs());
        return;
    }
    // A rate of its own for each sender and session, apart from the call rate.
    if (!m_frameRate.allow(sender, datagramSession(), nowMs())) {
        m_refusedFrameWarning.warn(QStringLiteral("Dropped panel frames from %1: more than %2 a second")
                                       .arg(sender.toString())
                                       .arg(m_frameRate.perSecond()),
                                   nowMs());
        return;
    }
    // Counted as hearing the operator only after every check has passed.
    const bool ask = operatorHeard(sender, frame.size());
    m_lastPassedFrame = true;
    // The bitmap is kept for the screen even when the send to the panel fails.
    emit framePassed(passToPanel(frame));
    bool wake = false;
    {
        QMutexLocker lock(&m_frameMutex);
        m_frame = bitmap;
        // Only the first frame since takeFrame emits frameWaiting; later frames replace m_frame
        // without another signal, so the screen reads only the newest.
        wake = !std::exchange(m_frameWaiting, true);
    }
    if (wake)
        emit frameWaiting();
    if (ask)
        askForStrip();
}

void ControlSocket::openPanelSocket()
{
    // Non-blocking and closed on exec; a failure leaves -1, and passToPanel then uses the UDP
    // fallback.
    m_panelSocket = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (m_panelSocket < 0)
        return;
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(m_ports.panelSenderPort);
    to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // Connecting the UDP socket fixes its destination and lets the kernel report a refusal as a
    // pending socket error.
    if (::connect(m_panelSocket, reinterpret_cast<const sockaddr *>(&to), sizeof to) != 0) {
        ::close(m_panelSocket);
        m_panelSocket = -1;
    }
}

void ControlSocket::checkPanelTook()
{
    // Nothing has been passed yet, so there is nothing to check.
    if (m_panelSocket < 0 || (!m_panelBrightness && !m_lastPassedFrame))
        return;
    int error = 0;
    socklen_t length = sizeof error;
    // SO_ERROR reads and clears the pending error; zero means that no refusal came back.
    if (::getsockopt(m_panelSocket, SOL_SOCKET, SO_ERROR, &error, &length) != 0 || error == 0)
        return;
    // The refusal is put down to the last thing passed: a frame if that was a frame, otherwise the
    // brightness.
    if (m_lastPassedFrame)
        emit framePassed(false);
    else
        emit panelPassed(*m_panelBrightness, false);
}

void ControlSocket::sendPresenceData()
{
    // Only Ethernet and Wi-Fi interfaces that are up, running and able to broadcast, and are not
    // loopback.
    const auto wanted = QNetworkInterface::CanBroadcast | QNetworkInterface::IsUp
                        | QNetworkInterface::IsRunning;
    for (const QNetworkInterface &iface : QNetworkInterface::allInterfaces()) {
        const auto type = iface.type();
        if (type != QNetworkInterface::Ethernet && type != QNetworkInterface::Wifi)
            continue;
        if ((iface.flags() & wanted) != wanted || (iface.flags() & QNetworkInterface::IsLoopBack))
            continue;
        for (const QNetworkAddressEntry &entry : iface.addressEntries()) {
            // Address entries with no broadcast address, such as IPv6 ones, are skipped.
            if (entry.broadcast().toString().isEmpty() || entry.ip().toString().isEmpty())
                continue;
            // Each sealed on its own: the operator may hear it on more than one network.
            m_socket->writeDatagram(m_sender.seal(m_presence, entry.ip()), entry.broadcast(),
                                   m_ports.appPort);
        }
    }
}

void ControlSocket::stopWorker()
{
    // Both were made on the worker thread and go on it.
    m_presenceTimer.reset();
    m_brightnessTimer.reset();
    m_panelTookTimer.reset();
    if (m_panelSocket >= 0)
        ::close(m_panelSocket);
    // Marked as gone, so any later passToPanel falls back to the UDP socket.
    m_panelSocket = -1;
    closeSocket();
}
