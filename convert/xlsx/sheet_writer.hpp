#pragma once
// One worksheet of text cells, written with libxlsxwriter in its constant-memory mode: each row
// goes out to a temporary file as soon as the next one begins, so rows must be written in
// order (cells within a row in any order), and memory does not grow with the sheet.

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <tuple>

struct lxw_format;
struct lxw_workbook;
struct lxw_worksheet;

namespace quorvane::xlsx {

struct XlsxwriterApi;

// Takes text cells by 1-based row and column, rows in order.
class CellSink {
  public:
    virtual ~CellSink() = default;
    virtual void write_text(std::uint32_t row, std::uint32_t column, std::string_view text) = 0;
};

// How a cell of the layout workbook looks: bold for a table's header, wrapped for a text of
// several lines, and a number format for a number.
struct CellLook {
    bool bold = false;
    bool wrap = false;
    std::string number_format;  // empty: General
    bool operator<(const CellLook& other) const {
        return std::tie(bold, wrap, number_format) <
               std::tie(other.bold, other.wrap, other.number_format);
    }
};

// Takes the layout workbook's cells: texts and numbers with their looks, merged ranges and
// column widths. Rows in order as for CellSink. A merged range is given once the other cells of
// its last row are written, with its text; a range over several rows writes its text only when
// its first row is still the current one, so the caller writes that text itself beforehand.
class LayoutSink : public CellSink {
  public:
    virtual void write_styled(std::uint32_t row, std::uint32_t column, std::string_view text,
                              const CellLook& look) = 0;
    virtual void write_number(std::uint32_t row, std::uint32_t column, double value,
                              const CellLook& look) = 0;
    virtual void merge(std::uint32_t first_row, std::uint32_t first_column, std::uint32_t last_row,
                       std::uint32_t last_column, std::string_view text, const CellLook& look) = 0;
    // In characters of the default font, for a 1-based column.
    virtual void set_column_width(std::uint32_t column, double width) = 0;
};

class SheetWriter : public LayoutSink {
  public:
    // A workbook at `path` with one worksheet titled `title`. Errors are WriteError naming
    // `output`, the workbook's final name (the file at `path` is usually its temporary).
    SheetWriter(const std::string& path, std::string output, const std::string& title);
    ~SheetWriter() override;
    SheetWriter(const SheetWriter&) = delete;
    SheetWriter& operator=(const SheetWriter&) = delete;

    // Writes `text` as a text cell (never a number or formula) at a 1-based row and column.
    void write_text(std::uint32_t row, std::uint32_t column, std::string_view text) override;
    void write_styled(std::uint32_t row, std::uint32_t column, std::string_view text,
                      const CellLook& look) override;
    void write_number(std::uint32_t row, std::uint32_t column, double value,
                      const CellLook& look) override;
    void merge(std::uint32_t first_row, std::uint32_t first_column, std::uint32_t last_row,
               std::uint32_t last_column, std::string_view text, const CellLook& look) override;
    void set_column_width(std::uint32_t column, double width) override;
    // Writes the workbook file and frees everything.
    void close();

  private:
    [[noreturn]] void fail(const std::string& what, int error) const;
    void check_package() const;
    void check_position(std::uint32_t row, std::uint32_t column) const;
    // The workbook's format for a look, made at its first use: the plain workbook makes none.
    lxw_format* format_of(const CellLook& look);

    const XlsxwriterApi& lib_;
    std::string path_;
    std::string output_;
    lxw_workbook* workbook_ = nullptr;
    lxw_worksheet* sheet_ = nullptr;
    std::map<CellLook, lxw_format*> formats_;  // owned by the workbook
};

}  // namespace quorvane::xlsx
