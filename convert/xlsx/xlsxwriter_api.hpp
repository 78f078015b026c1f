#pragma once
// The functions of libxlsxwriter that the worksheet writer calls. The library is opened when the
// first workbook is written (see shared_library.hpp), so a run that writes none never loads it.

#include <xlsxwriter.h>

#include "core/shared_library.hpp"

namespace quorvane::xlsx {

#define QUORVANE_XLSXWRITER_FUNCTIONS(X) \
    X(format_set_bold)                   \
    X(format_set_num_format)             \
    X(format_set_text_wrap)              \
    X(lxw_strerror)                      \
    X(lxw_workbook_free)                 \
    X(workbook_add_format)               \
    X(workbook_add_worksheet)            \
    X(workbook_close)                    \
    X(workbook_new_opt)                  \
    X(workbook_set_properties)           \
    X(worksheet_merge_range)             \
    X(worksheet_set_column)              \
    X(worksheet_write_number)            \
    X(worksheet_write_string)

// One pointer per function, named as the function is.
struct XlsxwriterApi {
    QUORVANE_XLSXWRITER_FUNCTIONS(QUORVANE_FUNCTION_POINTER)
};

// The functions, from the library opened at the first call (once per process, safe from several
// threads). Throws WriteError when libxlsxwriter cannot be loaded.
const XlsxwriterApi& xlsxwriter();

}  // namespace quorvane::xlsx
