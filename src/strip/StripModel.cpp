#include "StripModel.h"

#include <QBuffer>
#include <QJsonValue>

#include <algorithm>
#include <utility>

#include "AppLink.h"
#include "Clock.h"
#include "ClockTimer.h"
#include "LinkMessages.h"
#include "LumetraController.h"
#include "PanelImageEncoder.h"
#include "RemoteVocabulary.h"

namespace {

const QString keyType = QStringLiteral("type");
const QString keyRole = QStringLiteral("role");
const QString keyConnected = QStringLiteral("connected");

} // namespace

StripModel::StripModel(LumetraController *lights, QObject *parent)
    : StripModel(lights, Clock::system(), parent)
{
}

StripModel::StripModel(LumetraController *lights, Clock &clock, QObject *parent)
    : QObject(parent)
    , m_lights(lights)
    , m_clock(clock)
{
    connect(m_lights, &LumetraController::lightsControllerStateChanged, this, &StripModel::lampsChanged);
    connect(m_lights, &LumetraController::lampEvent, this, &StripModel::lampEvent);
    // The state's signal comes before the yellow's timer starts or stops; its event after.
    connect(m_lights, &LumetraController::lampEvent, this, &StripModel::lampsChanged);
    m_releaseTimer = m_clock.createTimer(this);
    m_releaseTimer->setSingleShot(true);
    connect(m_releaseTimer, &ClockTimer::timeout, this, [this] { setHold(false, m_yellowHold); });
}

void StripModel::lampEvent(const LampEvent &event)
{
    // Somebody decided the lamps: a unit is told them from now on, dark ones too.
    if (event.origin.kind != ActionOrigin::StartUp && event.origin.kind != ActionOrigin::Gantry
        && event.kind != LampEvent::StartIgnored)
        m_adopting = false;
    switch (event.kind) {
    case LampEvent::StandingStart:
    case LampEvent::RollingStart:
        m_releaseTimer->stop();
        setHold(true, m_yellowHold);
        break;
    case LampEvent::LightsOut:
    case LampEvent::Reset:
        // Only the reset of a start: the lamps keep the strip a while after it.
        if (m_startHold && !m_releaseTimer->isActive())
            m_releaseTimer->start(holdAfterResetMs);
        break;
    case LampEvent::YellowOn:
        setHold(m_startHold, true);
        break;
    case LampEvent::YellowOff:
        setHold(m_startHold, false);
        break;
    case LampEvent::LampTestStarted:
    case LampEvent::LampTestEnded:
    case LampEvent::RedLit:
    case LampEvent::StartIgnored:
        break;
    }
}

void StripModel::setHold(bool start, bool yellow)
{
    const bool before = lampsOwnStrip();
    const bool peerBefore = lampsOwnPeerStrip();
    m_startHold = start;
    m_yellowHold = yellow;
    if (before == lampsOwnStrip())
        return;
    emit lampsOwnStripChanged();
    if (peerBefore != lampsOwnPeerStrip())
        emit lampsOwnPeerStripChanged();
    if (lampsOwnStrip()) {
        const bool covered = m_kind != Kind::None;
        emit shown();
        emit kindChanged();
        // A unit of an older program holds nothing by itself; a panel keeps its text.
        if (covered && m_link && !panelPeer())
            m_link->sendCommand(RemoteVocabulary::commandText(QStringLiteral("hideAllAnimations"), {true}));
        return;
    }
    if (panelPeer()) {
        // The panel was sent every text and timing value meanwhile: nothing to send again
        // (a moving text would start anew), and the timing value here is the latest.
        emit shown();
        emit kindChanged();
        // Only the picture of a text waited: the strip here showed the lamps.
        if (kind() == Kind::Picture)
            emit pictureWanted(false);
        return;
    }
    // A timing value is not kept: the next record brings a fresh one.
    if (m_timingShown)
        clear();
    else
        showChosen();
}

void StripModel::showChosen()
{
    emit shown();
    emit kindChanged();
    if (lampsOwnPeerStrip())
        return;
    if (m_kind == Kind::Static)
        sendStatic(false);
    else if (m_kind == Kind::Moving)
        sendMoving();
}

void StripModel::setLink(AppLink *link)
{
    if (m_link == link)
        return;
    disconnect(m_peerJoined);
    disconnect(m_peerState);
    m_link = link;
    if (link) {
        m_peerJoined = connect(link, &AppLink::peerJoined, this, &StripModel::peerJoined);
        m_peerState = connect(link, &AppLink::lumetraStateChanged, this, [this] {
            emit peerChanged();
            emit kindChanged();
            emit lampsOwnPeerStripChanged();
        });
    }
    emit peerChanged();
    emit kindChanged();
}

AppLink *StripModel::link() const
{
    return m_link;
}

QJsonObject StripModel::lamps() const
{
    return m_lights->getState();
}

QJsonObject StripModel::decidedLamps() const
{
    return m_lights->decidedState();
}

bool StripModel::yellow() const
{
    return m_lights->getState().value(QStringLiteral("yellowActive")).toBool();
}

