// --layout on Word documents of known structure, printed to PDF by LibreOffice: converted back,
// the paragraphs, runs, tables, pictures, header and footer are those of the original, and
// LibreOffice draws the result on as many pages with the lines where they stood.

#include <gtest/gtest.h>

#include <regex>

#include "docx/pdf_to_docx.hpp"
#include "ooxml_checks.hpp"
#include "temp_dir.hpp"

namespace quorvane::docx {
namespace {

using testing::run_command;

// "doc00" to "doc03", the names make_documents.py gives.
std::string document_name(int i) {
    std::string name = "doc0";
    name.push_back(static_cast<char>('0' + i));
    return name;
}
using testing::shell_quote;

const std::string layout_tools = QUORVANE_SOURCE_DIR "/tests/docx/layout/";

double figure(const std::string& json, const std::string& key) {
    std::string expression(1, '"');
    expression.append(key).append("\": ([0-9.]+)");
    const std::regex pattern(expression);
    std::smatch match;
    if (!std::regex_search(json, match, pattern)) {
        ADD_FAILURE() << key << " is not in " << json;
        return -1;
    }
    return std::stod(match[1]);
}

class LayoutRoundTrip : public ::testing::Test {
  protected:
    void SetUp() override {
        // Documents 0 to 3: A4 and Letter, body sizes from 9 to 12 pt, a two-column section.
        const auto made =
            run_command("/usr/bin/python3 " + shell_quote(layout_tools + "make_documents.py") +
                        " " + shell_quote(dir_.path().string()) + " 4");
        ASSERT_EQ(made.status, 0) << made.output;
        std::string files;
        for (int i = 0; i < 4; ++i) {
            files.append(" ").append(shell_quote(dir_.file(document_name(i) + ".docx")));
        }
        const auto printed =
            soffice("--convert-to pdf --outdir " + shell_quote(dir_.path().string()) + files);
        ASSERT_EQ(printed.status, 0) << printed.output;
    }

    testing::CommandResult soffice(const std::string& arguments) {
        return run_command(
            "soffice -env:UserInstallation=" + shell_quote("file://" + dir_.file("profile")) +
            " --headless --norestore " + arguments);
    }

    testing::TempDir dir_;
};

TEST_F(LayoutRoundTrip, GivesBackTheDocumentsStructureAndItsPages) {
    std::string converted;
    for (int i = 0; i < 4; ++i) {
        const std::string name = document_name(i);
        const std::string out = dir_.file("out/" + name + ".docx");
        std::filesystem::create_directories(dir_.file("out"));
        pdf_to_docx_layout(dir_.file(name + ".pdf"), out);
        converted.append(" ").append(shell_quote(out));

        const auto schema = testing::check_ooxml_schema(
            out, {"word/header1.xml", "word/footer1.xml", "word/numbering.xml"});
        EXPECT_EQ(schema.status, 0) << name << "\n" << schema.output;

        const auto compared =
            run_command("/usr/bin/python3 " + shell_quote(layout_tools + "compare.py") + " " +
                        shell_quote(dir_.file(name + ".json")) + " " + shell_quote(out));
        ASSERT_EQ(compared.status, 0) << compared.output;
        const std::string& json = compared.output;
        EXPECT_GE(figure(json, "text"), 0.97) << name << " " << json;
        EXPECT_GE(figure(json, "paragraphs"), 0.85) << name << " " << json;
        EXPECT_GE(figure(json, "formatting"), 0.95) << name << " " << json;
        EXPECT_EQ(figure(json, "tables"), figure(json, "source_tables")) << name << " " << json;
        EXPECT_GE(figure(json, "cells"), 0.85) << name << " " << json;
        EXPECT_EQ(figure(json, "pictures"), figure(json, "source_pictures")) << name << " " << json;
        EXPECT_EQ(figure(json, "header_footer"), 1) << name << " " << json;
    }
    // Drawn again by LibreOffice: the same pages, and the lines where they stood.
    const auto redrawn =
        soffice("--convert-to pdf --outdir " + shell_quote(dir_.file("back")) + converted);
    ASSERT_EQ(redrawn.status, 0) << redrawn.output;
    for (int i = 0; i < 4; ++i) {
        const std::string name = document_name(i);
        const auto placed =
            run_command("/usr/bin/python3 " + shell_quote(layout_tools + "line_positions.py") +
                        " " + shell_quote(dir_.file(name + ".pdf")) + " " +
                        shell_quote(dir_.file("back/" + name + ".pdf")));
        ASSERT_EQ(placed.status, 0) << placed.output;
        EXPECT_EQ(figure(placed.output, "pages"), figure(placed.output, "source_pages"))
            << name << " " << placed.output;
        // The two-column documents (0, 3) balance their columns otherwise; the others keep most
        // lines where they were.
        EXPECT_GE(figure(placed.output, "lines_in_place"), i % 3 == 0 ? 0.4 : 0.75)
            << name << " " << placed.output;
    }
}

}  // namespace
}  // namespace quorvane::docx
