// office_to_pdf against a recording automation server: the whole call sequence, the paths the
// application is handed, and what happens on each failure.

#include "automation/office_to_pdf.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <memory>

#include "automation/automation.hpp"
#include "core/errors.hpp"
#include "core/safe_output.hpp"
#include "temp_dir.hpp"

namespace quorvane {
namespace {

namespace fs = std::filesystem;
using automation::NamedArgument;
using automation::Object;
using automation::Value;
using testing::read_file;
using testing::TempDir;
using testing::write_file;

// The bytes the fake writes as a finished export. A committed output equal to this shows the whole
// export reached it, and not the "%PDF-1.4 half" written first.
constexpr char FAKE_PDF[] = "%PDF-1.4 fake export";

// What the fake saw, and where it is told to fail: the first call whose log line starts with
// `fail_at` throws AutomationError("<fail_at> failed").
struct Recorder {
    // One text line per start, get, set and call, in order. Tests compare whole sequences, so each
    // line's exact wording, including how describe() renders values, is part of the check.
    std::vector<std::string> log;
    // Matched as a prefix, so a test can name "call Open" without its arguments. Empty means no
    // step fails.
    std::string fail_at;
    // Where the last ExportAsFixedFormat was told to write: its text argument. Tests use it to
    // check the temporary the code under test chose.
    std::string export_path;
    // Kept apart from fail_at so one run can fail both at an earlier step and at Quit, which the
    // combined-message test needs.
    bool fail_quit = false;
    // Counts start calls, so tests can prove that a refusal came before any instance was started.
    int starts = 0;

    // The line is logged before any throw, so the failing step itself is in the log. The tests
    // rely on this when they look at the second-to-last line.
    void record(const std::string& line) {
        log.push_back(line);
        if (fail_quit && line == "call Quit()") {
            throw AutomationError("Quit failed");
        }
        if (!fail_at.empty() && line.starts_with(fail_at)) {
            throw AutomationError(fail_at + " failed");
        }
    }
};

// Joins positional arguments, then named ones as name=value, all separated by ", ". For example,
// one text plus ReadOnly=true gives the text's description, then ", ReadOnly=true", as in the
// Excel Open line.
std::string arguments(const std::vector<Value>& positional,
                      const std::vector<NamedArgument>& named) {
    std::string text;
    for (const Value& value : positional) {
        text += (text.empty() ? "" : ", ") + value.describe();
    }
    for (const NamedArgument& argument : named) {
        text += (text.empty() ? "" : ", ") + argument.name + "=" + argument.value.describe();
    }
    return text;
}

// Plays the application, its collections and its documents alike. Every get returns a fresh object
// on the same recorder, so any chain of property reads works and is logged.
class FakeObject : public Object {
  public:
    explicit FakeObject(Recorder& recorder) : recorder_(recorder) {}

    Value get(const std::string& property) override {
        recorder_.record("get " + property);
        return Value(std::make_shared<FakeObject>(recorder_));
    }
    void set(const std::string& property, const Value& value) override {
        recorder_.record("set " + property + " = " + value.describe());
    }
    Value call(const std::string& method, const std::vector<Value>& positional,
               const std::vector<NamedArgument>& named) override {
        // The partial file is written before recording, so a failure injected at
        // ExportAsFixedFormat leaves a half-written temporary behind. The tests then check that it
        // never reaches the output.
        if (method == "ExportAsFixedFormat") {
            // Like an application, write part of the file before a failure can strike.
            for (const Value& value : positional) {
                if (value.is_text()) {
                    recorder_.export_path = value.text("path");
                    write_file(recorder_.export_path, "%PDF-1.4 half");
                }
            }
        }
        // If this throws, the complete PDF below is never written.
        recorder_.record("call " + method + "(" + arguments(positional, named) + ")");
        if (method == "ExportAsFixedFormat") {
            write_file(recorder_.export_path, FAKE_PDF);
        }
        // Only Open yields an object: the document that then receives ExportAsFixedFormat and
        // Close. Other calls return an empty Value.
        return method == "Open" ? Value(std::make_shared<FakeObject>(recorder_)) : Value();
    }

  private:
    Recorder& recorder_;
};

class FakeServer : public automation::Server {
  public:
    explicit FakeServer(Recorder& recorder) : recorder_(recorder) {}
    // The start is counted and logged before record can throw. A failure injected at "start"
    // therefore still shows one start line in the log.
    std::shared_ptr<Object> start(const std::string& prog_id) override {
        ++recorder_.starts;
        recorder_.record("start " + prog_id);
        return std::make_shared<FakeObject>(recorder_);
    }

