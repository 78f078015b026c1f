#pragma once
// The PDF engine computes page coordinates in single precision, so two positions exactly a
// tolerance apart in the document's own numbers (397.2 and 400.2) arrive a few hundred-thousandths
// of a point more or less apart. Every comparison with a tolerance or a minimum length allows this
// much slack, so that it decides as the document's numbers do; no layout distance comes close.

namespace quorvane::pdf {

inline constexpr double coordinate_slack = 1e-3;

}  // namespace quorvane::pdf
