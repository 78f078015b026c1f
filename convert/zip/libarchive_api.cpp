#include "libarchive_api.hpp"

#include "core/errors.hpp"
#include "core/shared_library.hpp"
#include "library_sonames.hpp"

namespace quorvane {

namespace {

LibarchiveApi opened_libarchive() {
    const auto library = SharedLibrary::open<WriteError>(
        libarchive_soname, "Reading and writing ZIP packages (DOCX, XLSX)");
    LibarchiveApi api;
    library.fill<WriteError>(api);
    return api;
}

}  // namespace

const LibarchiveApi& libarchive() {
    static const LibarchiveApi api = opened_libarchive();
    return api;
}

}  // namespace quorvane
