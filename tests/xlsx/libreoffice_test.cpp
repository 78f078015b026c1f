// LibreOffice reads our workbook: every value as the text it was, escapes decoded, nothing
// taken for a number or a formula.

#include <gtest/gtest.h>

#include "ooxml_checks.hpp"
#include "temp_dir.hpp"
#include "xlsx/sheet_writer.hpp"

namespace quorvane::xlsx {
namespace {

using testing::run_command;
using testing::shell_quote;

TEST(XlsxInLibreOffice, ReadsEveryValueBackAsItsText) {
    const std::vector<std::string> values = {
        "=1+2", "0.20", "1e5", "_x0041_", "bell\x07!", "  padded  ", "caf\xc3\xa9 \xe2\x82\xac",
    };
    testing::TempDir dir;
    const std::string file = dir.file("values.xlsx");
    {
        SheetWriter writer(file, file, "PDF Extract");
        for (std::size_t i = 0; i < values.size(); ++i) {
            writer.write_text(static_cast<std::uint32_t>(i + 1), 1, values[i]);
        }
        writer.close();
    }
    const std::string profile = "file://" + dir.file("profile");
    const auto converted = run_command("soffice -env:UserInstallation=" + shell_quote(profile) +
                                       " --headless --norestore --convert-to "
                                       // comma-separated, double quotes, UTF-8
                                       "'csv:Text - txt - csv (StarCalc):44,34,76' --outdir " +
                                       shell_quote(dir.path().string()) + " " + shell_quote(file));
    ASSERT_EQ(converted.status, 0) << converted.output;
    std::string expected;
    for (const std::string& value : values) {
        expected += value + "\n";
    }
    EXPECT_EQ(testing::read_file(dir.file("values.csv")), expected);
}

}  // namespace
}  // namespace quorvane::xlsx
