#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

// The texts of the app link, shared by both ends.
namespace LinkMessages {

inline constexpr char presenceText[] = "LUMETRACONTROLLER:ONLINE";
inline constexpr char funcPrefix[] = "FUNC:";
inline constexpr char brightPrefix[] = "BRIGHT:";
inline constexpr char panelBrightPrefix[] = "SCOREBOARD:BRIGHT:";
inline constexpr char frameHeader[] = "SCOREBOARD:0,0,800,";
// A frame's bitmap: rows of 20 bytes (160 pixels), at most 40 of them.
inline constexpr int frameRowBytes = 20;
inline constexpr int maxFrameBytes = 800;

// The unit type that asks for panel frames and never gets a moving text.
inline constexpr char simpleType[] = "SIMPLE";

// A call text longer than this cannot be one of the remote vocabulary (its texts are at most
// 1,000 characters); it is refused before any work is spent on it.
inline constexpr int maxCallTextLength = 4096;

// What a remote showSimpleText may ask for: the operator's own font sizes, bounded texts.
inline constexpr int minFontSize = 5;
inline constexpr int maxFontSize = 40;
inline constexpr int maxRemoteTextLength = 1000;

// A mark may follow a call after a zero byte. Every peer reads a datagram up to its first zero
// byte (datagramText), so a peer that does not know the mark runs the call as it always has.
// This one follows a button's echo from the unit when the unit's own push-button was pressed.
inline constexpr char pushButtonMark[] = "push-button";

// What a unit is: a gantry shows the lamps and the strip, a panel the strip only. A panel's
// presence carries its role as a mark, so that an operator that does not know roles takes it
// for a unit of its type as always (and sends it lamp calls the panel ignores). A gantry's
// presence is the one it always was.
enum class UnitRole { Gantry, Panel };
inline constexpr char panelRoleMark[] = "role=panel";

// The names of the roles, as the unit's setting and the operator's peer state say them.
QString roleName(UnitRole role);
// The role of `name`; none for anything else.
std::optional<UnitRole> roleNamed(const QString &name);

// A unit's presence datagram: the bare text as it always was, or with one separator and its
// type; a panel's role's mark after a zero byte.
QByteArray presence(const QString &type, UnitRole role = UnitRole::Gantry);
// A presence as the operator reads it: `text` up to the first zero byte (datagramText), the mark
// after it (datagramMark). One separator follows the presence text, then the type; any mark
// but the panel's is a gantry's. None when `text` is no presence.
struct Presence
{
    QString type;
    UnitRole role = UnitRole::Gantry;
};
std::optional<Presence> readPresence(const QString &text, const QByteArray &mark);

// The bytes after a datagram's first zero byte; empty when it has none.
QByteArray datagramMark(const char *data, qint64 size);

// The brightness levels of the panel.
inline constexpr int minBrightness = 1;
inline constexpr int maxBrightness = 16;

// The call text of a "FUNC:" datagram, from the text after the prefix: the name with every
// "()" replaced by the tab-separated arguments joined with commas. No name, no call text.
std::optional<QString> callText(const QString &rest);

// The number of a "BRIGHT:%d" text (UTF-8 bytes): blanks, an optional sign, decimal digits,
// anything after them ignored. A number that does not fit an int counts as none.
std::optional<int> brightness(const QByteArray &text);

// Whether a datagram begins as one of the link's own (presence, call, brightness, frame): what a keyed
// end tells from noise when it comes without a seal.
bool isLinkText(const QByteArray &datagram);

// Received datagram bytes as text: up to the first zero byte, decoded as UTF-8.
QString datagramText(const char *data, qint64 size);

} // namespace LinkMessages
