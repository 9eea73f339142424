#pragma once

#include <QImage>
#include <QJsonObject>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>

#include "ActionOrigin.h"
#include "GantryReport.h"
#include "LampEvent.h"

class AppLink;
class Clock;
class ClockTimer;
class LumetraController;

// What the strip shows: the lamps (the lights controller's), the text over them and its kind,
// the panel's brightness. The screen draws it, the phone page and the race record read it, and
// a unit that has just become the peer is sent it (the catch-up). Every show goes out to the
// unit as the peer can take it: a simple unit draws no moving text and gets a static text it
// cannot draw as the strip's picture, which only the screen can grab (pictureWanted).
//
// The lamps own the strip from a start until holdAfterResetMs after its reset, and while the
// yellow is on: meanwhile the strip shows the lamps alone and nothing is sent to the unit (which
// holds its strip the same way on the same lamps). A text chosen before or meanwhile waits and
// is shown, and sent, when the lamps let go; a timing value is not kept, since the next record
// brings a fresh one. A peer that is a panel shows no lamps: it is never told them, and keeps
// getting the timing and the texts while the lamps hold the strip here.
class StripModel : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QJsonObject lamps READ lamps NOTIFY lampsChanged)
    Q_PROPERTY(bool yellow READ yellow NOTIFY lampsChanged)
    Q_PROPERTY(Kind kind READ kind NOTIFY kindChanged)
    Q_PROPERTY(QString text READ text NOTIFY shown)
    Q_PROPERTY(int fontSize READ fontSize NOTIFY shown)
    Q_PROPERTY(bool keepOrbits READ keepOrbits NOTIFY shown)
    Q_PROPERTY(bool digitsOnly READ digitsOnly NOTIFY shown)
    Q_PROPERTY(bool timingShown READ timingShown NOTIFY timingShownChanged)
    Q_PROPERTY(bool lampsHoldStrip READ lampsHoldStrip NOTIFY shown)
    Q_PROPERTY(bool lampsOwnStrip READ lampsOwnStrip NOTIFY lampsOwnStripChanged)
    Q_PROPERTY(int brightness READ brightness NOTIFY brightnessChanged)
    Q_PROPERTY(bool simplePeer READ simplePeer NOTIFY peerChanged)
    Q_PROPERTY(bool simplePeerConnected READ simplePeerConnected NOTIFY peerChanged)
    Q_PROPERTY(bool panelPeer READ panelPeer NOTIFY peerChanged)
    // Whether the lamps hold what the peer shows: never a panel's.
    Q_PROPERTY(bool lampsOwnPeerStrip READ lampsOwnPeerStrip NOTIFY lampsOwnPeerStripChanged)
    // On a simple unit showing the operator's picture: the picture as an image source (a data
    // URL); empty otherwise.
    Q_PROPERTY(QString pictureSource READ pictureSource NOTIFY shown)

