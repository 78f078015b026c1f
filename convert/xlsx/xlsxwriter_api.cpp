/*
 * Loads libxlsxwriter's table once, at the first call; a load that throws is tried again on the
 * next call.
 */
#include "xlsxwriter_api.hpp"

#include "core/errors.hpp"
#include "library_sonames.hpp"

namespace quorvane::xlsx {

const XlsxwriterApi& xlsxwriter() {
    static const XlsxwriterApi api = SharedLibrary::opened_table<WriteError, XlsxwriterApi>(
        xlsxwriter_soname, "Writing XLSX workbooks");
    return api;
}

}  // namespace quorvane::xlsx
