/*
 * Finds codes by a linear scan, so reordering the table would change the index that belongs to
 * each code.
 */
#include "exchange/common/schemecodes.h"

namespace exchange {

const std::array<quint8, SchemeCodeCount> SchemeCodeTable = {
    49, 53, 54, 55, 6, 14, 13, 32, 17, 18, 21, 33, 48, 36, 1, 2, 3, 0, 56, 57, 58, 59, 22};

quint8 schemeIndexOf(int code)
{
    for (int i = 0; i < SchemeCodeCount; ++i) {
        if (SchemeCodeTable[i] == code)
            return quint8(i);
    }
    return NoSchemeIndex;
}

} // namespace exchange
