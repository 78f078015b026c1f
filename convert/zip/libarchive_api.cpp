/*
 * Loads libarchive's table once, at the first call; a load that throws is tried again on the next
 * call.
 */
#include "libarchive_api.hpp"

#include "core/errors.hpp"
#include "library_sonames.hpp"

namespace quorvane {

const LibarchiveApi& libarchive() {
    static const LibarchiveApi api = SharedLibrary::opened_table<WriteError, LibarchiveApi>(
        libarchive_soname, "Reading and writing ZIP packages (DOCX, XLSX)");
    return api;
}

}  // namespace quorvane
