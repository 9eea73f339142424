#pragma once

#include <QByteArray>

// Comparing secrets: a MAC, a link key's proof, a phone's code or token. All bytes are compared
// whatever differs first, so that the time taken does not tell how much of a guess was right.
namespace ConstantTime {

bool equal(const char *a, const char *b, int size);
// Different sizes are unequal at once: the size of a secret is no secret.
bool equal(const QByteArray &a, const QByteArray &b);

} // namespace ConstantTime