  private:
    Recorder& recorder_;
};

std::string quoted(const std::string& text) {
    return "\"" + text + "\"";
}

// The log of a successful Word conversion. The numeric literals are exactly the values the code
// under test is expected to pass.
std::vector<std::string> word_sequence(const std::string& input, const std::string& pdf) {
    return {"start Word.Application",
            "set Visible = false",
            "set AutomationSecurity = 3",
            "set DisplayAlerts = 0",
            "get Documents",
            "call Open(" + quoted(input) + ")",
            "call ExportAsFixedFormat(" + quoted(pdf) + ", 17)",
            "call Close(false)",
            "call Quit()"};
}

// Differs from Word in three ways: DisplayAlerts is false rather than 0, Open adds ReadOnly=true,
// and the export takes 0 before the path.
std::vector<std::string> excel_sequence(const std::string& input, const std::string& pdf) {
    return {"start Excel.Application",
            "set Visible = false",
            "set AutomationSecurity = 3",
            "set DisplayAlerts = false",
            "get Workbooks",
            "call Open(" + quoted(input) + ", ReadOnly=true)",
            "call ExportAsFixedFormat(0, " + quoted(pdf) + ")",
            "call Close(false)",
            "call Quit()"};
}

// Makes the test pass relative paths, so it can check that office_to_pdf_with_server makes them
// absolute before handing them to the application.
std::string relative_to_cwd(const fs::path& path) {
    return fs::relative(path, fs::current_path()).string();
}

TEST(OfficeToPdf, MakesTheCallsOfWordAndExcelInOrderWithAbsolutePaths) {
    struct Case {
        const char* name;
        bool word;
    };
    // Upper-case extensions such as .DOC and .XLSM must pick the same application as lower-case
    // ones.
    for (const Case& c :
         {Case{"report.docx", true}, Case{"REPORT.DOC", true}, Case{"book.xls", false},
          Case{"table.xlsx", false}, Case{"Budget.XLSM", false}}) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        write_file(dir.file(c.name), "input bytes");
        Recorder recorder;
        FakeServer server(recorder);
        // Relative paths, as a direct caller may give them.
        office_to_pdf_with_server(relative_to_cwd(dir.file(c.name)),
                                  relative_to_cwd(dir.file("out.pdf")), server);

        // The application writes into the safe output's temporary beside the output.
        const fs::path pdf(recorder.export_path);
        // The export target must be absolute, beside the output, carry SafeOutput's temporary name
        // and end in .pdf.
        EXPECT_TRUE(pdf.is_absolute());
        EXPECT_EQ(pdf.parent_path(), dir.path());
        EXPECT_TRUE(SafeOutput::is_temporary_name(pdf.filename().string()));
        EXPECT_EQ(pdf.extension(), ".pdf");
        const std::string input = dir.file(c.name);
        // The input appears in its absolute form even though a relative path was given.
        EXPECT_EQ(recorder.log, c.word ? word_sequence(input, pdf.string())
                                       : excel_sequence(input, pdf.string()));
        EXPECT_EQ(read_file(dir.file("out.pdf")), FAKE_PDF);
        std::vector<std::string> expected{c.name, "out.pdf"};
        std::sort(expected.begin(), expected.end());
        // Only the input and the output remain, so the temporary was not left beside them.
        EXPECT_EQ(dir.entries(), expected);
    }
}

// A failure anywhere after the start: Quit follows, Close does not, the error passes through
// as it was thrown, and the output is neither created nor changed.
TEST(OfficeToPdf, QuitsAfterEveryFailureOfAStartedInstance) {
    for (const bool word : {true, false}) {
        const std::string input_name = word ? "a.docx" : "a.xlsm";
        // Every step after a successful start except Quit itself. A failing start and a failing
        // Quit have tests of their own.
        const std::vector<std::string> steps{
            "set Visible",       "set AutomationSecurity",
            "set DisplayAlerts", word ? "get Documents" : "get Workbooks",
            "call Open",         "call ExportAsFixedFormat",
            "call Close"};
        for (const std::string& step : steps) {
            SCOPED_TRACE(input_name + " failing at " + step);
            TempDir dir;
            write_file(dir.file(input_name), "input");
            write_file(dir.file("a.pdf"), "old output");
            Recorder recorder;
            recorder.fail_at = step;
            FakeServer server(recorder);
            try {
                office_to_pdf_with_server(dir.file(input_name), dir.file("a.pdf"), server);
                ADD_FAILURE() << "no error";
            } catch (const AutomationError& error) {
                EXPECT_EQ(std::string(error.what()), step + " failed");
            }
            // Because record logs before throwing, the failing step is second to last, with only
            // Quit after it.
            ASSERT_GE(recorder.log.size(), 2u);
            EXPECT_TRUE(recorder.log[recorder.log.size() - 2].starts_with(step));
            EXPECT_EQ(recorder.log.back(), "call Quit()");
            // Close appears only when Close is itself the failing step; any earlier failure skips
            // it.
            EXPECT_EQ(std::count(recorder.log.begin(), recorder.log.end(), "call Close(false)"),
                      step == "call Close" ? 1 : 0);
            // The old output is untouched and no temporary is left, even after a half-written
            // export.
            EXPECT_EQ(read_file(dir.file("a.pdf")), "old output");
            std::vector<std::string> expected{"a.pdf", input_name};
            std::sort(expected.begin(), expected.end());
            EXPECT_EQ(dir.entries(), expected);
        }
    }
}

TEST(OfficeToPdf, AFailedStartIsNotFollowedByQuit) {
    TempDir dir;
    Recorder recorder;
    recorder.fail_at = "start";
    FakeServer server(recorder);
    EXPECT_THROW(office_to_pdf_with_server(dir.file("a.doc"), dir.file("a.pdf"), server),
                 AutomationError);
    // Nothing was started, so nothing is quit. The input a.doc is never written, since the failure
    // comes first.
    EXPECT_EQ(recorder.log, std::vector<std::string>{"start Word.Application"});
    EXPECT_TRUE(dir.entries().empty());
}

// A failing Quit passes its error on: in place of the guarded section's error, and even after
// a successful export, whose PDF is then already at the output.
// When the export fails, that failure is what the user must learn, with the failing Quit noted
// beside it; when the PDF was committed, a failing Quit costs nothing but a warning.
TEST(OfficeToPdf, AFailingQuitNeverHidesTheRealOutcome) {
    {
        // Both the export and Quit fail. The export's message leads and the Quit failure is
        // appended to it.
        TempDir dir;
        Recorder recorder;
        recorder.fail_at = "call ExportAsFixedFormat";
        recorder.fail_quit = true;
        FakeServer server(recorder);
        try {
            office_to_pdf_with_server(dir.file("a.xlsx"), dir.file("a.pdf"), server);
            ADD_FAILURE() << "no error";
        } catch (const AutomationError& error) {
            EXPECT_EQ(std::string(error.what()),
                      "call ExportAsFixedFormat failed (then Quit failed: AutomationError: Quit "
                      "failed)");
        }
        // Neither an output nor the half-written temporary remains.
        EXPECT_TRUE(dir.entries().empty());
    }
    {
        // Only Quit fails: the call returns normally and the failure arrives through the warning
        // callback.
        TempDir dir;
        Recorder recorder;
        recorder.fail_quit = true;
        FakeServer server(recorder);
        std::vector<std::string> warnings;
        office_to_pdf_with_server(dir.file("a.xlsx"), dir.file("a.pdf"), server,
                                  [&](const Problem& w) { warnings.push_back(summary_of(w)); });
        EXPECT_EQ(dir.entries(), std::vector<std::string>{"a.pdf"});
        EXPECT_EQ(warnings, std::vector<std::string>{"AutomationError: Quit failed"});
    }
}

TEST(OfficeToPdf, RefusesOtherExtensionsBeforeStartingAnything) {
    // ".docx" counts as a name with no extension, because std::filesystem treats a leading dot as
    // part of the stem. For "archive.docx.zip", only the last extension, .zip, counts.
    for (const char* name : {"notes.rtf", "notes", ".docx", "archive.docx.zip"}) {
        SCOPED_TRACE(name);
        TempDir dir;
        Recorder recorder;
        FakeServer server(recorder);
        try {
            office_to_pdf_with_server(dir.file(name), dir.file("out.pdf"), server);
            ADD_FAILURE() << "no error";
        } catch (const ConversionError& error) {
            // The expected message carries the extension as std::filesystem sees it: empty for
            // "notes" and ".docx".
            const std::string extension = fs::path(name).extension() == ".rtf"   ? ".rtf"
                                          : fs::path(name).extension() == ".zip" ? ".zip"
                                                                                 : "";
            EXPECT_EQ(std::string(error.what()), "Unsupported Office file: " + extension);
        }
        // The refusal comes before any instance is started or any file is created.
        EXPECT_EQ(recorder.starts, 0);
        EXPECT_TRUE(dir.entries().empty());
    }
}

TEST(OfficeToPdf, AnUnwritableDestinationFailsBeforeAnInstanceIsStarted) {
    TempDir dir;
    Recorder recorder;
    FakeServer server(recorder);
    // The missing folder is found while the output is prepared, before an instance is started.
    EXPECT_THROW(office_to_pdf_with_server(dir.file("a.docx"), dir.file("missing/a.pdf"), server),
                 FileError);
    EXPECT_EQ(recorder.starts, 0);
}

TEST(OfficeToPdf, EachFileGetsItsOwnInstanceQuitBeforeTheNextStarts) {
    TempDir dir;
    Recorder recorder;
    FakeServer server(recorder);
    office_to_pdf_with_server(dir.file("a.docx"), dir.file("a.pdf"), server);
    office_to_pdf_with_server(dir.file("b.docx"), dir.file("b.pdf"), server);
    EXPECT_EQ(recorder.starts, 2);
    // Nine lines per file: index 8 is the first file's Quit and index 9 is the second file's
    // start.
    ASSERT_EQ(recorder.log.size(), 18u);
    EXPECT_EQ(recorder.log[8], "call Quit()");
    EXPECT_EQ(recorder.log[9], "start Word.Application");
}

}  // namespace
}  // namespace quorvane