GantryReport StripModel::report(const QJsonObject &lamps, bool movingShown) const
{
    GantryReport report;
    for (int i = 0; i < 4; ++i)
        report.reds[size_t(i)] = lamps.value(QStringLiteral("red%1Light").arg(i)).toBool();
    report.yellow = lamps.value(QStringLiteral("yellowActive")).toBool();
    fillStrip(report, movingShown ? kind() : onSimpleUnit(kind()));
    return report;
}

GantryReport StripModel::peerReport() const
{
    if (!panelPeer())
        return report(decidedLamps(), !simplePeer());
    GantryReport report;
    report.panel = true;
    fillStrip(report, gantryKind());
    return report;
}

void StripModel::fillStrip(GantryReport &report, Kind kind) const
{
    switch (kind) {
    case Kind::None:
        report.kind = GantryReport::None;
        break;
    case Kind::Moving:
        report.kind = GantryReport::Moving;
        break;
    case Kind::Static:
        report.kind = GantryReport::Static;
        break;
    case Kind::Picture:
        // The gantry knows the picture, not the text: both ends name it by its bitmap.
        report.kind = GantryReport::Static;
        report.content = m_picture.isEmpty() ? QString() : GantryReport::pictureContent(m_picture);
        return;
    }
    report.content = GantryReport::contentOf(report.kind, report.kind == GantryReport::None ? QString() : m_text);
}

StripModel::Kind StripModel::kind() const
{
    return kindHeld(lampsOwnStrip());
}

StripModel::Kind StripModel::gantryKind() const
{
    const Kind kind = kindHeld(lampsOwnPeerStrip());
    return simplePeer() ? onSimpleUnit(kind) : kind;
}

StripModel::Kind StripModel::kindHeld(bool held) const
{
    if (held)
        return Kind::None;
    if (m_simpleUnit)
        return onSimpleUnit(m_kind);
    if (m_kind == Kind::Static && RemoteVocabulary::needsPicture(simplePeer(), m_text, m_digitsOnly))
        return Kind::Picture;
    return m_kind;
}

void StripModel::setSimpleUnit(bool simple)
{
    if (m_simpleUnit == simple)
        return;
    m_simpleUnit = simple;
    emit shown();
    emit kindChanged();
}

bool StripModel::simplePeer() const
{
    return m_link && m_link->lumetraState().value(keyType).toString() == QLatin1String("SIMPLE");
}

bool StripModel::panelPeer() const
{
    return m_link && m_link->lumetraState().value(keyRole).toString() == LinkMessages::roleName(LinkMessages::UnitRole::Panel);
}

bool StripModel::simplePeerConnected() const
{
    return simplePeer() && m_link->lumetraState().value(keyConnected).toBool();
}

void StripModel::showStatic(const QString &text, bool keepOrbits, int fontSize, bool digitsOnly, bool byOperator,
                            int origin)
{
    // The operator's own texts, not the timing values or counts that stream by.
    if (byOperator && !keepOrbits && !digitsOnly)
        emit operatorText(text, ActionOrigin::fromNumber(origin));
    choose(Kind::Static, text, keepOrbits, fontSize, digitsOnly);
}

void StripModel::showMoving(const QString &text, bool byOperator, int origin)
{
    if (byOperator)
        emit operatorText(text, ActionOrigin::fromNumber(origin));
    choose(Kind::Moving, text, false, defaultFontSize, false);
}

void StripModel::choose(Kind kind, const QString &text, bool keepOrbits, int fontSize, bool digitsOnly)
{
    // A picture stands for the text it was made of, and for no other.
    m_sentImage = QImage();
    m_picture.clear();
    m_kind = kind;
    m_text = text;
    m_keepOrbits = keepOrbits;
    m_fontSize = fontSize;
    m_digitsOnly = digitsOnly;
    setTimingShown(false);
    showChosen();
}

void StripModel::sendMoving()
{
    // The moving text goes to the peer as text, never as a picture; a simple unit has none.
    if (m_link && !simplePeer())
        m_link->sendCommand(RemoteVocabulary::commandText(QStringLiteral("showMarqueeText"), {m_text}));
}

void StripModel::forgetText(bool digitsOnly)
{
    m_sentImage = QImage();
    m_text.clear();
    m_keepOrbits = false;
    m_fontSize = defaultFontSize;
    m_digitsOnly = digitsOnly;
    setTimingShown(false);
}

void StripModel::clear()
{
    m_picture.clear();
    m_kind = Kind::None;
    forgetText(true);
    emit shown();
    emit kindChanged();
}

void StripModel::setTimingShown(bool shown)
{
    if (std::exchange(m_timingShown, shown) != shown)
        emit timingShownChanged();
}

void StripModel::setBrightness(int level)
{
    if (m_brightness != level) {
        m_brightness = level;
        emit brightnessChanged();
    }
    if (m_link)
        m_link->sendCommand(QLatin1String(LinkMessages::brightPrefix) + QString::number(level));
}

