#pragma once

#include <QImage>
#include <QJsonObject>
#include <QObject>
#include <QStringList>

// Stands in for a link facade in screen tests: records what the screen sends.
class RecordingSocket : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QStringList commands READ commands NOTIFY changed)
    Q_PROPERTY(int imageCount READ imageCount NOTIFY changed)
    Q_PROPERTY(QImage lastImage READ lastImage NOTIFY changed)
    Q_PROPERTY(QJsonObject lumetraState READ lumetraState WRITE setLumetraState NOTIFY
                   lumetraStateChanged)
    Q_PROPERTY(int busyPort READ busyPort WRITE setBusyPort NOTIFY busyPortChanged)

public:
    using QObject::QObject;

    Q_INVOKABLE void sendCommand(const QString &command);
    Q_INVOKABLE void sendImage(const QImage &image);
    Q_INVOKABLE void clear();
    // Delivers a call text as if the peer had sent it.
    Q_INVOKABLE void receive(const QString &callText) { emit runQmlFunc(callText); }

    QStringList commands() const { return m_commands; }
    int imageCount() const { return m_images; }
    QImage lastImage() const { return m_lastImage; }
    QJsonObject lumetraState() const { return m_state; }
    void setLumetraState(const QJsonObject &state);
    int busyPort() const { return m_busyPort; }
    void setBusyPort(int port);

signals:
    void changed();
    void lumetraStateChanged();
    void busyPortChanged();
    void runQmlFunc(QString func);

private:
    QStringList m_commands;
    int m_images = 0;
    QImage m_lastImage;
    QJsonObject m_state;
    int m_busyPort = 0;
};
