#pragma once

#include <QMetaType>
#include <QObject>
#include <QString>

// Where an action on the lamps (or an operator's text) came from, passed with the action itself.
// The race record's "source" column is recordText(). The QML engine knows the kinds as
// ActionOrigin.Key and so on (import Lumetra 1.0).
class ActionOrigin
{
    Q_GADGET

public:
    enum Kind {
        Key,            // the operator's keyboard (F1-F6, Escape)
        Screen,         // a click on the screen's buttons or panel
        PushButton,     // this box's own push-buttons
        UnitPushButton, // the unit's push-buttons, as the unit told the operator
        Link,           // a call from the other end of the link
        Phone,          // a paired phone; phoneSession says which
        StartUp,        // the program itself: the start-up lamp test
        Gantry,         // the unit's lamps, adopted by an operator that had decided none
        Feed,           // the timing feed's flag, which the yellow follows when the operator asks
    };
    Q_ENUM(Kind)

    ActionOrigin() = default;
    // NOLINTNEXTLINE(google-explicit-constructor): an origin is its kind wherever no phone acts
    ActionOrigin(Kind kind, const QString &phoneSession = QString())
        : kind(kind)
        , phoneSession(phoneSession)
    {
    }

    Kind kind = Screen;
    // The phone's session as the operator knows it (its name and the address it pressed from,
    // "3f9a2c (10.0.0.23)"); empty for every other kind.
    QString phoneSession;

    // From QML, which passes the kind as a number; an unknown number counts as the screen, and
    // so does Gantry, which only the controller itself decides.
    static ActionOrigin fromNumber(int kind, const QString &phoneSession = QString());

    // As the race record stores it: "key", "screen", "push-button", "unit push-button", "link",
    // "телефон 3f9a2c (10.0.0.23)", "start-up", "feed".
    QString recordText() const;

    bool operator==(const ActionOrigin &other) const
    {
        return kind == other.kind && phoneSession == other.phoneSession;
    }
    bool operator!=(const ActionOrigin &other) const { return !(*this == other); }
};

Q_DECLARE_METATYPE(ActionOrigin)
