/*
 * ORs the XOR of every byte pair into one byte, so the loop never stops early.
 */
#include "ConstantTime.h"

namespace ConstantTime {

bool equal(const char *a, const char *b, int size)
{
    unsigned char difference = 0;
    for (int i = 0; i < size; ++i)
        difference |= static_cast<unsigned char>(a[i] ^ b[i]);
    return difference == 0;
}

bool equal(const QByteArray &a, const QByteArray &b)
{
    // The sizes are checked first, so the byte loop reads only within both arrays.
    return a.size() == b.size() && equal(a.constData(), b.constData(), a.size());
}

} // namespace ConstantTime
