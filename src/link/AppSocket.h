#pragma once

#include <QHostAddress>
#include <QImage>
#include <QJsonObject>
#include <QObject>

#include <atomic>
#include <memory>

#include "GantryReport.h"
#include "LinkEnd.h"
#include "LinkPorts.h"
#include "PeerSelector.h"
#include "WarningLimiter.h"
#include "WorkerThread.h"

class ClockTimer;

// The operator's end of the link (the worker; the screen uses it through AppSocketInterface),
// in a thread of its own: hears the controller unit's presence,
// keeps the peer state, sends commands, brightness and panel frames to the unit, and turns the
// peer's "FUNC:" datagrams into call texts. Only the peer's calls run, and the peer stays the
// peer while it announces itself (PeerSelector). A peer that is a panel is sent no lamp call.
// Sends follow LinkEnd's thread rule.
class AppSocket : public LinkEnd
{
    Q_OBJECT

public:
    static constexpr int presenceTimeoutMs = 10000;

    explicit AppSocket(const LinkPorts &ports = {}, const QByteArray &key = {}, Clock &clock = Clock::system());
    ~AppSocket() override;

    void sendCommand(const QString &val) override;
    // Any thread, as the commands.
    void sendImage(const QImage &img, bool owed = false);
    // What a unit that has just joined is sent to catch up with the strip. With a key only an
    // authentic unit joins. Without one the presence or the unit's request may be forged from
    // anybody's address: the send budget bounds what catch-ups send (SendBudget), and what does
    // not fit now goes out, in order, as soon as it fits; a new catch-up replaces what still
    // waits of the last. A catch-up is the lamps and a text: a few dozen bytes, the longest text
    // some 2 KiB. Any thread.
    void sendOwed(const QString &val);

    // The key this end was given could not be used (LinkKey): said in the peer state as the key
    // state "malformed", which stands whatever the unit sends. Any thread.
    void keyRefused();

    static constexpr qint64 keylessCatchUpBytes = SendBudget::keylessCatchUpBytes;
    static constexpr qint64 keylessCatchUpIntervalMs = SendBudget::keylessCatchUpIntervalMs;

signals:
    void lumetraState(QJsonObject data);
    // A unit has become the peer (first heard, back after the presence timeout, at another
    // address, or with a key started anew), or the peer asked for the strip (resync()): the
    // screen sends it what the strip shows.
    void peerJoined();
    // The peer's report of what it shows.
    void gantryReport(const GantryReport &report);

private:
    void startWorker();
    void stopWorker();
    void functionCall(const QHostAddress &sender, const QString &rest) override;
    void otherDatagram(const QHostAddress &sender, const QString &text) override;
    // A unit's sealed presence that does not know this program's session yet gets a challenge.
    void staleDatagram(const QHostAddress &sender, const LinkAuthenticator::Opened &opened) override;
    bool mayBeOtherEnd(const QHostAddress &sender) const override;
    void keyStateChanged(KeyState state) override;
    void publishKeyState();
    void presence(const QHostAddress &sender, const QString &text);
    void presenceTimeout();
    // Emits peerJoined, unless the send budget says no catch-up now.
    void beginCatchUp();
    // On the link thread: a catch-up datagram, to go out as soon as the budget allows.
    void queueOwed(const QByteArray &datagram);
    void sendWaitingOwed();
    void setOtherAddress(const QHostAddress &other);
    void publishOtherAddress();
    void refreshBroadcastAddresses(qint64 nowMs);

    std::unique_ptr<ClockTimer> m_presenceTimer;
    std::unique_ptr<ClockTimer> m_otherAddressTimer;
    QJsonObject m_peerState;
    std::atomic<int> m_lastBrightness{16};
    // The peer is a panel: no lamp call goes to it, from whichever thread it is sent.
    std::atomic<bool> m_panelPeer{false};
    quint64 m_peerSession = 0;
    bool m_keyRefused = false;
    // Catch-up datagrams that did not fit the budget yet, oldest first; the link thread's.
    QList<QByteArray> m_owed;
    std::unique_ptr<ClockTimer> m_owedTimer;
    PeerSelector m_peers;
    qint64 m_broadcastsRefreshedMs = -1;
    qint64 m_otherPublishedMs = -1;
    WarningLimiter m_ignoredPresenceWarning;
    WarningLimiter m_otherUnitWarning{60000};
    WorkerThread m_thread; // last: see WorkerThread
};
