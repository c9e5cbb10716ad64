#pragma once
// Table cells are written by the hundred thousand: "0.00"-style patterns (a fixed
// number of decimals) are formatted here with integer arithmetic, with the same
// result as the number module (the value's 15-digit decimal image rounded half away
// from zero, ',' as separator, no sign on a value that rounds to zero). Anything
// this cannot do exactly goes to the number module.
#include <QString>

namespace archives {

// Text of x with `decimals` decimals (0..9).
QString FormatDecimals(double x, int decimals);

// The decimals of a pattern "0" or "0.0...0"; -1 for any other pattern.
int PatternDecimals(const QString &pattern);

} // namespace archives
