/*
 * Runs one end of the link's receive path. It binds a UDP socket on the receive port and reads
 * each pending datagram. When keyed, it opens the datagram with the authenticator, then dispatches
 * the payload as a panel frame, a function call or other text to handlers that subclasses
 * override. Along the way it notes when the other end's key state disagrees with this one, and
 * returns to Fine after keyStateMs without a sighting. Calls for the screen go through the gate
 * and the text queue, and sends go through the shared sender. openSocket must run first, and
 * closeSocket detaches the sender before the socket goes.
 */
#include "LinkEnd.h"

#include <QDebug>
#include <QUdpSocket>

#include <cstring>

#include "ClockTimer.h"
#include "LinkMessages.h"

LinkEnd::~LinkEnd() = default;

LinkEnd::LinkEnd(quint16 receivePort, quint16 sendPort, const QByteArray &key, const char *deafness, Clock &clock)
    : m_clock(clock)
    , m_authenticator(key)
    , m_sender(sendPort, &m_authenticator, clock)
    , m_receivePort(receivePort)
    , m_deafness(deafness)
{
}

std::unique_ptr<ClockTimer> LinkEnd::makeTimer(bool singleShot)
{
    std::unique_ptr<ClockTimer> timer(m_clock.createTimer());
    timer->setSingleShot(singleShot);
    return timer;
}

void LinkEnd::openSocket()
{
    m_socket = std::make_unique<QUdpSocket>();
    // A failed bind is logged and flagged, but the rest of the setup runs all the same.
    if (!m_socket->bind(QHostAddress::AnyIPv4, m_receivePort)) {
        qCritical().noquote() << QStringLiteral("Cannot receive on UDP port %1: %2. Another program, perhaps a "
                                                "second copy of this one, is using the port; %3")
                                     .arg(m_receivePort)
                                     .arg(m_socket->errorString(), QLatin1String(m_deafness));
        m_portBusy = true;
        // m_portBusy stays set, so any later reportPortState emits portBusy again.
        reportPortState();
    }
    m_sender.setSocket(int(m_socket->socketDescriptor()));
    connect(m_socket.get(), &QUdpSocket::readyRead, this, &LinkEnd::readAll);
    m_keyStateTimer = makeTimer(true);
    connect(m_keyStateTimer.get(), &ClockTimer::timeout, this, &LinkEnd::keyStateOver);
}

void LinkEnd::closeSocket()
{
    m_keyStateTimer.reset();
    // No sender on another thread may use the descriptor once the socket goes.
    m_sender.setSocket(-1);
    m_socket.reset();
}

void LinkEnd::readAll()
{
    while (m_socket->hasPendingDatagrams()) {
        QHostAddress sender;
        const qint64 size = m_socket->readDatagram(m_receiveBuffer.data(), qint64(m_receiveBuffer.size()) - 1, &sender);
        // An empty or failed read is skipped, and the loop continues while datagrams are pending.
        if (size <= 0)
            continue;
        // fromRawData does not copy, so raw is valid only until the next read reuses the buffer.
        const QByteArray raw = QByteArray::fromRawData(m_receiveBuffer.data(), int(size));
        if (!keyed()) {
            // A keyed end's datagram is not read as a plain one: its seal would pass for text.
            if (LinkAuthenticator::looksSealed(raw)) {
                keyShown(KeyState::PeerKeyed, sender);
            } else {
                // The mark is set only while dispatch runs, so handlers see the mark of the
                // datagram in hand.
                m_datagramMark = LinkMessages::datagramMark(m_receiveBuffer.data(), size);
                dispatch(sender, m_receiveBuffer.data(), size);
                m_datagramMark.clear();
            }
            continue;
        }
        const auto opened = m_authenticator.open(raw, sender);
        switch (opened.verdict) {
        case LinkAuthenticator::Verdict::Forged:
            // A wrong MAC on a trailer means another key, and plain link text means a keyless
            // peer. Either way the datagram is dropped under the limited warning.
            if (LinkAuthenticator::looksSealed(raw))
                keyShown(KeyState::Mismatch, sender);
            else if (LinkMessages::isLinkText(raw))
                keyShown(KeyState::PeerKeyless, sender);
            m_forgedWarning.warn(QStringLiteral("Dropped a datagram from %1 without the link key's seal (%2 bytes)")
                                     .arg(sender.toString())
                                     .arg(size),
                                 nowMs());
            break;
        case LinkAuthenticator::Verdict::Stale:
            staleDatagram(sender, opened);
            break;
        case LinkAuthenticator::Verdict::Fresh:
            // The sender's session can be read by handlers only during this dispatch; it is 0
            // otherwise.
            m_datagramSession = opened.from;
            m_datagramMark = LinkMessages::datagramMark(opened.payload.constData(), opened.payload.size());
            dispatch(sender, opened.payload.constData(), opened.payload.size());
            m_datagramSession = 0;
            m_datagramMark.clear();
            break;
        }
    }
}

