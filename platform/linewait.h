#pragma once
// The wait every line reader shares: on the clock seam up to a time limit, looking at
// the line in short slices, so an answer is taken the moment it arrives and a cancel
// is seen within a slice.
#include <functional>

namespace linewait {

// Longest real-time block inside one look under a test's clock: short enough that the
// clock keeps its pace, long enough that bytes in flight wake the look at once.
constexpr int IoSliceMs = 2;
// Under the real clock a look blocks on the I/O up to this long.
constexpr int SystemSliceMs = 5;

// Waits up to ms on the clock in use until ready(slice) holds; ready may block up to
// `slice` ms of real time waiting for I/O. Looks once before any pause. True when
// ready held.
bool waitUntil(int ms, const std::function<bool(int sliceMs)> &ready);

} // namespace linewait
