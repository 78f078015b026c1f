/*
 * Returns the ISA-L function table, opened on first call and kept in a function-local static.
 */
#include "isal_api.hpp"

#include "core/errors.hpp"
#include "library_sonames.hpp"

namespace quorvane {

const IsalApi& libisal() {
    static const IsalApi api = SharedLibrary::opened_table<WriteError, IsalApi>(
        libisal_soname, "Compressing the images of PDFs");
    return api;
}

}  // namespace quorvane
