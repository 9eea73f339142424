#pragma once

#include <QMetaType>
#include <QString>

#include <array>
#include <optional>

#include "RemoteVocabulary.h"

// What a unit says it shows, as it travels in the vocabulary's `report` row: the four reds,
// whether the yellow blinks, whether its own start-up lamp test runs, how long its four reds have
// been held, the strip's kind and content, the panel's brightness, and whether its panel sender
// runs and took the last thing passed to it, and whether the unit is a panel (no lamps). Built by the unit (GantryReporter), compared by the
// operator (GantryConfirmation).
struct GantryReport
{
    // The strip's kind, numbered as StripModel::Kind (a picture is shown as its static text).
    enum Kind { None = 0, Static = 1, Moving = 2 };

    std::array<bool, 4> reds{};
    bool yellow = false;
    bool lampTest = false;
    // Since the four reds were all lit by a start; 0 while they are not held.
    int heldMs = 0;
    int kind = None;
    // 0: the panel has been given none yet.
    int brightness = 0;
    bool senderRunning = false;
    bool senderTook = false;
    // contentOf(kind, text); for a picture, pictureContent(bitmap).
    QString content;
    // A panel shows the strip only: its lamps are always dark. Travels as a thirteenth
    // argument, true, only in a panel's report.
    bool panel = false;

    int redCount() const;
    // The "FUNC:" datagram.
    QString commandText() const;
    static std::optional<GantryReport> fromCall(const RemoteVocabulary::Call &call);

    // A static text up to this long travels as itself; longer ones and moving texts as a digest.
    static constexpr int plainContentLength = 64;
    // What a report carries for a strip showing `text` as `kind`: the text itself, or "#" and
    // the first 16 hex digits of its SHA-256.
    static QString contentOf(int kind, const QString &text);
    // What a report carries for a picture (a simple unit's static text): the digest of its panel
    // bitmap, which both ends know, as contentOf gives it of a text.
    static QString pictureContent(const QByteArray &bitmap);

    // The same picture of the gantry: lamps, lamp test, strip, brightness, role (not the hold's
    // age or the sender).
    bool sameShow(const GantryReport &other) const;
    bool operator==(const GantryReport &other) const
    {
        return sameShow(other) && heldMs == other.heldMs && senderRunning == other.senderRunning
               && senderTook == other.senderTook;
    }
};

Q_DECLARE_METATYPE(GantryReport)
