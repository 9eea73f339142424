/*
 * Translates each Kind to the text stored in the database and the CSV, and back again, by a linear
 * search of one table, so both directions always agree. A kind without a table row gives an empty
 * text, and an unknown text gives no kind.
 */
#include "RecordKind.h"

#include <QMetaEnum>

namespace {

struct Name
{
    RecordKind::Kind kind;
    const char *text;
};

// A new Kind needs a row here. Texts must stay unique, since fromText() returns the first match.
const Name names[] = {
    {RecordKind::LampTest, "lamp_test"},
    {RecordKind::LampTestEnd, "lamp_test_end"},
    {RecordKind::StandingStart, "standing_start"},
    {RecordKind::RollingStart, "rolling_start"},
    {RecordKind::Red, "red"},
    {RecordKind::Start, "start"},
    {RecordKind::Reset, "reset"},
    {RecordKind::YellowOn, "yellow_on"},
    {RecordKind::YellowOff, "yellow_off"},
    {RecordKind::Text, "text"},
    {RecordKind::Run, "run"},
    {RecordKind::Flag, "flag"},
    {RecordKind::StartIgnored, "start_ignored"},
    {RecordKind::RowsLost, "rows_lost"},
    {RecordKind::DayFull, "day_full"},
    {RecordKind::FeedReset, "feed_reset"},
};

} // namespace

QString RecordKind::text(Kind kind)
{
    for (const Name &name : names) {
        if (name.kind == kind)
            return QString::fromLatin1(name.text);
    }
    return QString();
}

std::optional<RecordKind::Kind> RecordKind::fromText(const QString &text)
{
    for (const Name &name : names) {
        if (text == QLatin1String(name.text))
            return name.kind;
    }
    return std::nullopt;
}
