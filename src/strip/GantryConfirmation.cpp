#include "GantryConfirmation.h"

#include <QDebug>
#include <QLoggingCategory>
#include <QStringList>

#include "AppLink.h"
#include "Clock.h"
#include "ClockTimer.h"
#include "LinkMessages.h"
#include "StripModel.h"

// Each change's confirmation, for figures: QT_LOGGING_RULES="lumetra.gantry.debug=true"
Q_LOGGING_CATEGORY(lcGantry, "lumetra.gantry", QtWarningMsg)

namespace {

const QString keyConnected = QStringLiteral("connected");
const QString keyAddress = QStringLiteral("ipAddress");

} // namespace

GantryConfirmation::GantryConfirmation(StripModel *strip, Clock &clock, QObject *parent)
    : QObject(parent)
    , m_strip(strip)
    , m_clock(clock)
    , m_timer(clock.createTimer())
{
    qRegisterMetaType<GantryReport>();
    m_timer->setSingleShot(true);
    m_timer->setTimerType(Qt::PreciseTimer);
    connect(m_timer.get(), &ClockTimer::timeout, this, [this] {
        evaluate();
        resend();
        schedule();
    });
    m_expected = expected();
    // A program that has just started has decided nothing about the lamps.
    strip->setAdopting(true);
    for (auto signal : {&StripModel::lampsChanged, &StripModel::shown, &StripModel::kindChanged,
                        &StripModel::brightnessChanged, &StripModel::pictureChanged})
        connect(strip, signal, this, &GantryConfirmation::stripChanged);
    connect(strip, &StripModel::peerChanged, this, &GantryConfirmation::followLink);
    followLink();
}

GantryConfirmation::~GantryConfirmation() = default;

GantryReport GantryConfirmation::expected() const
{
    // A simple unit shows no moving text (StripModel::onSimpleUnit), a panel no lamps.
    GantryReport here = m_strip->peerReport();
    here.brightness = m_strip->brightness();
    return here;
}

bool GantryConfirmation::connected() const
{
    return m_link && m_link->lumetraState().value(keyConnected).toBool();
}

void GantryConfirmation::followLink()
{
    AppLink *link = m_strip->link();
    if (link != m_link) {
        disconnect(m_reports);
        m_link = link;
        if (link)
            m_reports = connect(link, &AppLink::gantryReported, this, &GantryConfirmation::reported);
        m_report.reset();
    }
    const bool now = connected();
    const QString address = m_link ? m_link->lumetraState().value(keyAddress).toString() : QString();
    // Another unit, or one back after it was lost: whether it reports is to be seen anew, and
    // the lamps it shows are adopted unless somebody decides them meanwhile.
    if ((!now && m_wasConnected) || address != m_peerAddress) {
        m_report.reset();
        m_strip->setAdopting(true);
    }
    m_wasConnected = now;
    m_peerAddress = address;
    evaluate();
    schedule();
}

void GantryConfirmation::stripChanged()
{
    const GantryReport here = expected();
    // The yellow's blinking changes the lamps but not what the gantry is told.
    if (here.sameShow(m_expected))
        return;
    m_expected = here;
    m_changedAtMs = m_clock.nowMs();
    m_changedWatch.start();
    m_pending = true;
    // Whatever the gantry showed before, it has its full time for this change.
    m_disagreeSinceMs = -1;
    evaluate();
    schedule();
}

void GantryConfirmation::awaitConfirmation(qint64 ticket)
{
    // Without a reporting unit nothing will confirm it: its gantry_ms stays empty. Nor does a
    // panel's, which shows no lamps.
    if (!connected() || !m_report || m_expected.panel)
        return;
    m_awaiting.append({ticket, m_clock.nowMs()});
}

void GantryConfirmation::reported(const GantryReport &report)
{
    m_report = report;
    m_reportAtMs = m_clock.nowMs();
    adopt(report);
    evaluate();
    if (!m_awaiting.isEmpty() && agrees(report, m_expected)) {
        for (const auto &action : qAsConst(m_awaiting)) {
            if (m_reportAtMs - action.second <= forgetAfterMs)
                emit actionConfirmed(action.first, m_reportAtMs - action.second);
        }
        m_awaiting.clear();
    }
    while (!m_awaiting.isEmpty() && m_reportAtMs - m_awaiting.first().second > forgetAfterMs)
        m_awaiting.removeFirst();
    resend();
    schedule();
}

