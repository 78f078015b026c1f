#pragma once
// One worksheet of text cells, written with libxlsxwriter in its constant-memory mode: each row
// goes out to a temporary file as soon as the next one begins, so rows must be written in
// order (cells within a row in any order), and memory does not grow with the sheet.

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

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

class SheetWriter : public CellSink {
  public:
    // A workbook at `path` with one worksheet titled `title`. Errors are WriteError naming
    // `output`, the workbook's final name (the file at `path` is usually its temporary).
    SheetWriter(const std::string& path, std::string output, const std::string& title);
    ~SheetWriter() override;
    SheetWriter(const SheetWriter&) = delete;
    SheetWriter& operator=(const SheetWriter&) = delete;

    // Writes `text` as a text cell (never a number or formula) at a 1-based row and column.
    void write_text(std::uint32_t row, std::uint32_t column, std::string_view text) override;
    // Writes the workbook file and frees everything.
    void close();

  private:
    [[noreturn]] void fail(const std::string& what, int error) const;
    void check_package() const;

    const XlsxwriterApi& lib_;
    std::string path_;
    std::string output_;
    lxw_workbook* workbook_ = nullptr;
    lxw_worksheet* sheet_ = nullptr;
};

}  // namespace quorvane::xlsx