void StripModel::sendStatic(bool owed)
{
    if (!m_link)
        return;
    if (gantryKind() == Kind::Picture) {
        // A simple unit cannot draw this text: it gets the strip's picture instead, once the
        // strip here shows it.
        if (!lampsOwnStrip())
            emit pictureWanted(owed);
        return;
    }
    const QString call = RemoteVocabulary::commandText(QStringLiteral("showSimpleText"),
                                                       {m_text, m_keepOrbits, m_fontSize, m_digitsOnly});
    if (owed)
        m_link->sendOwed(call);
    else
        m_link->sendCommand(call);
}

void StripModel::sendPicture(const QImage &image, bool owed)
{
    if (!m_link)
        return;
    // What the unit will show of it, as its frame's bitmap.
    m_sentImage = image;
    m_picture = PanelImageEncoder(image).encode(160);
    emit pictureChanged();
    if (owed)
        m_link->sendImageOwed(image);
    else
        m_link->sendImage(image);
}

void StripModel::resendPicture()
{
    if (!m_link || gantryKind() != Kind::Picture)
        return;
    // A panel's picture while the strip here shows the lamps: only the one already made.
    if (!m_sentImage.isNull())
        m_link->sendImage(m_sentImage);
    else if (!lampsOwnStrip())
        emit pictureWanted(false);
}

void StripModel::showPicture(const QByteArray &bitmap)
{
    if (!m_simpleUnit)
        return;
    m_picture = bitmap;
    QBuffer png;
    png.open(QIODevice::WriteOnly);
    pictureImage(bitmap).save(&png, "PNG");
    m_pictureSource = QStringLiteral("data:image/png;base64,") + QString::fromLatin1(png.data().toBase64());
    m_kind = Kind::Picture;
    forgetText(false);
    emit pictureChanged();
    showChosen();
}

QString StripModel::pictureSource() const
{
    return m_simpleUnit && kind() == Kind::Picture ? m_pictureSource : QString();
}

QImage StripModel::pictureImage(const QByteArray &bitmap)
{
    const int rowBytes = LinkMessages::frameRowBytes;
    // In colour: a grey image may not be drawn by every scene graph backend.
    QImage image(rowBytes * 8, int(bitmap.size() / rowBytes), QImage::Format_RGB32);
    image.fill(Qt::black);
    for (int y = 0; y < image.height(); ++y) {
        auto *line = reinterpret_cast<QRgb *>(image.scanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            if (uchar(bitmap.at(y * rowBytes + x / 8)) & (1u << (x % 8)))
                line[x] = qRgb(255, 255, 255);
        }
    }
    return image;
}

QStringList StripModel::catchUpCalls() const
{
    // Not the lamp test's lamps: they are this box's own, and its end would not follow.
    const QJsonObject lamps = m_lights->decidedState();
    QVariantList lampArguments;
    for (const char *key : {"red0Light", "red1Light", "red2Light", "red3Light", "yellowActive"})
        lampArguments << lamps.value(QLatin1String(key)).toBool();
    QStringList calls;
    // Dark lamps that nobody decided are not told: the unit's own lamps are adopted instead.
    const bool dark = std::none_of(lampArguments.begin(), lampArguments.end(),
                                   [](const QVariant &lit) { return lit.toBool(); });
    // A panel is told no lamps at all.
    if (!(m_adopting && dark) && !panelPeer())
        calls << RemoteVocabulary::commandText(QStringLiteral("showLamps"), lampArguments);
    calls << textCalls();
    return calls;
}

QStringList StripModel::textCalls() const
{
    QStringList calls;
    // A simple unit shows no moving text: it is told to show the lamps.
    switch (gantryKind()) {
    case Kind::Static:
        calls << RemoteVocabulary::commandText(QStringLiteral("showSimpleText"),
                                               {m_text, m_keepOrbits, m_fontSize, m_digitsOnly});
        break;
    case Kind::Moving:
        calls << RemoteVocabulary::commandText(QStringLiteral("showMarqueeText"), {m_text});
        break;
    case Kind::None:
        calls << RemoteVocabulary::commandText(QStringLiteral("hideAllAnimations"), {true});
        break;
    case Kind::Picture:
        break;
    }
    return calls;
}

void StripModel::setAdopting(bool adopting)
{
    m_adopting = adopting;
}

void StripModel::adoptLamps(int reds, bool yellow, qint64 heldMs)
{
    m_lights->adoptLamps(reds, yellow, heldMs);
}

void StripModel::peerJoined()
{
    const qint64 now = m_clock.nowMs();
    if (!m_link || (m_caughtUp && now - m_caughtUpAtMs < catchUpIntervalMs))
        return;
    m_caughtUp = true;
    m_caughtUpAtMs = now;
    // After the call that asked has run: what goes out is no answer to it.
    QMetaObject::invokeMethod(this, &StripModel::sendCatchUp, Qt::QueuedConnection);
}

void StripModel::sendCatchUp()
{
    if (!m_link)
        return;
    for (const QString &call : catchUpCalls())
        m_link->sendOwed(call);
    if (gantryKind() == Kind::Picture && !lampsOwnStrip())
        emit pictureWanted(true);
}
