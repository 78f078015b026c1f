// Bad input through convert_one, the way a run reaches the converters: every kind of input
// empty, cut short, damaged, missing, a folder, or of another kind than its name; destinations
// that cannot take the output; long and non-ASCII names; PDFs that are locked, empty or
// degenerate. Every case ends in a clear error of the right kind that names the file, or in a
// valid output, and leaves nothing else behind: no temporary, no partial file, the input as it
// was.

#include <gtest/gtest.h>
#include <unistd.h>

#include <qpdf/QPDF.hh>
#include <qpdf/QPDFWriter.hh>

#include <filesystem>
#include <functional>

#include "batch/batch.hpp"
#include "batch/convert_one.hpp"
#include "core/errors.hpp"
#include "hardening_support.hpp"
#include "temp_dir.hpp"
#include "test_pdf.hpp"

namespace quorvane::testing {
namespace {

namespace fs = std::filesystem;

enum class Expect {
    error,           // a clear error of the given kind
    output,          // a valid output
    error_or_output  // a reader may repair what it is given; either ending is sound
};

enum class Destination { folder, missing, a_file, output_is_folder };

struct BadInputCase {
    std::string label;
    std::string input_name;
    // Writes the input at the path; nothing for a missing input.
    std::function<void(const std::string& path)> make;
    std::string target;
    Expect expect;
    std::string kind;            // for errors
    std::string message_part{};  // a part of the message beyond the file's name
    Destination destination = Destination::folder;
};

std::function<void(const std::string&)> content(std::function<std::string()> bytes) {
    return [bytes](const std::string& path) { write_file(path, bytes()); };
}

std::function<void(const std::string&)> valid(const std::string& extension) {
    return content([extension] { return valid_input(extension); });
}

std::function<void(const std::string&)> truncated(const std::string& extension) {
    return content([extension] {
        const std::string whole = valid_input(extension);
        return whole.substr(0, whole.size() / 2);
    });
}

// The signature stays, the header after it is overwritten (a JPEG's signature is its first
// three bytes, the marker of the segment after it included).
std::function<void(const std::string&)> damaged(const std::string& extension) {
    return content([extension] {
        std::string bytes = valid_input(extension);
        const std::size_t from = extension == ".jpg" ? 3 : 8;
        for (std::size_t i = from; i < std::min<std::size_t>(bytes.size(), 72); ++i) {
            bytes[i] = static_cast<char>(0xA5 ^ i);
        }
        return bytes;
    });
}

const auto empty = content([] { return std::string(); });
const auto missing = [](const std::string&) {};
const auto folder = [](const std::string& path) { fs::create_directory(path); };

std::string locked_pdf() {
    const TempDir dir;
    // qpdf keeps the file name it is given, so the names must outlive it.
    const std::string plain = dir.file("plain.pdf");
    const std::string locked = dir.file("locked.pdf");
    write_test_pdf(plain, {TestPage().text(72, 72, 12, "Secret")});
    QPDF pdf;
    pdf.processFile(plain.c_str());
    QPDFWriter writer(pdf, locked.c_str());
    writer.setR6EncryptionParameters("user password", "owner password", true, true, true, true,
                                     true, true, qpdf_r3p_full, true);
    writer.write();
    return read_file(locked);
}

std::string pdf_of(const std::vector<TestPage>& pages) {
    const TempDir dir;
    write_test_pdf(dir.file("input.pdf"), pages);
    return read_file(dir.file("input.pdf"));
}

struct Kind {
    std::string extension;
    std::string target;
    std::string error;  // the kind of the reader's errors
};

const std::vector<Kind> kinds = {
    {".jpg", "pdf", "ImageError"},      {".png", "pdf", "ImageError"},
    {".tif", "pdf", "ImageError"},      {".webp", "pdf", "ImageError"},
    {".bmp", "pdf", "ImageError"},      {".pdf", "docx", "PdfError"},
    {".pdf", "xlsx", "PdfError"},       {".docx", "pdf", "AutomationError"},
    {".xls", "pdf", "AutomationError"},
};

// A damaged Office file that still has the structure of its kind reaches LibreOffice, so
// those cases run in the slow suite, built from this file with QUORVANE_WITH_LIBREOFFICE.
[[maybe_unused]] std::vector<BadInputCase> libreoffice_cases() {
    std::vector<BadInputCase> cases;
    for (const std::string extension : {".docx", ".xls", ".xlsx"}) {
        const std::string tag = extension.substr(1) + "_to_pdf";
        const std::string name = "input" + extension;
        cases.push_back({"truncated_" + tag, name, truncated(extension), "pdf", Expect::error,
                         "AutomationError"});
        cases.push_back(
            {"damaged_" + tag, name, damaged(extension), "pdf", Expect::error, "AutomationError"});
    }
    return cases;
}

[[maybe_unused]] std::vector<BadInputCase> bad_input_cases() {
    std::vector<BadInputCase> cases;
    for (const Kind& k : kinds) {
        const std::string tag = k.extension.substr(1) + "_to_" + k.target;
        const std::string name = "input" + k.extension;
        const bool image = k.error == "ImageError";
        const bool office = k.error == "AutomationError";
        // MuPDF repairs what it can of a damaged PDF, so a PDF may convert.
        const Expect broken = image ? Expect::error : Expect::error_or_output;
        cases.push_back({"empty_" + tag, name, empty, k.target, Expect::error, k.error});
        if (!office) {
            cases.push_back(
                {"truncated_" + tag, name, truncated(k.extension), k.target, broken, k.error});
            cases.push_back(
                {"damaged_" + tag, name, damaged(k.extension), k.target, broken, k.error});
        }
        cases.push_back({"missing_" + tag, name, missing, k.target, Expect::error,
                         image ? "FileError" : k.error});
        cases.push_back({"folder_" + tag, name, folder, k.target, Expect::error,
                         image ? "FileError" : k.error});
    }
    cases.push_back({"png_named_jpg", "photo.jpg", valid(".png"), "pdf", Expect::output, ""});
    cases.push_back({"pdf_named_png", "scan.png", valid(".pdf"), "pdf", Expect::error, "ImageError",
                     "not an image"});
    cases.push_back({"png_named_pdf", "report.pdf", valid(".png"), "docx", Expect::error,
                     "PdfError", "not a PDF"});
    cases.push_back(
        {"pdf_named_docx", "letter.docx", valid(".pdf"), "pdf", Expect::error, "AutomationError"});
    cases.push_back(
        {"docx_named_xlsx", "sheet.xlsx", valid(".docx"), "pdf", Expect::error, "AutomationError"});

    for (const auto& [tag, input, target] :
         std::vector<std::tuple<std::string, std::string, std::string>>{
             {"png", "scan.png", "pdf"},
             {"pdf_to_docx", "report.pdf", "docx"},
             {"pdf_to_xlsx", "report.pdf", "xlsx"}}) {
        const auto make = valid(fs::path(input).extension().string());
        cases.push_back({"destination_missing_" + tag, input, make, target, Expect::error,
                         "FileError", "", Destination::missing});
        cases.push_back({"destination_is_a_file_" + tag, input, make, target, Expect::error,
                         "FileError", "", Destination::a_file});
        cases.push_back({"output_is_a_folder_" + tag, input, make, target, Expect::error,
                         "FileError", "", Destination::output_is_folder});
        const std::string extension = fs::path(input).extension().string();
        // The longest name a file system takes for the output: 255 bytes.
        const std::string long_stem(255 - 1 - target.size(), 'n');
        cases.push_back(
            {"long_name_" + tag, long_stem + extension, make, target, Expect::output, ""});
        cases.push_back({"non_ascii_name_" + tag, "Prüfbericht März — 東京 2024" + extension, make,
                         target, Expect::output, ""});
    }

    const auto locked = content(locked_pdf);
    const auto no_pages = content([] { return pdf_of({}); });
    const auto zero_size = content([] { return pdf_of({TestPage(0, 0)}); });
    for (const std::string target : {"docx", "xlsx"}) {
        cases.push_back({"locked_pdf_to_" + target, "locked.pdf", locked, target, Expect::error,
                         "PdfError", "password"});
        cases.push_back(
            {"no_pages_pdf_to_" + target, "empty.pdf", no_pages, target, Expect::output, ""});
        cases.push_back(
            {"zero_size_page_pdf_to_" + target, "dot.pdf", zero_size, target, Expect::output, ""});
    }
    return cases;
}

void PrintTo(const BadInputCase& c, std::ostream* out) {
    *out << c.label;
}

std::map<std::string, std::string> snapshot(const fs::path& root) {
    std::map<std::string, std::string> files;
    for (const auto& entry : fs::recursive_directory_iterator(root)) {
        files[fs::relative(entry.path(), root).string()] =
            entry.is_regular_file() ? read_file(entry.path().string()) : "<folder>";
    }
    return files;
}

class BadInputTest : public ::testing::TestWithParam<BadInputCase> {};

TEST_P(BadInputTest, ClearErrorOrValidOutputAndNothingLeftBehind) {
    const BadInputCase& c = GetParam();
    const TempDir dir;
    fs::create_directory(dir.path() / "in");
    fs::create_directory(dir.path() / "out");
    const std::string input = (dir.path() / "in" / c.input_name).string();
    c.make(input);
    std::string destination = (dir.path() / "out").string();
    if (c.destination == Destination::missing) {
        destination = (dir.path() / "out" / "missing").string();
    } else if (c.destination == Destination::a_file) {
        destination = (dir.path() / "out" / "a file").string();
        write_file(destination, "not a folder");
    }
    const std::string output = output_path_for(input, c.target, destination);
    if (c.destination == Destination::output_is_folder) {
        fs::create_directory(output);
    }
    const auto inputs_before = snapshot(dir.path() / "in");
    const auto outputs_before = snapshot(dir.path() / "out");

    std::optional<std::string> failure;
    try {
        convert_one(input, output);
    } catch (const Error& error) {
        failure = failure_summary(error);
        const bool names_file =
            std::string(error.what()).find(c.input_name) != std::string::npos ||
            std::string(error.what()).find(fs::path(output).filename().string()) !=
                std::string::npos;
        EXPECT_TRUE(names_file) << *failure;
        if (c.expect != Expect::output) {
            EXPECT_EQ(error.kind(), c.kind) << *failure;
            EXPECT_NE(std::string(error.what()).find(c.message_part), std::string::npos)
                << *failure;
        }
    }

    EXPECT_EQ(snapshot(dir.path() / "in"), inputs_before);
    auto outputs_after = snapshot(dir.path() / "out");
    if (!failure) {
        EXPECT_NE(c.expect, Expect::error) << "converted, but should have failed";
        EXPECT_TRUE(is_valid_output(output));
        outputs_after.erase(fs::path(output).filename().string());
    } else {
        EXPECT_NE(c.expect, Expect::output) << *failure;
    }
    EXPECT_EQ(outputs_after, outputs_before);
}

#ifdef QUORVANE_WITH_LIBREOFFICE
INSTANTIATE_TEST_SUITE_P(Cases, BadInputTest, ::testing::ValuesIn(libreoffice_cases()),
                         [](const auto& test_case) { return test_case.param.label; });
#else
INSTANTIATE_TEST_SUITE_P(Cases, BadInputTest, ::testing::ValuesIn(bad_input_cases()),
                         [](const auto& test_case) { return test_case.param.label; });
#endif

}  // namespace
}  // namespace quorvane::testing
