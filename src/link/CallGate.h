#pragma once

#include <QHostAddress>
#include <QString>

#include <optional>

#include "CallBacklog.h"
#include "CallRateLimit.h"
#include "WarningLimiter.h"

// What every "FUNC:" datagram passes on either end of the link before the screen sees it: a
// bounded length, a call text at all, the sender's rate and the screen's backlog. What does not
// pass is refused or dropped with a warning, at most one of each kind a second. The link thread
// admits, the screen's thread takes. Time is passed in, so the rules can be tested without waiting.
class CallGate
{
public:
    // The call text for the screen, or nothing.
    std::optional<QString> admit(const QHostAddress &sender, const QString &rest, qint64 nowMs);

    // The screen has taken a call that admit let through. Any thread.
    void taken() { m_backlog.taken(); }

    // A refusal that the end itself decides on (a call from a host that is not the peer).
    void refuse(const QString &message, qint64 nowMs) { m_refusedWarning.warn(message, nowMs); }

private:
    CallRateLimit m_rate;
    CallBacklog m_backlog;
    WarningLimiter m_refusedWarning;
    WarningLimiter m_droppedWarning;
    WarningLimiter m_backlogWarning;
};
