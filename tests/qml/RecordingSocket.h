#pragma once

#include <QImage>
#include <QJsonObject>
#include <QObject>
#include <QStringList>

#include "AppLink.h"

// Stands in for either link facade in screen tests: records what the screen sends.
class RecordingSocket : public AppLink
{
    Q_OBJECT
    Q_PROPERTY(QStringList commands READ commands NOTIFY changed)
    Q_PROPERTY(int imageCount READ imageCount NOTIFY changed)
    Q_PROPERTY(QImage lastImage READ lastImage NOTIFY changed)

public:
    // With a key unless a test says otherwise: the status line then reads as it always has.
    explicit RecordingSocket(QObject *parent = nullptr)
        : AppLink(parent)
    {
        setKeyed(true);
    }

    void sendCommand(const QString &command) override;
    void sendImage(const QImage &image) override;
    // Recorded as the others: the screen tests look at what goes out, not how it is charged.
    void sendOwed(const QString &command) override { sendCommand(command); }
    void sendImageOwed(const QImage &image) override { sendImage(image); }
    Q_INVOKABLE void clear();
    // Delivers a call text as if the peer had sent it.
    Q_INVOKABLE void receive(const QString &callText) { emit runQmlFunc(callText); }
    // As if the unit's own push-button had caused it.
    Q_INVOKABLE void receiveFromPushButton(const QString &callText) { emit runQmlFunc(callText, true); }

    QStringList commands() const { return m_commands; }
    int imageCount() const { return m_images; }
    QImage lastImage() const { return m_lastImage; }
    QJsonObject lumetraState() const override { return m_state; }
    Q_INVOKABLE void setLumetraState(const QJsonObject &state);
    Q_INVOKABLE void setBusyPort(int port) { LinkFacade::setBusyPort(port); }
    Q_INVOKABLE void setKeyed(bool keyed) { LinkFacade::setKeyed(keyed); }
    // As if a unit had just become the peer.
    Q_INVOKABLE void join() { emit peerJoined(); }

signals:
    void changed();

private:
    QStringList m_commands;
    int m_images = 0;
    QImage m_lastImage;
    QJsonObject m_state;
};
