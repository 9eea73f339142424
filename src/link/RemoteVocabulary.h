#pragma once

#include <QObject>
#include <QString>
#include <QVariant>
#include <QVariantList>

#include <optional>

// The calls the peer may make: one table, read by everything that builds, checks or runs a call
// (the screen's sends, the links' gate and answer credit, the fuzz targets). Each row is written
// as the peer writes the call: TEXT is a text in double quotes, taken as it stands between them,
// of at most 1,000 characters; BOOL is true or false; SIZE is a font size the operator could
// choose himself (5 to 40); BUTTON names one of the four operator buttons; NUMBER is a whole
// number from 0 to 999,999,999; what is in [ ] may be left out. Anything else is no call.
//
// The QML engine knows it as the singleton `Vocabulary` (import Lumetra 1.0): the screen parses
// what the links hand it and builds what it sends through it.
class RemoteVocabulary : public QObject
{
    Q_OBJECT

public:
    struct Call
    {
        QString name;
        // The arguments given, in order; those left out at the end are not there.
        QVariantList arguments;
    };

    using QObject::QObject;

    // The call a call text makes, checked argument by argument; nothing when it is none.
    static std::optional<Call> parseCall(const QString &callText);
    static bool isRemoteCall(const QString &callText) { return parseCall(callText).has_value(); }
    // Whether a call text sets the lamps (a button's doClick, showLamps): what a panel, which
    // shows the strip only, is never sent and never runs.
    static bool isLampCall(const QString &callText);
    // The same of a "FUNC:" datagram's text, as commandText writes it.
    static bool isLampCommand(const QString &commandText);

    // The call text of a "FUNC:" datagram, from the text after the prefix. A call of the table
    // sent with its arguments after tabs keeps the tabs inside its texts; anything else is read
    // as LinkMessages::callText reads it (every tab a comma).
    static std::optional<QString> callText(const QString &rest);

    // The "FUNC:" datagram that makes the peer run `name` with `arguments`, as the peers have
    // always written it; an empty text (and a warning) when the row does not take them.
    static QString commandText(const QString &name, const QVariantList &arguments);

    // Whether a static text reaches a unit as the strip's picture: a simple unit draws digits and
    // separators only, whatever the caller marked.
    static bool needsPicture(bool simplePeer, const QString &text, bool digitsOnly);

    // For the screen. parse: {name, arguments} or null.
    Q_INVOKABLE QVariant parse(const QString &callText) const;
    Q_INVOKABLE QString command(const QString &name, const QVariantList &arguments) const;
    Q_INVOKABLE QString brightnessCommand(int level) const;
    // A button's echo from the unit when its own push-button was pressed: the command and
    // LinkMessages::pushButtonMark after a zero byte.
    Q_INVOKABLE QString pushButtonEcho(const QString &command) const;
    Q_INVOKABLE bool sendsPicture(bool simplePeer, const QString &text, bool digitsOnly) const;
};