void LinkEnd::dispatch(const QHostAddress &sender, const char *data, qint64 size)
{
    static const QString funcPrefix = QString::fromLatin1(LinkMessages::funcPrefix);
    // sizeof counts the terminating NUL, so only the header's characters are compared. A match is
    // passed on whole, header included.
    const int headerSize = int(sizeof(LinkMessages::frameHeader)) - 1;
    if (size >= headerSize && std::memcmp(data, LinkMessages::frameHeader, size_t(headerSize)) == 0) {
        panelFrame(sender, QByteArray(data, int(size)));
        return;
    }
    const QString text = LinkMessages::datagramText(data, size);
    if (text.startsWith(funcPrefix))
        functionCall(sender, text.mid(funcPrefix.size()));
    else
        otherDatagram(sender, text);
}

void LinkEnd::panelFrame(const QHostAddress &sender, const QByteArray &frame)
{
    // An end that does not handle frames treats one as plain text.
    otherDatagram(sender, LinkMessages::datagramText(frame.constData(), frame.size()));
}

QString LinkEnd::keyStateName(KeyState state)
{
    switch (state) {
    case KeyState::Fine:
        break;
    case KeyState::Mismatch:
        return QStringLiteral("mismatch");
    case KeyState::PeerKeyed:
        return QStringLiteral("peerKeyed");
    case KeyState::PeerKeyless:
        return QStringLiteral("peerKeyless");
    }
    return QString();
}

void LinkEnd::keyShown(KeyState state, const QHostAddress &sender)
{
    // A host that mayBeOtherEnd rejects changes neither the state nor the timer.
    if (!mayBeOtherEnd(sender))
        return;
    // A flood of them must not restart a timer each time: the timer looks again when it is due.
    m_keyShownMs = nowMs();
    if (!m_keyStateTimer->isActive())
        m_keyStateTimer->start(keyStateMs);
    // When the same state is seen again, only its time is refreshed, so the warning and
    // keyStateChanged come once per change.
    if (m_keyState == state)
        return;
    m_keyState = state;
    switch (state) {
    case KeyState::Fine:
        break;
    case KeyState::Mismatch:
        qWarning().noquote() << QStringLiteral("The link key does not match: %1 seals its datagrams with another key")
                                    .arg(sender.toString());
        break;
    case KeyState::PeerKeyed:
        qWarning().noquote() << QStringLiteral("%1 seals its datagrams with a link key, and this program has none; "
                                               "nothing it sends is taken")
                                    .arg(sender.toString());
        break;
    case KeyState::PeerKeyless:
        qWarning().noquote() << QStringLiteral("%1 sends without a link key, and this program has one; nothing it "
                                               "sends is taken")
                                    .arg(sender.toString());
        break;
    }
    keyStateChanged(state);
}

void LinkEnd::keyStateOver()
{
    // Example: if the state was last seen 3 s before the timer ran out, the timer restarts for the
    // 3 s still left. Only a full keyStateMs with no sighting brings the state back to Fine.
    const qint64 sinceShownMs = nowMs() - m_keyShownMs;
    if (sinceShownMs < keyStateMs) {
        m_keyStateTimer->start(int(keyStateMs - sinceShownMs));
        return;
    }
    m_keyState = KeyState::Fine;
    keyStateChanged(m_keyState);
}

void LinkEnd::staleDatagram(const QHostAddress &sender, const LinkAuthenticator::Opened &)
{
    m_staleWarning.warn(QStringLiteral("Dropped a sealed datagram from %1 that was sent before this program "
                                       "started or has been taken already")
                            .arg(sender.toString()),
                        nowMs());
}

std::optional<QString> LinkEnd::admitCall(const QHostAddress &sender, const QString &rest)
{
    return m_gate.admit(sender, rest, nowMs());
}

void LinkEnd::handOver(const QString &call, bool pushButton)
{
    // The mark travels with the call to the screen's thread, through the text queue too.
    const QString marked = pushButton ? call + QChar(0) + QLatin1String(LinkMessages::pushButtonMark) : call;
    // Only Now carries the text in the signal. Waiting signals without the text, and Behind
    // signals nothing.
    switch (m_texts.add(marked)) {
    case RemoteTextQueue::Added::Now:
        emit runQmlFunc(marked);
        break;
    case RemoteTextQueue::Added::Waiting:
        emit textWaiting();
        break;
    case RemoteTextQueue::Added::Behind:
        break;
    case RemoteTextQueue::Added::Replaced:
        // The replaced text will never reach the screen: it waits no more.
        m_gate.taken();
        break;
    }
}

void LinkEnd::reportPortState()
{
    if (m_portBusy)
        emit portBusy(m_receivePort);
}

void LinkEnd::sendCommand(const QString &val)
{
    // This path sends without checking the answer credit; sendAnswer is the one that checks it.
    m_sender.send(val.toUtf8());
}

void LinkEnd::sendAnswer(const QString &val)
{
    // When the credit is spent, the answer is dropped, not queued.
    if (m_sender.spendCredit(val.toUtf8()))
        sendCommand(val);
}
