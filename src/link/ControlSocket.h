#pragma once

#include <QHostAddress>
#include <QMutex>
#include <QObject>
#include <QString>

#include <memory>
#include <optional>

#include "CallRateLimit.h"
#include "LinkEnd.h"
#include "LinkMessages.h"
#include "LinkPorts.h"
#include "PeerSelector.h"
#include "WarningLimiter.h"
#include "WorkerThread.h"

class ClockTimer;

// The controller unit's end of the link (the worker; the screen uses it through
// ControlSocketInterface), in a thread of its own: announces the unit on every
// broadcast-capable interface, hands "FUNC:" calls to the screen, passes "BRIGHT:" on to the
// local panel sender, and replies to the operator. The operator is the first host whose call or
// brightness it took, and stays so while it is heard: another host's calls and brightness are
// refused until the operator has been silent for 10 s (PeerSelector, as the app side keeps its
// unit). Anything else from the network moves nothing. Heard first, or again after a silence,
// the operator is asked for what its strip shows. Sends follow LinkEnd's thread rule.
//
// A unit of the simple type announces it and takes the operator's panel frames as its calls
// are taken (the operator's alone, within the call rate): each goes on to the panel sender and
// waits for the screen (takeFrame), only the newest if the screen is behind.
class ControlSocket : public LinkEnd
{
    Q_OBJECT

public:
    static constexpr int presenceIntervalMs = 2000;
    // The panel sender gets a new brightness at most this often; the last one always arrives.
    static constexpr int panelBrightnessIntervalMs = 250;
    // The operator answers every presence: heard again after this long, it may have told this
    // unit things it missed, and is asked for what its strip shows.
    static constexpr int operatorSilenceMs = 2 * presenceIntervalMs + 1000;

    // With announce false nothing is broadcast until sendPresenceData is called. `type`: what the
    // presence announces (empty or LinkMessages::simpleType). A panel says so in its presence and
    // runs no lamp call.
    explicit ControlSocket(const LinkPorts &ports = {}, bool announce = true, const QByteArray &key = {},
                           Clock &clock = Clock::system(), const QString &type = QString(),
                           LinkMessages::UnitRole role = LinkMessages::UnitRole::Gantry);
    ~ControlSocket() override;

    // Whether a unit may announce `type`: none, or the simple one.
    static bool knownType(const QString &type);
    // The type a unit's setting asks for; any other than a known one is refused with a warning,
    // and the unit announces none.
    static QString typeFromSetting(const QString &setting);
    // The role of a unit's setting (LUMETRA_UNIT_ROLE): unset a gantry; anything but a role's
    // name is warned of and a gantry.
    static LinkMessages::UnitRole roleFromSetting(const QString &setting);
    bool simple() const { return m_simple; }

    // The newest panel frame's bitmap since the last take; empty when none waits. Any thread.
    QByteArray takeFrame();

    // Broadcasts the presence once. On the link thread.
    void sendPresenceData();

    // How long after passing a brightness on the kernel's refusal is looked for.
    static constexpr int panelTookCheckMs = 50;

signals:
    // A brightness was passed on to the panel sender; `took`: nothing refused it (a refusal
    // seen a moment later says so again, with false).
    void panelPassed(int brightness, bool took);
    // A panel frame was passed on to the panel sender, and whether it took it (as panelPassed).
    void framePassed(bool took);
    // A panel frame waits in takeFrame; not repeated until it is taken.
    void frameWaiting();

private:
    void functionCall(const QHostAddress &sender, const QString &rest) override;
    bool mayBeOtherEnd(const QHostAddress &sender) const override;
    // Brightness for the panel sender; nothing else but calls moves the unit.
    void otherDatagram(const QHostAddress &sender, const QString &text) override;
    void brightness(const QHostAddress &sender, const QString &text);
    void panelFrame(const QHostAddress &sender, const QByteArray &frame) override;
    // Sends `message` to the panel sender; whether the kernel took it.
    bool passToPanel(const QByteArray &message);
    // With a key: the operator's answer to a presence that did not know its session.
    void challenge(const QHostAddress &sender);
    // Whether `sender` is, or now becomes, the operator; else a limited warning.
    bool fromOperator(const QHostAddress &sender, const char *kind, const QString &text);
    // `sender` is the operator, heard now. Whether it is heard first since the start, or after
    // `operatorSilenceMs`: then it is asked for its strip (askForStrip) once its datagram is
    // handled.
    bool operatorHeard(const QHostAddress &sender, qint64 bytes);
    // The unit's own request, not an answer: it goes out whatever the answer credit.
    void askForStrip();
    void passBrightness();
    void openPanelSocket();
    void checkPanelTook();
    void startWorker();
    void stopWorker();

    std::unique_ptr<ClockTimer> m_presenceTimer;
    std::unique_ptr<ClockTimer> m_brightnessTimer;
    std::unique_ptr<ClockTimer> m_panelTookTimer;
    // Connected to the panel sender, so that the kernel says when nobody took a datagram.
    int m_panelSocket = -1;
    PeerSelector m_operator;
    std::optional<int> m_wantedBrightness;
    std::optional<int> m_panelBrightness;
    qint64 m_panelBrightnessSentMs = -1;
    qint64 m_operatorHeardMs = -1;
    LinkPorts m_ports;
    bool m_announce;
    const LinkMessages::UnitRole m_role;
    QByteArray m_presence;
    bool m_simple;
    // What the last pass to the panel sender was, for the refusal seen a moment later.
    bool m_lastPassedFrame = false;
    CallRateLimit m_frameRate;
    QMutex m_frameMutex;
    QByteArray m_frame;
    bool m_frameWaiting = false;
    WarningLimiter m_refusedFrameWarning;
    WarningLimiter m_refusedBrightnessWarning;
    WarningLimiter m_notOperatorWarning;
    WorkerThread m_thread; // last: see WorkerThread
};
