#pragma once

#include <QImage>
#include <QJsonObject>

#include "LinkFacade.h"

// The operator's end of the link as the screen sees it (the QML type AppLink): also the peer
// state and the strip's pictures for a simple unit.
class AppLink : public LinkFacade
{
    Q_OBJECT
    Q_PROPERTY(QJsonObject lumetraState READ lumetraState NOTIFY lumetraStateChanged)

public:
    using LinkFacade::LinkFacade;

    virtual QJsonObject lumetraState() const = 0;
    Q_INVOKABLE virtual void sendImage(const QImage &img) = 0;

signals:
    void lumetraStateChanged(QJsonObject state);
};
