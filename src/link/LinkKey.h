#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

// Where the link key comes from. Both programs take it from a file named link.key in systemd's
// credentials folder ($CREDENTIALS_DIRECTORY: the unit's service loads it there from the
// root-only /etc/lumetra-unit/link.key), else from their settings ([link] key=). The key is
// written in hex, at least 16 bytes (`openssl rand -hex 32` makes a good one).
namespace LinkKey {

inline constexpr char credentialName[] = "link.key";
inline constexpr char settingsKey[] = "link/key";

// The key's bytes from its hex text (blanks around it ignored); nothing if it is not hex or too
// short.
std::optional<QByteArray> parse(const QString &text);

// The key this program runs with: empty when none is set. A key that is set but malformed is
// logged and replaced by a random one, so that the link stays closed rather than open.
QByteArray load();

} // namespace LinkKey
