#include "sheet_writer.hpp"

#include <algorithm>
#include <array>
#include <cerrno>
#include <ctime>
#include <memory>
#include <new>
#include <optional>
#include <string>
#include <string_view>

#include "cell_text.hpp"
#include "core/errors.hpp"
#include "xlsxwriter_api.hpp"
#include "zip/zip_reader.hpp"
#include "zip/zip_time.hpp"

#if defined(__GLIBC__)
// libxlsxwriter formats the workbook's dates with gmtime() while workbook_close() assembles the
// package, and glibc's gmtime() fills one buffer for the whole process: workbooks closed at once
// on several threads would race on it. The program gives gmtime() a buffer per thread instead,
// as POSIX allows and as the runtimes of Windows and the BSDs do anyway. The linker exports a
// definition that overrides one of a linked shared library (libc's), so the library, opened
// later, binds to this one.
extern "C" std::tm* gmtime(const std::time_t* time) noexcept {
    thread_local std::tm result;
    return gmtime_r(time, &result);
}
#endif

namespace quorvane::xlsx {

namespace {

// The errors of workbook_close() that come from writing the package or its temporary parts.
bool writes_files(lxw_error error) {
    switch (error) {
        case LXW_ERROR_CREATING_XLSX_FILE:
        case LXW_ERROR_CREATING_TMPFILE:
        case LXW_ERROR_READING_TMPFILE:
        case LXW_ERROR_ZIP_FILE_OPERATION:
        case LXW_ERROR_ZIP_FILE_ADD:
        case LXW_ERROR_ZIP_CLOSE:
            return true;
        default:
            return false;
    }
}

}  // namespace

SheetWriter::SheetWriter(const std::string& path, std::string output, const std::string& title)
    : lib_(xlsxwriter()), path_(path), output_(std::move(output)) {
    lxw_workbook_options options{};
    options.constant_memory = LXW_TRUE;
    options.use_zip64 = LXW_FALSE;
    workbook_ = lib_.workbook_new_opt(path.c_str(), &options);
    if (!workbook_) {
        throw WriteError(cannot_write(output_, "the workbook cannot be created"));
    }
    // A fixed creation time, since the library would otherwise write the time of the run and
    // the same PDF would give different bytes.
    lxw_doc_properties properties{};
    properties.created = zip::zip_epoch;
    if (lib_.workbook_set_properties(workbook_, &properties) != LXW_NO_ERROR) {
        lib_.lxw_workbook_free(workbook_);
        throw WriteError(cannot_write(output_, "the workbook cannot be created"));
    }
    sheet_ = lib_.workbook_add_worksheet(workbook_, title.c_str());
    if (!sheet_) {
        lib_.lxw_workbook_free(workbook_);
        throw WriteError(cannot_write(output_, "the worksheet cannot be created"));
    }
}

SheetWriter::~SheetWriter() {
    // A workbook that was not closed is dropped without writing its file.
    if (workbook_) {
        lib_.lxw_workbook_free(workbook_);
    }
}

void SheetWriter::fail(const std::string& what, int error) const {
    throw WriteError(cannot_write(
        output_, what + " (" + lib_.lxw_strerror(static_cast<lxw_error>(error)) + ")"));
}

void SheetWriter::check_position(std::uint32_t row, std::uint32_t column) const {
    // Checked here because libxlsxwriter's column type is 16 bits: a larger column would wrap
    // round and overwrite another cell.
    if (row < 1 || row > max_rows || column < 1 || column > max_columns) {
        throw WriteError(cannot_write(output_, std::string("row ") + std::to_string(row) +
                                                   ", column " + std::to_string(column) +
                                                   " is outside a worksheet"));
    }
}

lxw_format* SheetWriter::format_of(const CellLook& look) {
    if (!look.bold && !look.wrap && look.number_format.empty()) {
        return nullptr;
    }
    const auto known = formats_.find(look);
    if (known != formats_.end()) {
        return known->second;
    }
    lxw_format* format = lib_.workbook_add_format(workbook_);
    if (format == nullptr) {
        throw std::bad_alloc();
    }
    if (look.bold) {
        lib_.format_set_bold(format);
    }
    if (look.wrap) {
        lib_.format_set_text_wrap(format);
    }
    if (!look.number_format.empty()) {
        lib_.format_set_num_format(format, look.number_format.c_str());
    }
    formats_.emplace(look, format);
    return format;
}

void SheetWriter::write_text(std::uint32_t row, std::uint32_t column, std::string_view text) {
    write_styled(row, column, text, CellLook{});
}

void SheetWriter::write_number(std::uint32_t row, std::uint32_t column, double value,
                               const CellLook& look) {
    check_position(row, column);
    const lxw_error error =
        lib_.worksheet_write_number(sheet_, static_cast<lxw_row_t>(row - 1),
                                    static_cast<lxw_col_t>(column - 1), value, format_of(look));
    if (error != LXW_NO_ERROR) {
        fail("the cell in row " + std::to_string(row) + ", column " + std::to_string(column) +
                 " cannot be written",
             error);
    }
}

void SheetWriter::merge(std::uint32_t first_row, std::uint32_t first_column, std::uint32_t last_row,
                        std::uint32_t last_column, std::string_view text, const CellLook& look) {
    check_position(first_row, first_column);
    check_position(last_row, last_column);
    // In constant-memory mode the library keeps only the current row: the range writes its text
    // into its first cell and blanks into the others, and what falls in rows already gone is
    // dropped while the range itself is kept.
    const std::string escaped = escape_cell_text(text);
    const lxw_error error = lib_.worksheet_merge_range(
        sheet_, static_cast<lxw_row_t>(first_row - 1), static_cast<lxw_col_t>(first_column - 1),
        static_cast<lxw_row_t>(last_row - 1), static_cast<lxw_col_t>(last_column - 1),
        escaped.c_str(), format_of(look));
    if (error != LXW_NO_ERROR) {
        fail("the merged cells from row " + std::to_string(first_row) + ", column " +
                 std::to_string(first_column) + " cannot be written",
             error);
    }
}

void SheetWriter::set_column_width(std::uint32_t column, double width) {
    check_position(1, column);
    const auto col = static_cast<lxw_col_t>(column - 1);
    const lxw_error error = lib_.worksheet_set_column(sheet_, col, col, width, nullptr);
    if (error != LXW_NO_ERROR) {
        fail("the width of column " + std::to_string(column) + " cannot be set", error);
    }
}

void SheetWriter::write_styled(std::uint32_t row, std::uint32_t column, std::string_view text,
                               const CellLook& look) {
    check_position(row, column);
    const std::string escaped = escape_cell_text(text);
    const lxw_error error = lib_.worksheet_write_string(sheet_, static_cast<lxw_row_t>(row - 1),
                                                        static_cast<lxw_col_t>(column - 1),
                                                        escaped.c_str(), format_of(look));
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
    errno = 0;
    const lxw_error error = lib_.workbook_close(workbook);
    const int system_error = errno;
    // The library reports a refused write (a full disk, a quota, a read-only file system) as a
    // failed file or ZIP operation and leaves the system's reason in errno.
    if (system_error != 0 && writes_files(error)) {
        throw WriteError(cannot_write(output_, system_reason(system_error)));
    }
    if (error != LXW_NO_ERROR) {
        fail("the workbook cannot be saved", error);
    }
    check_package();
}

namespace {

// True when an XML part, given by its first and last bytes, ends with the closing tag of the
// element it starts with. A part cut short loses its end, the closing tag first.
bool ends_with_its_root(std::string_view head, std::string_view tail) {
    std::size_t start = head.find('<');
    while (start != std::string_view::npos && start + 1 < head.size() &&
           (head[start + 1] == '?' || head[start + 1] == '!')) {
        start = head.find('<', start + 1);
    }
    if (start == std::string_view::npos) {
        return false;
    }
    const std::size_t name_end = head.find_first_of(" \t\r\n/>", start + 1);
    if (name_end == std::string_view::npos) {
        return false;
    }
    const std::string closing =
        "</" + std::string(head.substr(start + 1, name_end - start - 1)) + ">";
    while (!tail.empty() && (tail.back() == '\n' || tail.back() == '\r' || tail.back() == ' ')) {
        tail.remove_suffix(1);
    }
    return tail.ends_with(closing);
}

}  // namespace

// libxlsxwriter does not check all of its writes: each part goes through a temporary file of its
// own before it is compressed into the package, and the package's last buffer is written as the
// file closes, so a full disk or a file size limit can leave a part cut short, or the package
// without its end, while it reports success. The package is therefore read back once: the ZIP
// must be complete and every XML part must end with the closing tag of its root element.
void SheetWriter::check_package() const {
    bool whole = true;
    try {
        zip::ZipReader package(path_, zip::ZipReader::Directory::local);
        std::array<char, 1 << 16> buffer;
        while (const std::optional<std::string> name = package.next_entry()) {
            if (!name->ends_with(".xml") && !name->ends_with(".rels")) {
                continue;
            }
            std::string head;
            std::string tail;
            while (const std::size_t got = package.read(buffer.data(), buffer.size())) {
                const std::string_view piece(buffer.data(), got);
                head.append(piece.substr(0, 512 - std::min<std::size_t>(head.size(), 512)));
                tail.append(piece);
                tail.erase(0, tail.size() > 64 ? tail.size() - 64 : 0);
            }
            whole = whole && ends_with_its_root(head, tail);
        }
    } catch (const FileError&) {
        whole = false;
    }
    if (!whole) {
        throw WriteError(
            cannot_write(output_, "the workbook was not written completely (is the disk full?)"));
    }
}

}  // namespace quorvane::xlsx
