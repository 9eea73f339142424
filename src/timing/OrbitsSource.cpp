#include "OrbitsSource.h"

#include <QCoreApplication>

#include "ClockTimer.h"
#include "LatencyLog.h"

namespace {

QString reasonText(OrbitsSourceProcessor::DownCause cause)
{
    using Cause = OrbitsSourceProcessor::DownCause;
    switch (cause) {
    case Cause::None:
        break;
    case Cause::HostNotFound:
        return QCoreApplication::translate("OrbitsSource", "узел не найден");
    case Cause::Refused:
        return QCoreApplication::translate("OrbitsSource", "соединение отклонено");
    case Cause::NoAnswer:
        return QCoreApplication::translate("OrbitsSource", "нет ответа");
    case Cause::Lost:
        return QCoreApplication::translate("OrbitsSource", "соединение потеряно");
    case Cause::InvalidAddress:
        return QCoreApplication::translate("OrbitsSource", "неверный адрес");
    }
    return QString();
}

} // namespace

OrbitsSource::OrbitsSource(QObject *parent, TcpKeepAlive keepAlive, Clock &clock)
    : TimingFeed(parent)
    , m_clock(clock)
    , m_heartbeatAgeTimer(clock.createTimer(this))
    , m_worker(keepAlive, clock)
{
    m_heartbeatAgeTimer->setObjectName(QStringLiteral("heartbeatAgeTimer"));
    m_heartbeatAgeTimer->setInterval(1000);
    // Never early, so a tick reads the full second it stands for.
    m_heartbeatAgeTimer->setTimerType(Qt::PreciseTimer);
    connect(m_heartbeatAgeTimer, &ClockTimer::timeout, this, &OrbitsSource::updateHeartbeatAge);

    connect(&m_worker, &OrbitsSourceProcessor::connectionState, this,
            [this](bool value, OrbitsSourceProcessor::DownCause cause) {
                // The reason first: whoever reacts to the state reads the reason that goes with it.
                const QString reason = value ? QString() : reasonText(cause);
                if (reason != m_downReason) {
                    m_downReason = reason;
                    emit downReasonChanged();
                }
                // Lost or back, the run figures of the last connection are no longer live.
                if (value != m_sourceConnected)
                    clearRunData();
                m_sourceConnected = value;
                emit connectionState(m_sourceConnected);
            });
    connect(&m_worker, &OrbitsSourceProcessor::runDataUpdated, this, [this](const QJsonObject &data) {
        updateRunData(data);
        // Only now may the next one come: a busy screen gets the newest, not a backlog.
        QMetaObject::invokeMethod(&m_worker, [this] { m_worker.publicationTaken(); }, Qt::AutoConnection);
    });
    connect(&m_worker, &OrbitsSourceProcessor::runAnnounced, this, &OrbitsSource::runAnnounced);
    connect(&m_worker, &OrbitsSourceProcessor::feedReset, this, &OrbitsSource::feedReset);
}

void OrbitsSource::setSourceAddress(const QString &addr)
{
    // Another feed's figures are not this one's.
    clearRunData();
    QMetaObject::invokeMethod(&m_worker, [this, addr] { m_worker.setSourceAddress(addr); }, Qt::AutoConnection);
}

void OrbitsSource::updateRunData(const QJsonObject &data)
{
    qCDebug(lcLatency, "screen-in %lld", latencyStampNs());
    // The age first: whoever reacts to the new run data sees a live feed.
    heartbeatArrived();
    m_runData = data;
    emit runDataUpdated(m_runData);
}

void OrbitsSource::clearRunData()
{
    if (m_runData.isEmpty())
        return;
    m_runData = QJsonObject();
    emit runDataUpdated(m_runData);
}

void OrbitsSource::heartbeatArrived()
{
    m_lastHeartbeatMs = m_clock.nowMs();
    m_heartbeatAgeTimer->start();
    if (m_secondsSinceHeartbeat != 0) {
        m_secondsSinceHeartbeat = 0;
        emit heartbeatAgeChanged();
    }
}

void OrbitsSource::updateHeartbeatAge()
{
    const int seconds = int(qMax<qint64>(0, m_clock.nowMs() - m_lastHeartbeatMs) / 1000);
    if (seconds == m_secondsSinceHeartbeat)
        return;
    m_secondsSinceHeartbeat = seconds;
    emit heartbeatAgeChanged();
}
