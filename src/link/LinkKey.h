#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

// Where the link key comes from, and the rules for the files that hold it. Both programs take it
// from a file named link.key in systemd's credentials folder ($CREDENTIALS_DIRECTORY: the unit's
// service loads it there from the root-only /etc/lumetra-unit/link.key), else from their
// settings ([link] key=). The key is written in hex, at least 16 bytes (`openssl rand -hex 32`
// makes a good one).
//
// A key is a secret: a link.key that exists but is empty, unreadable, malformed or readable by
// group or others (as ssh refuses such a key) keeps the link closed with an error; it never falls
// back to running without a key. A settings file that holds a key is made readable by its owner
// alone (0600) whenever the program starts.
namespace LinkKey {

inline constexpr char credentialName[] = "link.key";
inline constexpr char settingsKey[] = "link/key";

// The key's bytes from its hex text (blanks around it ignored); nothing if it is not hex or too
// short.
std::optional<QByteArray> parse(const QString &text);

struct Loaded
{
    // Empty: no key is set, and the link runs without one.
    QByteArray key;
    // Not empty: a key was meant but cannot be used, and why; `key` is then a random one that
    // no other end holds, so that the link stays closed rather than open.
    QString error;
};

// The key this program runs with; a refusal is logged at critical level.
Loaded load();

} // namespace LinkKey
