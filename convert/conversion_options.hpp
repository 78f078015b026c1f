#pragma once
// The settings of a conversion that a front end may change; the defaults suit every input.

#include "pdf_limits.hpp"

namespace quorvane {

struct ConversionOptions {
    PdfLimits pdf;
};

}  // namespace quorvane
