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

// A call text longer than this cannot be one of the remote vocabulary (its texts are at most
// 1,000 characters); it is refused before any work is spent on it.
inline constexpr int maxCallTextLength = 4096;

// What a remote showSimpleText may ask for: the operator's own font sizes, bounded texts.
inline constexpr int minFontSize = 5;
inline constexpr int maxFontSize = 40;
inline constexpr int maxRemoteTextLength = 1000;

// The brightness levels of the panel.
inline constexpr int minBrightness = 1;
inline constexpr int maxBrightness = 16;

// The call text of a "FUNC:" datagram, from the text after the prefix: the name with every
// "()" replaced by the tab-separated arguments joined with commas. No name, no call text.
std::optional<QString> callText(const QString &rest);

// The number of a "BRIGHT:%d" text (UTF-8 bytes): blanks, an optional sign, decimal digits,
// anything after them ignored. A number that does not fit an int counts as none.
std::optional<int> brightness(const QByteArray &text);

// Whether a datagram begins as one of the link's own (presence, call, brightness): what a keyed
// end tells from noise when it comes without a seal.
bool isLinkText(const QByteArray &datagram);

// Received datagram bytes as text: up to the first zero byte, decoded as UTF-8.
QString datagramText(const char *data, qint64 size);

} // namespace LinkMessages
