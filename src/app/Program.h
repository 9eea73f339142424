#pragma once

#include <QObject>

#include "AppLink.h"
#include "FlagYellow.h"
#include "GantryConfirmation.h"
#include "LinkFacade.h"
#include "LumetraController.h"
#include "PhoneRemote.h"
#include "PushButtons.h"
#include "RaceRecord.h"
#include "StripModel.h"
#include "TimingFeed.h"

class ScoreboardStyle;

// What the program publishes to the screen, typed (the QML singleton Program, import Lumetra 1.0).
// Each object belongs to the program and outlives the QML engine; what a role has none of stays a
// null of its type: the operator has no control link, the unit no app link, no timing feed, no phone remote and
// no yellow following a flag.
// The screen only reads them: what is published is set from C++ (the program, the test fixtures).
class Program : public QObject
{
    Q_OBJECT
    Q_PROPERTY(LumetraController *lightsController READ lightsController
                   NOTIFY objectsChanged)
    Q_PROPERTY(PushButtons *pushButtons READ pushButtons NOTIFY objectsChanged)
    Q_PROPERTY(RaceRecord *raceRecord READ raceRecord NOTIFY objectsChanged)
    Q_PROPERTY(AppLink *appSocket READ appSocket NOTIFY objectsChanged)
    Q_PROPERTY(LinkFacade *controlSocket READ controlSocket NOTIFY objectsChanged)
    Q_PROPERTY(TimingFeed *orbitsSource READ orbitsSource NOTIFY objectsChanged)
    Q_PROPERTY(PhoneRemote *phoneRemote READ phoneRemote NOTIFY objectsChanged)
    Q_PROPERTY(StripModel *strip READ strip NOTIFY objectsChanged)
    Q_PROPERTY(GantryConfirmation *gantry READ gantry NOTIFY objectsChanged)
    Q_PROPERTY(FlagYellow *flagYellow READ flagYellow NOTIFY objectsChanged)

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
    StripModel *strip() const { return m_strip; }
    // Whether the unit confirms what the strip shows; the operator's only.
    GantryConfirmation *gantry() const { return m_gantry; }
    // The yellow following the feed's flag; the operator's only.
    FlagYellow *flagYellow() const { return m_flagYellow; }

    void setLightsController(LumetraController *controller) { set(m_lightsController, controller); }
    void setPushButtons(PushButtons *buttons) { set(m_pushButtons, buttons); }
    void setRaceRecord(RaceRecord *record) { set(m_raceRecord, record); }
    void setControlSocket(LinkFacade *link) { set(m_controlSocket, link); }
    void setOrbitsSource(TimingFeed *feed) { set(m_orbitsSource, feed); }
    void setPhoneRemote(PhoneRemote *remote) { set(m_phoneRemote, remote); }
    void setGantry(GantryConfirmation *gantry) { set(m_gantry, gantry); }
    void setFlagYellow(FlagYellow *flagYellow) { set(m_flagYellow, flagYellow); }
    // The app link is also the strip's link to the unit.
    void setAppSocket(AppLink *link);
    void setStrip(StripModel *strip);

signals:
    void objectsChanged();

private:
    template<typename T>
    void set(T *&member, T *value)
    {
        if (member == value)
            return;
        member = value;
        emit objectsChanged();
    }

    LumetraController *m_lightsController = nullptr;
    PushButtons *m_pushButtons = nullptr;
    RaceRecord *m_raceRecord = nullptr;
    AppLink *m_appSocket = nullptr;
    LinkFacade *m_controlSocket = nullptr;
    TimingFeed *m_orbitsSource = nullptr;
    PhoneRemote *m_phoneRemote = nullptr;
    StripModel *m_strip = nullptr;
    GantryConfirmation *m_gantry = nullptr;
    FlagYellow *m_flagYellow = nullptr;
};
