#include "OrbitsSource.h"

OrbitsSource::OrbitsSource(QObject *parent)
    : QObject(parent)
{
    connect(&m_worker, &OrbitsSourceProcessor::connectionState, this, [this](bool value) {
        m_sourceConnected = value;
        emit connectionState(m_sourceConnected);
    });
    connect(&m_worker, &OrbitsSourceProcessor::runDataUpdated, this, &OrbitsSource::updateRunData);
}

void OrbitsSource::setSourceAddress(const QString &addr)
{
    QMetaObject::invokeMethod(&m_worker, "setSourceAddress", Qt::AutoConnection,
                              Q_ARG(QString, addr));
}

void OrbitsSource::updateRunData(const QJsonObject &data)
{
    m_runData = data;
    emit runDataUpdated(m_runData);
}
