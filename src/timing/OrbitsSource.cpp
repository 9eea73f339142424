#include "OrbitsSource.h"

#include <QLoggingCategory>

#include <time.h>

// Per-hop times of a record or a call on its way to the unit, in CLOCK_REALTIME ns so that
// they line up with the peer's kernel receive stamps: QT_LOGGING_RULES="lumetra.latency.debug=true"
Q_LOGGING_CATEGORY(lcScreenLatency, "lumetra.latency", QtWarningMsg)

namespace {
qint64 realtimeNs()
{
    timespec ts;
    clock_gettime(CLOCK_REALTIME, &ts);
    return qint64(ts.tv_sec) * 1000000000 + ts.tv_nsec;
}
} // namespace

OrbitsSource::OrbitsSource(QObject *parent)
    : QObject(parent)
{
    connect(&worker, &OrbitsSourceProcessor::connectionState, this, [this](bool value) {
        m_sourceConnected = value;
        emit connectionState(m_sourceConnected);
    });
    connect(&worker, &OrbitsSourceProcessor::runDataUpdated, this, &OrbitsSource::updateRunData);
}

void OrbitsSource::setSourceAddress(const QString &addr)
{
    QMetaObject::invokeMethod(&worker, "setSourceAddress", Qt::AutoConnection,
                              Q_ARG(QString, addr));
}

void OrbitsSource::updateRunData(const QJsonObject &data)
{
    qCDebug(lcScreenLatency, "screen-in %lld", realtimeNs());
    m_runData = data;
    emit runDataUpdated(m_runData);
    qCDebug(lcScreenLatency, "screen-out %lld", realtimeNs());
}
