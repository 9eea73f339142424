#pragma once

#include <QHostAddress>
#include <QMutex>

#include <deque>

#include "CallRateLimit.h"

// How much one end of the link may send to the other that the other did not ask for: the one
// place that decides it, so that a host forging the other end's address cannot make this end an
// amplifier against it. Three kinds of send are bounded; the operator's own commands are not.
//
// - Answers (what the screen sends while one of the other end's calls runs, and the brightness
//   that answers a presence) go out only as far as the other end has sent at least as many
//   bytes as it has been answered with: the answer credit.
// - Replies that the link itself makes (the answer to a presence, a challenge) go out at most a
//   few a second to each address.
// - Without a key, the catch-up (what a unit that has just joined is sent to show what the strip
//   shows) begins at most once a second and sends at most `keylessCatchUpBytes` in any
//   `catchUpWindowMs`, counted in the bytes sent. A catch-up with a key is not bounded: only a
//   holder of the key can ask for it.
//
// Any thread; time is passed in, so the rules can be tested without waiting.
class SendBudget
{
public:
    static constexpr qint64 maxAnswerCredit = 4096;
    static constexpr qint64 keylessCatchUpBytes = 4096;
    static constexpr qint64 catchUpWindowMs = 10000;
    static constexpr qint64 keylessCatchUpIntervalMs = 1000;

    enum class Reply {
        PresenceAnswer, // the brightness, logged and published: a flood of presence is not answered each time
        Challenge,      // shorter than the presence it answers; still, a few a second are enough
    };

    explicit SendBudget(bool keyed);

    bool keyed() const { return m_keyed; }

    // `sender` is the other end now and has sent `bytes` more. What another host sent is no
    // credit for answering this one.
    void heard(const QHostAddress &sender, qint64 bytes);
    // Whether an answer of `bytes` is within the credit; if so it is spent.
    bool spendAnswer(qint64 bytes);

    // Whether the link may make a reply of `kind` to `to` now; if so it counts. Challenges count
    // for each of the unit's sessions apart: old presences replayed from its address at any
    // rate leave the challenge to its present session alone.
    bool allowReply(Reply kind, const QHostAddress &to, qint64 nowMs, quint64 session = 0);

    // Whether a catch-up may begin now; if so it counts.
    bool beginCatchUp(qint64 nowMs);
    // In how many ms a catch-up datagram of `bytes` fits: 0 now, -1 never (larger than the
    // whole allowance).
    qint64 catchUpWaitMs(qint64 bytes, qint64 nowMs);
    // A catch-up datagram of `bytes` has gone out.
    void catchUpSent(qint64 bytes, qint64 nowMs);
    // What catch-ups have sent in the window ending now.
    qint64 catchUpSentInWindow(qint64 nowMs);

private:
    void forgetOld(qint64 nowMs);

    QMutex m_lock;
    const bool m_keyed;
    QHostAddress m_peer;
    // Bytes the other end has sent and not yet been answered with; a few calls' worth at most.
    qint64 m_credit = 0;
    CallRateLimit m_presenceAnswers{20, 20};
    CallRateLimit m_challenges{4, 4};
    qint64 m_catchUpStartedMs = -1;
    struct Sent
    {
        qint64 atMs;
        qint64 bytes;
    };
    std::deque<Sent> m_catchUpSent; // within the window, oldest first
    qint64 m_catchUpSentBytes = 0;
};
