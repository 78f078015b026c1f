#include "sheet_writer.hpp"

#include <xlsxwriter.h>

#include "cell_text.hpp"
#include "errors.hpp"

namespace quorvane::xlsx {

SheetWriter::SheetWriter(const std::string& path, std::string output, const std::string& title)
    : output_(std::move(output)) {
    lxw_workbook_options options{};
    options.constant_memory = LXW_TRUE;
    options.use_zip64 = LXW_FALSE;
    workbook_ = workbook_new_opt(path.c_str(), &options);
    if (!workbook_) {
        throw WriteError("Cannot write " + output_ + ": the workbook cannot be created");
    }
    sheet_ = workbook_add_worksheet(workbook_, title.c_str());
    if (!sheet_) {
        lxw_workbook_free(workbook_);
        throw WriteError("Cannot write " + output_ + ": the worksheet cannot be created");
    }
}

SheetWriter::~SheetWriter() {
    // A workbook that was not closed is dropped without writing its file.
    if (workbook_) {
        lxw_workbook_free(workbook_);
    }
}

void SheetWriter::fail(const std::string& what, int error) const {
    throw WriteError("Cannot write " + output_ + ": " + what + " (" +
                     lxw_strerror(static_cast<lxw_error>(error)) + ")");
}

void SheetWriter::write_text(std::uint32_t row, std::uint32_t column, std::string_view text) {
    // Checked here because libxlsxwriter's column type is 16 bits: a larger column would wrap
    // round and overwrite another cell.
    if (row < 1 || row > max_rows || column < 1 || column > max_columns) {
        throw WriteError("Cannot write " + output_ + ": row " + std::to_string(row) + ", column " +
                         std::to_string(column) + " is outside a worksheet");
    }
    const std::string escaped = escape_cell_text(text);
    const lxw_error error =
        worksheet_write_string(sheet_, static_cast<lxw_row_t>(row - 1),
                               static_cast<lxw_col_t>(column - 1), escaped.c_str(), nullptr);
    if (error != LXW_NO_ERROR) {
        fail("the cell in row " + std::to_string(row) + ", column " + std::to_string(column) +
                 " cannot be written",
             error);
    }
}

void SheetWriter::close() {
    lxw_workbook* workbook = workbook_;
    workbook_ = nullptr;  // workbook_close frees it, also when it fails
    sheet_ = nullptr;
    const lxw_error error = workbook_close(workbook);
    if (error != LXW_NO_ERROR) {
        fail("the workbook cannot be saved", error);
    }
}

}  // namespace quorvane::xlsx