void GantryConfirmation::adopt(const GantryReport &report)
{
    // A panel's dark lamps say nothing of the gantry's.
    if (m_expected.panel)
        return;
    // The unit's own lamp test, or a standing start under way there: its lamps are not settled.
    if (!m_strip->adopting() || report.lampTest || (report.redCount() > 0 && report.redCount() < 4))
        return;
    if (report.redCount() == 4 || report.yellow) {
        qInfo().noquote() << "Gantry: adopted from the gantry:" << report.redCount() << "reds"
                          << (report.yellow ? "and the yellow" : "") << "lit there";
        m_strip->adoptLamps(report.redCount(), report.yellow, report.heldMs);
    }
    m_strip->setAdopting(false);
}

bool GantryConfirmation::lampsAgree(const GantryReport &gantry, const GantryReport &here)
{
    return (gantry.reds == here.reds && gantry.yellow == here.yellow && !gantry.lampTest)
           || (gantry.lampTest && here.redCount() == 0 && !here.yellow);
}

bool GantryConfirmation::agrees(const GantryReport &gantry, const GantryReport &here)
{
    // A panel's lamps are not compared: it has none.
    return (here.panel || lampsAgree(gantry, here)) && gantry.kind == here.kind && gantry.content == here.content
           && gantry.brightness == here.brightness;
}

void GantryConfirmation::evaluate()
{
    const qint64 now = m_clock.nowMs();
    if (!connected()) {
        m_pending = false;
        setState(State::NoUnit, QString());
        return;
    }
    if (!m_report) {
        m_pending = false;
        setState(State::Unconfirmed, QString());
        return;
    }
    if (now - m_reportAtMs >= silentMs) {
        setState(State::Silent, QString());
        return;
    }
    if (agrees(*m_report, m_expected)) {
        m_disagreeSinceMs = -1;
        if (m_pending) {
            m_pending = false;
            qCDebug(lcGantry, "confirmed %lld ms after the change (%.3f ms)", now - m_changedAtMs,
                    double(m_changedWatch.nsecsElapsed()) / 1e6);
            emit confirmed(now - m_changedAtMs);
        }
        setState(State::Confirmed, QString());
        return;
    }
    // A report the unit sent before the change reached it, or one a moment ahead of the strip
    // (the unit's standing start a few milliseconds before this one's).
    if (m_disagreeSinceMs < 0)
        m_disagreeSinceMs = now;
    if (now - m_disagreeSinceMs < confirmMs)
        return;
    setState(State::Differs, difference(*m_report, m_expected));
}

void GantryConfirmation::setState(State state, const QString &difference)
{
    const State before = m_state;
    const QString textBefore = text();
    m_state = state;
    m_difference = difference;
    if (state == before && text() == textBefore)
        return;
    if (state != before || state == State::Differs) {
        if (warning())
            qWarning().noquote() << "Gantry:" << text();
        else
            qInfo().noquote() << "Gantry:" << (state == State::NoUnit ? QStringLiteral("no unit connected") : text());
    }
    emit stateChanged();
}

QString GantryConfirmation::text() const
{
    switch (m_state) {
    case State::NoUnit:
        return QString();
    case State::Unconfirmed:
        return tr("без подтверждения");
    case State::Confirmed:
        return tr("Табло подтверждает");
    case State::Differs:
        return m_difference;
    case State::Silent:
        return tr("табло молчит %1 с").arg((m_clock.nowMs() - m_reportAtMs) / 1000);
    }
    return QString();
}

QString GantryConfirmation::panelSender() const
{
    if (!m_report || m_state == State::NoUnit || m_state == State::Silent)
        return QString();
    if (!m_report->senderRunning)
        return tr("передатчик панели не работает");
    if (!m_report->senderTook)
        return tr("передатчик панели не принял кадр");
    return QString();
}

