#pragma once

#include <QObject>

#include "AppLink.h"
#include "LinkFacade.h"
#include "LumetraController.h"
#include "PhoneRemote.h"
#include "PushButtons.h"
#include "RaceRecord.h"
#include "TimingFeed.h"

class ScoreboardStyle;

// What the program publishes to the screen, typed (the QML singleton Program, import Lumetra 1.0).
// Each object belongs to the program and outlives the QML engine; what a role has none of stays a
// null of its type: the operator has no control link, the unit no app link, no timing feed and no phone remote.
class Program : public QObject
{
    Q_OBJECT
    Q_PROPERTY(LumetraController *lightsController READ lightsController WRITE setLightsController
                   NOTIFY objectsChanged)
    Q_PROPERTY(PushButtons *pushButtons READ pushButtons WRITE setPushButtons NOTIFY objectsChanged)
    Q_PROPERTY(RaceRecord *raceRecord READ raceRecord WRITE setRaceRecord NOTIFY objectsChanged)
    Q_PROPERTY(AppLink *appSocket READ appSocket WRITE setAppSocket NOTIFY objectsChanged)
    Q_PROPERTY(LinkFacade *controlSocket READ controlSocket WRITE setControlSocket NOTIFY objectsChanged)
    Q_PROPERTY(TimingFeed *orbitsSource READ orbitsSource WRITE setOrbitsSource NOTIFY objectsChanged)
    Q_PROPERTY(PhoneRemote *phoneRemote READ phoneRemote WRITE setPhoneRemote NOTIFY objectsChanged)

public:
    using QObject::QObject;

    // Registers the screen's native types and singletons: Program, Vocabulary and the typed
    // objects in Lumetra 1.0, and `style` as ScoreboardStyle 1.0. Once per process, before the
    // first document loads; both must outlive every engine.
    static void registerTypes(Program *program, ScoreboardStyle *style);

    LumetraController *lightsController() const { return m_lightsController; }
    PushButtons *pushButtons() const { return m_pushButtons; }
    RaceRecord *raceRecord() const { return m_raceRecord; }
    AppLink *appSocket() const { return m_appSocket; }
    LinkFacade *controlSocket() const { return m_controlSocket; }
    TimingFeed *orbitsSource() const { return m_orbitsSource; }
    PhoneRemote *phoneRemote() const { return m_phoneRemote; }

    void setLightsController(LumetraController *controller);
    void setPushButtons(PushButtons *buttons);
    void setRaceRecord(RaceRecord *record);
    void setAppSocket(AppLink *link);
    void setControlSocket(LinkFacade *link);
    void setOrbitsSource(TimingFeed *feed);
    void setPhoneRemote(PhoneRemote *remote);

signals:
    void objectsChanged();

private:
    template<typename T>
    void set(T *&member, T *value);

    LumetraController *m_lightsController = nullptr;
    PushButtons *m_pushButtons = nullptr;
    RaceRecord *m_raceRecord = nullptr;
    AppLink *m_appSocket = nullptr;
    LinkFacade *m_controlSocket = nullptr;
    TimingFeed *m_orbitsSource = nullptr;
    PhoneRemote *m_phoneRemote = nullptr;
};
