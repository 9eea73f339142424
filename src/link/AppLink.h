#pragma once

#include <QImage>
#include <QJsonObject>

#include "GantryReport.h"
#include "LinkFacade.h"

// The operator's end of the link as the screen sees it (the QML type AppLink, published as
// Program.appSocket): a LinkFacade that also has the peer state and the strip's pictures for a
// simple unit. Abstract, so that the screen tests and the phone page can be given another one;
// AppSocketInterface is the program's.
class AppLink : public LinkFacade
{
    Q_OBJECT
    Q_PROPERTY(QJsonObject lumetraState READ lumetraState NOTIFY lumetraStateChanged)

public:
    using LinkFacade::LinkFacade;

    virtual QJsonObject lumetraState() const = 0;
    Q_INVOKABLE virtual void sendImage(const QImage &img) = 0;
    // What a unit that has just joined is sent to show what the strip shows; without a link key
    // only within a small allowance, so that a forged presence makes no amplifier.
    Q_INVOKABLE virtual void sendOwed(const QString &val) = 0;
    Q_INVOKABLE virtual void sendImageOwed(const QImage &img) = 0;

signals:
    void lumetraStateChanged(QJsonObject state);
    // A unit has just become the peer: it is to be shown what the strip shows.
    void peerJoined();
    // The unit reported what it shows (a unit that does not report never says so).
    void gantryReported(const GantryReport &report);
};
