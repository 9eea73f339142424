#pragma once

#include <QObject>
#include <QString>

#include <optional>

// The kinds of race-record rows, each with the text it is stored and exported as (existing
// databases and CSV files hold these texts: they never change).
class RecordKind
{
    Q_GADGET

public:
    enum Kind {
        LampTest,      // "lamp_test": the start-up lamp test began
        LampTestEnd,   // "lamp_test_end": it ended (by itself, or cut short by an action)
        StandingStart, // "standing_start"
        RollingStart,  // "rolling_start"
        Red,           // "red", detail 1 to 4
        Start,         // "start", detail "standing" or "rolling", with the hold: the reds went out
        Reset,         // "reset": the reds went out while not held
        YellowOn,      // "yellow_on"
        YellowOff,     // "yellow_off"
        Text,          // "text": an operator's text, detail the text
        Run,           // "run": the feed announced a run ($B), detail its name
        Flag,          // "flag": the feed's flag changed, detail the flag
        StartIgnored,  // "start_ignored", detail "standing" or "rolling": pressed while a start ran
        RowsLost,      // "rows_lost": rows that could not be written are lost here, detail how many
        DayFull,       // "day_full": the day's bound was reached here, detail how many rows after it are not kept
        FeedReset,     // "feed_reset": the timing software reset ($I): no run until the next $B
    };
    Q_ENUM(Kind)

    static QString text(Kind kind);
    // The kind stored as `text`; nothing for any other text.
    static std::optional<Kind> fromText(const QString &text);
};
