#include "sheet_writer.hpp"

#include <algorithm>
#include <array>
#include <ctime>
#include <memory>
#include <mutex>
#include <new>
#include <string>
#include <string_view>

#include "cell_text.hpp"
#include "core/errors.hpp"
#include "xlsxwriter_api.hpp"
#include "zip/libarchive_api.hpp"

namespace quorvane::xlsx {

namespace {

constexpr std::time_t fixed_creation_time = 315532800;

// libxlsxwriter formats the workbook's dates with gmtime(), whose result is one buffer for the
// whole process, while workbook_close() assembles the package: workbooks closed at once on
// several threads would race on it.
std::mutex& workbook_close_lock() {
    static std::mutex lock;
    return lock;
}

}  // namespace

SheetWriter::SheetWriter(const std::string& path, std::string output, const std::string& title)
    : lib_(xlsxwriter()), path_(path), output_(std::move(output)) {
    lxw_workbook_options options{};
    options.constant_memory = LXW_TRUE;
    options.use_zip64 = LXW_FALSE;
    workbook_ = lib_.workbook_new_opt(path.c_str(), &options);
    if (!workbook_) {
        throw WriteError("Cannot write " + output_ + ": the workbook cannot be created");
    }
    // A fixed creation time (the ZIP format's epoch, 1980-01-01), since the library would
    // otherwise write the time of the run and the same PDF would give different bytes.
    lxw_doc_properties properties{};
    properties.created = fixed_creation_time;
    if (lib_.workbook_set_properties(workbook_, &properties) != LXW_NO_ERROR) {
        lib_.lxw_workbook_free(workbook_);
        throw WriteError("Cannot write " + output_ + ": the workbook cannot be created");
    }
    sheet_ = lib_.workbook_add_worksheet(workbook_, title.c_str());
    if (!sheet_) {
        lib_.lxw_workbook_free(workbook_);
        throw WriteError("Cannot write " + output_ + ": the worksheet cannot be created");
    }
}

SheetWriter::~SheetWriter() {
    // A workbook that was not closed is dropped without writing its file.
    if (workbook_) {
        lib_.lxw_workbook_free(workbook_);
    }
}

void SheetWriter::fail(const std::string& what, int error) const {
    throw WriteError("Cannot write " + output_ + ": " + what + " (" +
                     lib_.lxw_strerror(static_cast<lxw_error>(error)) + ")");
}

void SheetWriter::check_position(std::uint32_t row, std::uint32_t column) const {
    // Checked here because libxlsxwriter's column type is 16 bits: a larger column would wrap
    // round and overwrite another cell.
    if (row < 1 || row > max_rows || column < 1 || column > max_columns) {
        throw WriteError("Cannot write " + output_ + ": row " + std::to_string(row) + ", column " +
                         std::to_string(column) + " is outside a worksheet");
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
    lxw_error error = LXW_NO_ERROR;
    {
        const std::lock_guard guard(workbook_close_lock());
        error = lib_.workbook_close(workbook);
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
    const LibarchiveApi& lib = libarchive();
    const std::unique_ptr<archive, decltype(lib.archive_read_free)> zip(lib.archive_read_new(),
                                                                        lib.archive_read_free);
    if (!zip) {
        throw std::bad_alloc();
    }
    lib.archive_read_support_format_zip(zip.get());
    int status = lib.archive_read_open_filename(zip.get(), path_.c_str(), 1 << 16);
    bool parts_whole = true;
    archive_entry* entry = nullptr;
    std::array<char, 1 << 16> buffer;
    while (status == ARCHIVE_OK &&
           (status = lib.archive_read_next_header(zip.get(), &entry)) == ARCHIVE_OK) {
        const std::string_view name = lib.archive_entry_pathname(entry);
        if (!name.ends_with(".xml") && !name.ends_with(".rels")) {
            continue;
        }
        std::string head;
        std::string tail;
        la_ssize_t got;
        while ((got = lib.archive_read_data(zip.get(), buffer.data(), buffer.size())) > 0) {
            const std::string_view piece(buffer.data(), static_cast<std::size_t>(got));
            head.append(piece.substr(0, 512 - std::min<std::size_t>(head.size(), 512)));
            tail.append(piece);
            tail.erase(0, tail.size() > 64 ? tail.size() - 64 : 0);
        }
        if (got < 0) {
            status = ARCHIVE_FATAL;
        }
        parts_whole = parts_whole && ends_with_its_root(head, tail);
    }
    if (status != ARCHIVE_EOF || !parts_whole) {
        throw WriteError("Cannot write " + output_ +
                         ": the workbook was not written completely (is the disk full?)");
    }
}

}  // namespace quorvane::xlsx
