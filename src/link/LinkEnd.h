#pragma once

#include <QHostAddress>
#include <QObject>
#include <QString>

#include <array>
#include <atomic>
#include <memory>

#include "CallGate.h"
#include "Clock.h"
#include "LinkAuthenticator.h"
#include "LinkSender.h"
#include "RemoteTextQueue.h"
#include "WarningLimiter.h"

class ClockTimer;
class QUdpSocket;

// What both ends of the link share: the UDP socket on the link's own thread, the link key's
// checks, the gate every call passes and the send path.
//
// The link's classes, one name for each thing:
// - LinkEnd: a worker, on the link thread; AppSocket is the operator's end, ControlSocket the
//   unit's. They own the socket, the timers and the peer; nothing of the screen.
// - LinkFacade: a worker as the screen sees it, on the screen's thread (QML type LinkFacade,
//   published as Program.controlSocket); ControlSocketInterface is the unit's.
// - AppLink: what the screen, the phone page and the screen tests use of the operator's end (QML
//   type AppLink, published as Program.appSocket): a LinkFacade with the peer state and the
//   strip's frames. AppSocketInterface is the one the program runs; the screen tests have
//   their own that records what is sent.
//
// The thread rule, the same on both ends: the socket, the timers and everything a datagram
// sets in motion live on the link thread (the end's WorkerThread). callTaken, sendCommand,
// sendAnswer and reportPortState may be called from any thread: the screen sends from its own,
// so that a busy link thread never holds an operator's action. The facades reach the worker only
// through these, or through signals connected with pointers to members.
class LinkEnd : public QObject
{
    Q_OBJECT

public:
    Clock &clock() const { return m_clock; }

    // The screen has taken a call that runQmlFunc handed it.
    void callTaken() { m_gate.taken(); }
    // After textWaiting: a waiting text and the calls behind it (RemoteTextQueue). The screen's
    // thread.
    QStringList takeTexts(bool *moreWaiting) { return m_texts.take(moreWaiting); }

    virtual void sendCommand(const QString &val);
    // A command sent in answer to the other end, while one of its calls runs (see LinkSender).
    void sendAnswer(const QString &val);
    // Emits portBusy again if the bind failed: the facade connects after the thread started.
    void reportPortState();

    // Whether the link runs with a key.
    bool keyed() const { return m_authenticator.keyed(); }

    // What the other end's datagrams say of the two keys, for the screen.
    enum class KeyState {
        Fine,        // nothing heard against them
        Mismatch,    // sealed datagrams from the other end fail this end's key
        PeerKeyed,   // without a key here, sealed datagrams from the other end
        PeerKeyless, // with a key here, the other end's datagrams without a seal
    };
    // How long a key state stands after the last datagram that showed it.
    static constexpr int keyStateMs = 10000;
    // The state's name for the screen: "", "mismatch", "peerKeyed", "peerKeyless".
    static QString keyStateName(KeyState state);
    // This end's link session: what the other end addresses its sealed datagrams to.
    quint64 session() const { return m_authenticator.session(); }

signals:
    void runQmlFunc(QString val);
    // A text of the other end waits in takeTexts, for when the screen has time for it.
    void textWaiting();
    // The receive port could not be bound: nothing will be heard.
    void portBusy(int port);

protected:
    // `deafness` completes "Another program ... is using the port; " for the log. An empty key
    // runs the link without one. Everything that waits on time reads `clock`.
    LinkEnd(quint16 receivePort, quint16 sendPort, const QByteArray &key, const char *deafness, Clock &clock);
    ~LinkEnd() override;

    // On the link thread, from the worker's set-up and tear-down.
    void openSocket();
    void closeSocket();

    // A "FUNC:" datagram: the text after the prefix.
    virtual void functionCall(const QHostAddress &sender, const QString &rest) = 0;
    // Any other datagram's text, up to its first zero byte.
    virtual void otherDatagram(const QHostAddress &sender, const QString &text) = 0;
    // A panel frame ("SCOREBOARD:0,0,800," and a bitmap, which may hold zero bytes), whole; by
    // default read as any other datagram.
    virtual void panelFrame(const QHostAddress &sender, const QByteArray &frame);
    // With a key: an authentic datagram that is not fresh. Dropped unless the end has a use for it.
    virtual void staleDatagram(const QHostAddress &sender, const LinkAuthenticator::Opened &opened);
    // Whether `sender` is, or may now become, the other end: only its datagrams tell the key state.
    virtual bool mayBeOtherEnd(const QHostAddress &sender) const = 0;
    // The key state has changed (on the link thread); the log has said so.
    virtual void keyStateChanged(KeyState) {}
    KeyState keyState() const { return m_keyState; }

    // The link session of the datagram being handled: 0 without a key.
    quint64 datagramSession() const { return m_datagramSession; }
    // What follows the datagram being handled after a zero byte (LinkMessages::pushButtonMark).
    QByteArray datagramMark() const { return m_datagramMark; }

    // Passes a call through the gate.
    std::optional<QString> admitCall(const QHostAddress &sender, const QString &rest);
    // To the screen: at once, or behind a text that waits for its turn. `pushButton`: the other
    // end's push-button caused the call (LinkFacade::runQmlFunc).
    void handOver(const QString &call, bool pushButton = false);

    qint64 nowMs() const { return m_clock.nowMs(); }
    // A timer of the link's clock, made on the link thread and deleted there.
    std::unique_ptr<ClockTimer> makeTimer(bool singleShot);

    Clock &m_clock; // first: the sender reads it
    std::unique_ptr<QUdpSocket> m_socket;
    LinkAuthenticator m_authenticator; // before the sender, which seals with it
    CallGate m_gate;
    LinkSender m_sender;
    RemoteTextQueue m_texts;

private:
    void readAll();
    // A datagram from `sender` showed `state`.
    void keyShown(KeyState state, const QHostAddress &sender);
    void keyStateOver();
    void dispatch(const QHostAddress &sender, const char *data, qint64 size);

    quint16 m_receivePort;
    const char *m_deafness;
    std::atomic<bool> m_portBusy{false};
    quint64 m_datagramSession = 0;
    QByteArray m_datagramMark;
    KeyState m_keyState = KeyState::Fine;
    qint64 m_keyShownMs = 0;
    std::unique_ptr<ClockTimer> m_keyStateTimer;
    WarningLimiter m_forgedWarning;
    WarningLimiter m_staleWarning;
    // Room for the largest datagram and a terminating zero; the link thread's alone.
    std::array<char, 65536> m_receiveBuffer;
};
