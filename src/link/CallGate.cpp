/*
 * Admits a remote call only after four checks, in this order: its length, whether it is a call
 * text at all, the sender's rate and the screen's backlog.
 */
#include "CallGate.h"

#include "LinkMessages.h"
#include "RemoteVocabulary.h"

std::optional<QString> CallGate::admit(const QHostAddress &sender, const QString &rest, qint64 nowMs)
{
    // Length comes first, so an overlong text is never parsed.
    if (rest.size() > LinkMessages::maxCallTextLength) {
        m_refusedWarning.warn(QStringLiteral("Refused remote call of %1 characters from %2: \"%3\"")
                                  .arg(rest.size())
                                  .arg(sender.toString(), WarningLimiter::cut(rest)),
                              nowMs);
        return std::nullopt;
    }
    auto call = RemoteVocabulary::callText(rest);
    // A text that is no call is dropped without a warning and uses none of the sender's rate.
    if (!call)
        return std::nullopt;
    if (!m_rate.allow(sender, nowMs)) {
        m_droppedWarning.warn(QStringLiteral("Dropped call texts from %1: more than %2 a second")
                                  .arg(sender.toString())
                                  .arg(m_rate.perSecond()),
                              nowMs);
        return std::nullopt;
    }
    // This check comes last, so a call that the rate refuses takes no backlog slot; a slot taken
    // here is freed by taken().
    if (!m_backlog.tryAdd()) {
        m_backlogWarning.warn(QStringLiteral("Dropped call texts: %1 already wait for the screen")
                                  .arg(CallBacklog::limit),
                              nowMs);
        return std::nullopt;
    }
    return call;
}
