#include "OrbitsSource.h"

OrbitsSource::OrbitsSource(QObject *parent, TcpKeepAlive keepAlive)
    : QObject(parent)
    , worker(keepAlive)
{
    connect(&worker, &OrbitsSourceProcessor::connectionState, this, [this](bool value) {
        m_sourceConnected = value;
        emit connectionState(m_sourceConnected);
    });
    connect(&worker, &OrbitsSourceProcessor::runDataUpdated, this, [this](const QJsonObject &data) {
        updateRunData(data);
        // Only now may the next one come: a busy screen gets the newest, not a backlog.
        QMetaObject::invokeMethod(&worker, "publicationTaken", Qt::AutoConnection);
    });
}

void OrbitsSource::setSourceAddress(const QString &addr)
{
    QMetaObject::invokeMethod(&worker, "setSourceAddress", Qt::AutoConnection,
                              Q_ARG(QString, addr));
}

void OrbitsSource::updateRunData(const QJsonObject &data)
{
    m_runData = data;
    emit runDataUpdated(m_runData);
}