QString GantryConfirmation::difference(const GantryReport &gantry, const GantryReport &here)
{
    QStringList parts;
    const auto reds = [](int count) {
        return count == 1 ? tr("1 красный") : tr("%1 красных").arg(count);
    };
    // A panel: the strip and the brightness only.
    const bool lamps = !here.panel;
    if (lamps && gantry.lampTest && !(here.redCount() == 0 && !here.yellow)) {
        parts << tr("табло: проверка ламп, здесь %1").arg(reds(here.redCount()));
    } else if (lamps && !gantry.lampTest) {
        if (gantry.redCount() != here.redCount())
            parts << tr("табло: %1, здесь %2").arg(reds(gantry.redCount())).arg(here.redCount());
        else if (gantry.reds != here.reds)
            parts << tr("табло: другие красные");
        if (gantry.yellow != here.yellow)
            parts << (gantry.yellow ? tr("табло: жёлтый мигает, здесь нет") : tr("табло: жёлтый не горит, здесь мигает"));
    }
    if (gantry.kind != here.kind || gantry.content != here.content) {
        const auto shown = [](const GantryReport &report) {
            switch (report.kind) {
            case GantryReport::Static:
                return report.content.startsWith(QLatin1Char('#')) ? tr("текст")
                                                                    : tr("«%1»").arg(report.content);
            case GantryReport::Moving:
                return tr("бегущая строка");
            default:
                return tr("без текста");
            }
        };
        const QString gantryShows = shown(gantry);
        const QString hereShows = shown(here);
        parts << (gantryShows == hereShows ? tr("табло: другой текст")
                                           : tr("табло: %1, здесь %2").arg(gantryShows, hereShows));
    }
    if (gantry.brightness != here.brightness)
        parts << tr("табло: яркость %1, здесь %2").arg(gantry.brightness).arg(here.brightness);
    return parts.join(QStringLiteral("; "));
}

void GantryConfirmation::resend()
{
    if (!connected() || !m_report)
        return;
    const qint64 now = m_clock.nowMs();
    const bool unconfirmed = m_disagreeSinceMs >= 0 && now - m_disagreeSinceMs >= resendAfterMs;
    if (m_state != State::Differs && m_state != State::Silent && !unconfirmed)
        return;
    if (m_resentAtMs >= 0 && now - m_resentAtMs < resendInterval(now))
        return;
    m_resentAtMs = now;
    const QStringList catchUp = m_strip->catchUpCalls();
    const bool silent = m_state == State::Silent;
    // A standing start under way on both: its reds follow by themselves, and a partial showLamps
    // would start it again from the first red.
    const int here = m_expected.redCount();
    const int gantry = m_report->redCount();
    const bool bothUnderWay = here > 0 && here < 4 && gantry > 0 && gantry < 4 && !m_report->lampTest;
    QStringList calls;
    // While the lamps may still be adopted, the unit's are never put out from here.
    if ((silent || (!lampsAgree(*m_report, m_expected) && !bothUnderWay)) && !m_strip->adopting()
        && !m_expected.panel)
        calls << catchUp.first();
    // The text only where it differs: a moving text would start again from the right.
    const bool textDiffers = silent || m_report->kind != m_expected.kind || m_report->content != m_expected.content;
    if (textDiffers)
        calls << m_strip->textCalls();
    if (silent || m_report->brightness != m_expected.brightness)
        calls << QLatin1String(LinkMessages::brightPrefix) + QString::number(m_expected.brightness);
    for (const QString &call : calls)
        m_link->sendCommand(call);
    // A simple unit's static text is its picture, which no call carries.
    if (textDiffers)
        m_strip->resendPicture();
}

int GantryConfirmation::resendInterval(qint64 now) const
{
    const bool changeDue = m_pending && now - m_changedAtMs < changeDueMs;
    return m_state == State::Silent && !changeDue ? silentResendIntervalMs : resendIntervalMs;
}

void GantryConfirmation::schedule()
{
    const qint64 now = m_clock.nowMs();
    qint64 due = -1;
    const auto consider = [&due, now](qint64 at) {
        if (at > now && (due < 0 || at < due))
            due = at;
    };
    if (connected() && m_report) {
        if (m_disagreeSinceMs >= 0) {
            consider(m_disagreeSinceMs + resendAfterMs);
            consider(m_disagreeSinceMs + confirmMs);
        }
        if (m_state == State::Silent)
            consider(m_reportAtMs + ((now - m_reportAtMs) / 1000 + 1) * 1000);
        else
            consider(m_reportAtMs + silentMs);
        if (warning() || (m_disagreeSinceMs >= 0 && now - m_disagreeSinceMs >= resendAfterMs))
            consider(m_resentAtMs + resendInterval(now));
    }
    if (due < 0)
        m_timer->stop();
    else
        m_timer->start(int(due - now));
}
