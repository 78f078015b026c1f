#include "xlsxwriter_api.hpp"

#include "core/errors.hpp"
#include "core/shared_library.hpp"
#include "library_sonames.hpp"

namespace quorvane::xlsx {

namespace {

XlsxwriterApi opened_xlsxwriter() {
    const auto library =
        SharedLibrary::open<WriteError>(xlsxwriter_soname, "Writing XLSX workbooks");
    XlsxwriterApi api;
    library.fill<WriteError>(api);
    return api;
}

}  // namespace

const XlsxwriterApi& xlsxwriter() {
    static const XlsxwriterApi api = opened_xlsxwriter();
    return api;
}

}  // namespace quorvane::xlsx