public:
    // Picture: a static text the peer (a simple unit) gets as the strip's picture.
    enum class Kind { None, Static, Moving, Picture };
    Q_ENUM(Kind)

    static constexpr int defaultFontSize = 40;
    static constexpr int defaultBrightness = 16;
    // A unit that keeps joining is caught up at most this often.
    static constexpr qint64 catchUpIntervalMs = 1000;
    // The lamps keep the strip this long after the reset of a start.
    static constexpr int holdAfterResetMs = 5000;

    // `clock` times the catch-ups and the lamps' hold.
    explicit StripModel(LumetraController *lights, QObject *parent = nullptr);
    StripModel(LumetraController *lights, Clock &clock, QObject *parent = nullptr);

    // The operator's link to the unit; null on the unit and where there is none.
    void setLink(AppLink *link);
    AppLink *link() const;

    QJsonObject lamps() const;
    // The lamps as the operator decided them (dark during the start-up lamp test).
    QJsonObject decidedLamps() const;
    bool yellow() const;
    // What the strip shows: None while the lamps own it.
    Kind kind() const;
    QString text() const { return kind() == Kind::None ? QString() : m_text; }
    // What the gantry shows of this strip: the peer's, which may be a simple unit or a panel
    // (which the lamps never hold), on the operator; on a unit, its own.
    Kind gantryKind() const;
    // What a unit of the simple kind shows for a strip of `kind`: no moving text, the lamps
    // instead. The one rule for what such a unit is told and for what it does itself.
    static Kind onSimpleUnit(Kind kind) { return kind == Kind::Moving ? Kind::None : kind; }
    // This strip is a simple unit's own: whatever it is told, it never shows a moving text, and
    // it shows the operator's panel frames (showPicture).
    void setSimpleUnit(bool simple);
    bool simpleUnit() const { return m_simpleUnit; }
    int fontSize() const { return m_fontSize; }
    bool keepOrbits() const { return m_keepOrbits; }
    bool digitsOnly() const { return m_digitsOnly; }
    bool timingShown() const { return m_timingShown; }
    // Nothing covers the lamps.
    bool lampsHoldStrip() const { return kind() == Kind::None; }
    // A start, its reset's aftermath or the yellow keeps the strip for the lamps.
    bool lampsOwnStrip() const { return m_startHold || m_yellowHold; }
    // The text that waits for the lamps to let go; empty when none does.
    QString waitingText() const { return lampsOwnStrip() && m_kind != Kind::None ? m_text : QString(); }
    int brightness() const { return m_brightness; }
    bool simplePeer() const;
    bool simplePeerConnected() const;
    // The peer shows the strip only, never the lamps.
    bool panelPeer() const;
    bool lampsOwnPeerStrip() const { return lampsOwnStrip() && !panelPeer(); }

    // The lamps of `lamps` (a lights controller's state) and the strip's text as a unit reports
    // them (GantryReport); with `movingShown` false (a simple unit) a moving text leaves the
    // lamps shown. The brightness and the rest are the caller's.
    GantryReport report(const QJsonObject &lamps, bool movingShown = true) const;
    // What the peer is to report: the decided lamps (none for a panel) and gantryKind's text.
    // The brightness and the rest are the caller's.
    GantryReport peerReport() const;

    // What the screen does to the strip; `byOperator`: the operator's own text (typed on this
    // screen, or told by the operator on the unit), which the race record keeps with its
    // `origin` (an ActionOrigin kind: QML passes it as a number).
    Q_INVOKABLE void showStatic(const QString &text, bool keepOrbits, int fontSize, bool digitsOnly,
                                bool byOperator = false, int origin = ActionOrigin::Screen);
    Q_INVOKABLE void showMoving(const QString &text, bool byOperator = false,
                                int origin = ActionOrigin::Screen);
    Q_INVOKABLE void clear();
    // The static text is the timing data that the display asked for.
    Q_INVOKABLE void setTimingShown(bool shown);
    Q_INVOKABLE void setBrightness(int level);

    // What a unit that has just become the peer is sent: the decided lamps (not to a panel),
    // then the text as this peer can take it (none for a picture, which pictureWanted asks for).
    QStringList catchUpCalls() const;
    // Its text part alone: the text, or hideAllAnimations(true) (none for a picture).
    QStringList textCalls() const;

    // While the operator has decided nothing about the lamps (just started, or the unit was
    // lost), dark lamps are not told to a unit: the lamps it shows are adopted (GantryConfirmation).
    void setAdopting(bool adopting);
    bool adopting() const { return m_adopting; }
    // The unit's lamps, taken as this strip's own.
    void adoptLamps(int reds, bool yellow, qint64 heldMs);

    // The strip's picture the screen grabbed for pictureWanted.
    Q_INVOKABLE void sendPicture(const QImage &image, bool owed);
    // The picture again, as last sent (or grabbed anew if none was): the gantry did not show it.
    void resendPicture();

    // On a simple unit: the operator's panel frame's bitmap (rows of 20 bytes, bit 0 leftmost),
    // shown as the strip's picture. Ignored on any other strip.
    void showPicture(const QByteArray &bitmap);
    // The picture's bitmap while the strip shows one; empty otherwise.
    QByteArray picture() const { return kind() == Kind::Picture ? m_picture : QByteArray(); }
    QString pictureSource() const;
    // A panel bitmap as the panel shows it: 160 pixels wide, white where lit.
    static QImage pictureImage(const QByteArray &bitmap);

public slots:
    // A unit has just become the peer: caught up once the call that asked has run.
    void peerJoined();

signals:
    void lampsChanged();
    // Every show, also of the same text again (a moving text starts from the right anew).
    void shown();
    void kindChanged();
    void timingShownChanged();
    void brightnessChanged();
    void peerChanged();
    void lampsOwnStripChanged();
    void lampsOwnPeerStripChanged();
    // The screen is to grab the strip's static text and send it to the unit; `owed`: as part of
    // the catch-up (AppLink::sendImageOwed).
    void pictureWanted(bool owed);
    // The picture the gantry is to show has changed: sent (operator), or shown (unit).
    void pictureChanged();
    // An operator's text for the race record.
    void operatorText(const QString &text, const ActionOrigin &origin);

private:
    // No text any more (a clear, or a picture in its place): its settings back to their defaults.
    void forgetText(bool digitsOnly);
    // What the strip shows when the lamps hold it or not.
    Kind kindHeld(bool held) const;
    void fillStrip(GantryReport &report, Kind kind) const;
    void sendCatchUp();
    void sendStatic(bool owed);
    void sendMoving();
    void lampEvent(const LampEvent &event);
    void setHold(bool start, bool yellow);
    // What the operator or the feed chose to show; shown at once (kept from the unit while the
    // lamps own the strip).
    void choose(Kind kind, const QString &text, bool keepOrbits, int fontSize, bool digitsOnly);
    // What the strip holds now goes to the screen, and to the unit.
    void showChosen();

    LumetraController *m_lights;
    Clock &m_clock;
    QPointer<AppLink> m_link;
    QMetaObject::Connection m_peerJoined;
    QMetaObject::Connection m_peerState;
    Kind m_kind = Kind::None;
    QString m_text;
    // The picture: the last one sent and its bitmap (operator), the operator's bitmap (unit).
    QImage m_sentImage;
    QByteArray m_picture;
    QString m_pictureSource;
    int m_fontSize = defaultFontSize;
    bool m_keepOrbits = false;
    bool m_digitsOnly = true;
    bool m_timingShown = false;
    int m_brightness = defaultBrightness;
    qint64 m_caughtUpAtMs = 0;
    bool m_caughtUp = false;
    bool m_adopting = false;
    bool m_simpleUnit = false;
    bool m_startHold = false;
    bool m_yellowHold = false;
    ClockTimer *m_releaseTimer;
};
