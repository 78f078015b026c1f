#pragma once
// The functions of ISA-L that the chunked deflate calls. The library is opened when the first
// image is compressed (see shared_library.hpp), so a run that makes no image PDF never loads it.

#include <isa-l/igzip_lib.h>

#include "core/shared_library.hpp"

namespace quorvane {

#define QUORVANE_ISAL_FUNCTIONS(X) \
    X(isal_adler32)                \
    X(isal_deflate)                \
    X(isal_deflate_init)

// One pointer per function, named as the function is.
struct IsalApi {
    QUORVANE_FUNCTION_TABLE(QUORVANE_ISAL_FUNCTIONS)
};

// The functions, from the library opened at the first call (once per process, safe from several
// threads). Throws WriteError when ISA-L cannot be loaded.
const IsalApi& libisal();

}  // namespace quorvane
