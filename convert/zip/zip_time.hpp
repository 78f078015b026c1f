#pragma once
// The time written into the packages: the ZIP format's epoch, 1980-01-01 00:00, the earliest
// time an entry can carry. A package does not depend on the clock, so the same input always
// gives the same bytes.

#include <ctime>

namespace quorvane::zip {

inline constexpr std::time_t zip_epoch = 315532800;

}  // namespace quorvane::zip
