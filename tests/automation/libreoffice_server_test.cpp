// The LibreOffice stand-in with scripts in place of soffice: what it is started with, how its
// outcome is judged, the time limit, the shutdown path, and the checks of the input's content.

#include "automation/libreoffice_server.hpp"

#include <gtest/gtest.h>
#include <signal.h>

#include <filesystem>
#include <fstream>
#include <thread>

#include "errors.hpp"
#include "shutdown.hpp"
#include "temp_dir.hpp"

namespace quorvane::automation {
namespace {

namespace fs = std::filesystem;
using testing::read_file;
using testing::TempDir;
using testing::write_file;

const std::string OLE2("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8);

std::string fixture(const std::string& name) {
    return read_file(QUORVANE_SOURCE_DIR "/tests/automation/fixtures/" + name);
}

// The real documents of Word and Excel versions that LibreOffice can no longer write.
std::string old_office_file(const std::string& name) {
    return read_file((testing::shared_dir() / "corpus/office" / name).string());
}

// The Word 95 document carries the version number of Word 6.0's format, which Word 95 could
// write too; this copy carries Word 95's own (104).
std::string word_95_numbered_document() {
    std::string document = old_office_file("Word95.doc");
    const std::string fib("\xDC\xA5\x65\x00", 4);
    const std::size_t at = document.find(fib);
    EXPECT_NE(at, std::string::npos);
    document[at + 2] = 104;
    return document;
}

// A stand-in for soffice: a shell script with `body`, which finds in $profile the private
// profile it was given and in $out the folder to export to.
std::string fake_soffice(const TempDir& dir, const std::string& body) {
    const std::string path = dir.file("soffice");
    write_file(path,
               "#!/bin/sh\n"
               "for a in \"$@\"; do\n"
               "  case \"$a\" in -env:UserInstallation=file://*) "
               "profile=\"${a#-env:UserInstallation=file://}\";; esac\n"
               "  [ \"$prev\" = --outdir ] && out=\"$a\"; prev=\"$a\"\n"
               "done\n" +
                   body + "\n");
    fs::permissions(path, fs::perms::owner_all);
    return path;
}

LibreOfficeServer server_with(const std::string& program,
                              std::chrono::milliseconds limit = std::chrono::seconds(60)) {
    return LibreOfficeServer(LibreOfficeServer::Options{program, limit});
}

// Opens `input` in a new instance of `prog_id` and exports it to `pdf`, as the converter does.
void open_and_export(Server& server, const std::string& prog_id, const std::string& input,
                     const std::string& pdf) {
    const auto instance = server.start(prog_id);
    const bool word = prog_id == "Word.Application";
    std::exception_ptr failure;
    try {
        const auto document = instance->get(word ? "Documents" : "Workbooks")
                                  .object("collection")
                                  ->call("Open", {input})
                                  .object("document");
        if (word) {
            document->call("ExportAsFixedFormat", {pdf, 17});
        } else {
            document->call("ExportAsFixedFormat", {0, pdf});
        }
        document->call("Close", {false});
    } catch (...) {
        failure = std::current_exception();
    }
    instance->call("Quit", {});
    if (failure) {
        std::rethrow_exception(failure);
    }
}

std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        lines.push_back(line);
    }
    return lines;
}

bool process_ended(const std::string& pid_text) {
    const std::string stat = "/proc/" + std::to_string(std::stol(pid_text)) + "/stat";
    std::ifstream in(stat);
    std::string pid, name, state;
    return !(in >> pid >> name >> state) || state == "Z";
}

TEST(LibreOfficeStandIn, RunsSofficeOnceWithAPrivateProfileAndTheApplicationsFilter) {
    for (const char* prog_id : {"Word.Application", "Excel.Application"}) {
        SCOPED_TRACE(prog_id);
        TempDir dir;
        const bool word = std::string(prog_id) == "Word.Application";
        const std::string input = dir.file(word ? "my report.doc" : "book;$(x).xls");
        const std::string content = fixture(word ? "word.doc" : "excel.xls");
        write_file(input, content);
        write_file(dir.file("out.pdf"), "old");
        auto server = server_with(fake_soffice(
            dir, "printf '%s\\n' \"$@\" >> " + dir.file("args") + "\ncp \"$profile/user/" +
                     "registrymodifications.xcu\" " + dir.file("profile.xcu") +
                     "\necho \"$profile\" > " + dir.file("profile") +
                     "\nmkdir -p \"$out\" && printf '%%PDF-1.4 x' > \"$out/document.pdf\""));
        open_and_export(server, prog_id, input, dir.file("out.pdf"));

        EXPECT_EQ(read_file(dir.file("out.pdf")), "%PDF-1.4 x");
        EXPECT_EQ(read_file(input), content);
        const auto args = lines_of(read_file(dir.file("args")));  // one run only
        ASSERT_EQ(args.size(), 13u);
        EXPECT_TRUE(args[0].starts_with("-env:UserInstallation=file://"));
        EXPECT_EQ(std::count(args.begin(), args.end(), "--headless"), 1);
        // Both filters chosen by the application, never by LibreOffice's guess.
        EXPECT_EQ(args[7], word ? "--infilter=MS Word 97" : "--infilter=MS Excel 97");
        EXPECT_EQ(args[9], word ? "pdf:writer_pdf_Export" : "pdf:calc_pdf_Export");
        // LibreOffice works on a copy under a neutral name: the input's name never reaches it.
        EXPECT_EQ(fs::path(args[12]).filename(), word ? "document.doc" : "document.xls");
        // A fresh profile of its own with macros off, removed when the instance quits.
        const std::string profile = lines_of(read_file(dir.file("profile"))).at(0);
        EXPECT_TRUE(profile.starts_with(fs::temp_directory_path().string()));
        EXPECT_FALSE(fs::exists(fs::path(profile).parent_path()));
        const std::string settings = read_file(dir.file("profile.xcu"));
        EXPECT_NE(settings.find(R"("DisableMacrosExecution" oor:op="fuse"><value>true<)"),
                  std::string::npos);
        EXPECT_NE(settings.find(R"("MacroSecurityLevel" oor:op="fuse"><value>3<)"),
                  std::string::npos);
    }
}

// LibreOffice is told the format the file's content shows: a Word 95 document read with the
// Word 97 filter, or an Excel 4 workbook taken for no workbook at all, would not convert.
TEST(LibreOfficeStandIn, ChoosesTheImportFilterFromTheFilesContent) {
    struct Case {
        std::string content;
        const char* name;
        const char* filter;
    };
    const std::vector<Case> cases{
        {old_office_file("Word6_sections.doc"), "a.doc", "MS WinWord 6.0"},
        {old_office_file("Word95.doc"), "a.DOC", "MS WinWord 6.0"},
        {word_95_numbered_document(), "a.doc", "MS Word 95"},
        {fixture("word.doc"), "a.doc", "MS Word 97"},
        // Its WordDocument stream is too long for the small-stream area.
        {fixture("word-long.doc"), "a.doc", "MS Word 97"},
        {fixture("word.docx"), "a.docx", "MS Word 2007 XML"},
        {old_office_file("testEXCEL_3.xls"), "a.xls", "MS Excel 4.0"},
        {old_office_file("testEXCEL_4.xls"), "a.xls", "MS Excel 4.0"},
        {fixture("excel.xls"), "a.xls", "MS Excel 97"},
        {fixture("excel.xlsx"), "a.xlsx", "Calc MS Excel 2007 XML"},
        {fixture("excel.xlsm"), "a.xlsm", "Calc MS Excel 2007 VBA XML"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.filter);
        TempDir dir;
        write_file(dir.file(c.name), c.content);
        auto server = server_with(fake_soffice(
            dir, "printf '%s\\n' \"$@\" > " + dir.file("args") +
                     "\nmkdir -p \"$out\" && printf '%%PDF-1.4 x' > \"$out/document.pdf\""));
        const bool word = std::string(c.filter).find("Word") != std::string::npos;
        open_and_export(server, word ? "Word.Application" : "Excel.Application", dir.file(c.name),
                        dir.file("out.pdf"));
        const auto args = lines_of(read_file(dir.file("args")));
        EXPECT_EQ(std::count(args.begin(), args.end(), std::string("--infilter=") + c.filter), 1);
    }
}

// soffice exits 0 when it cannot load a document; only the exported file counts.
TEST(LibreOfficeStandIn, JudgesSuccessByTheExportedFileNotTheExitStatus) {
    struct Case {
        const char* body;
        const char* message_end;
    };
    for (const Case& c : {
             Case{"echo 'Error: source file could not be loaded' >&2; exit 0",
                  "LibreOffice could not read it (Error: source file could not be loaded)"},
             Case{"mkdir -p \"$out\"; echo garbage > \"$out/document.pdf\"",
                  "LibreOffice could not read it"},
         }) {
        SCOPED_TRACE(c.body);
        TempDir dir;
        write_file(dir.file("a.doc"), fixture("word.doc"));
        write_file(dir.file("out.pdf"), "old");
        auto server = server_with(fake_soffice(dir, c.body));
        try {
            open_and_export(server, "Word.Application", dir.file("a.doc"), dir.file("out.pdf"));
            ADD_FAILURE() << "no error";
        } catch (const AutomationError& error) {
            EXPECT_EQ(std::string(error.what()),
                      "Cannot convert " + dir.file("a.doc") + ": " + c.message_end);
        }
        EXPECT_EQ(read_file(dir.file("out.pdf")), "old");
    }
}

TEST(LibreOfficeStandIn, EndsARunThatHangsWithEveryProcessItStarted) {
    TempDir dir;
    write_file(dir.file("a.xls"), fixture("excel.xls"));
    auto server = server_with(fake_soffice(dir, "sleep 600 & echo $! > " + dir.file("helper") +
                                                    "\necho $$ > " + dir.file("main") + "\nwait"),
                              std::chrono::milliseconds(500));
    try {
        open_and_export(server, "Excel.Application", dir.file("a.xls"), dir.file("out.pdf"));
        ADD_FAILURE() << "no error";
    } catch (const AutomationError& error) {
        EXPECT_EQ(std::string(error.what()),
                  "Cannot convert " + dir.file("a.xls") +
                      ": LibreOffice did not finish within 500 ms and was ended");
    }
    EXPECT_TRUE(process_ended(read_file(dir.file("main"))));
    EXPECT_TRUE(process_ended(read_file(dir.file("helper"))));
}

// Runs a conversion that hangs on a worker thread, abandons all conversions from this one, and
// tells whether the run's private folder is gone afterwards.
bool abandoning_removes_the_running_instance() {
    TempDir dir;
    write_file(dir.file("a.doc"), fixture("word.doc"));
    auto server = server_with(fake_soffice(dir, "echo \"$profile\" > " + dir.file("profile.tmp") +
                                                    "; mv " + dir.file("profile.tmp") + " " +
                                                    dir.file("profile") + "; sleep 600"));
    std::thread worker([&] {
        try {
            open_and_export(server, "Word.Application", dir.file("a.doc"), dir.file("out.pdf"));
        } catch (const AutomationError&) {
        }
    });
    while (!fs::exists(dir.file("profile"))) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    const fs::path folder = fs::path(lines_of(read_file(dir.file("profile"))).at(0)).parent_path();
    abandon_conversions();
    worker.join();  // returns at once: the group was ended
    return !fs::exists(folder) && !fs::exists(dir.file("out.pdf"));
}

// A front end that must end during a run: the running group ends and the private folder goes.
// In a child process, since nothing can be converted after it.
TEST(LibreOfficeStandIn, AbandoningConversionsEndsRunningInstances) {
    EXPECT_EXIT(std::exit(abandoning_removes_the_running_instance() ? 0 : 1),
                ::testing::ExitedWithCode(0), "");
}

TEST(LibreOfficeStandIn, RefusesInputsWhoseContentIsNotWhatTheirExtensionNames) {
    struct Case {
        const char* prog_id;
        const char* name;
        std::string content;
        std::string reason;
    };
    const std::string docx = fixture("word.docx");
    const std::vector<Case> cases{
        {"Word.Application", "random.doc", "random bytes, not a document",
         "the file is damaged or is not a Word document"},
        // Garbage after a compound file's signature: LibreOffice, given a filter, would still
        // read it as text.
        {"Word.Application", "garbage.doc", OLE2 + std::string(4096, 'Z'),
         "the file is damaged or is not a Word document (it is not a compound file)"},
        {"Excel.Application", "garbage.xls", OLE2 + std::string(4096, 'Z'),
         "the file is damaged or is not an Excel workbook (it is not a compound file)"},
        {"Word.Application", "header.doc",
         fixture("word.doc").substr(0, 512) + std::string(4096, 'Z'),
         "the file is damaged or is not a Word document ("},
        {"Word.Application", "cut.doc", fixture("word-long.doc").substr(0, 4096),
         "the file is damaged or is not a Word document ("},
        {"Word.Application", "book.doc", fixture("excel.xls"),
         "the file is damaged or is not a Word document (it has no WordDocument stream)"},
        {"Excel.Application", "letter.xls", fixture("word.doc"),
         "the file is damaged or is not an Excel workbook (it has no Workbook stream)"},
        {"Excel.Application", "excel5-bare.xls", std::string("\x09\x08\x08\x00\x00\x05\x10\x00", 8),
         "the file is damaged or is not an Excel workbook"},
        {"Excel.Application", "empty.xls", "", "the file is damaged or is not an Excel workbook"},
        {"Word.Application", "secret.docx", OLE2 + "encrypted package",
         "the file is protected by a password"},
        {"Excel.Application", "secret.xlsm", OLE2, "the file is protected by a password"},
        {"Word.Application", "sheet.docx", fixture("excel.xlsx"),
         "the file is damaged or is not a Word document (it has no word/document.xml)"},
        {"Excel.Application", "text.xlsx", docx,
         "the file is damaged or is not an Excel workbook (it has no xl/workbook.xml)"},
        {"Word.Application", "cut.docx", docx.substr(0, docx.size() / 2),
         "the file is damaged or is not a Word document ("},
        {"Excel.Application", "report.docx", docx, "Excel opens .xls, .xlsx and .xlsm files only"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        write_file(dir.file(c.name), c.content);
        // Never reached: the check comes first.
        auto server = server_with(fake_soffice(dir, "touch " + dir.file("ran")));
        try {
            open_and_export(server, c.prog_id, dir.file(c.name), dir.file("out.pdf"));
            ADD_FAILURE() << "no error";
        } catch (const AutomationError& error) {
            EXPECT_TRUE(std::string(error.what())
                            .starts_with("Cannot open " + dir.file(c.name) + ": " + c.reason))
                << error.what();
        }
        EXPECT_FALSE(fs::exists(dir.file("ran")));
        EXPECT_EQ(read_file(dir.file(c.name)), c.content);
    }
    TempDir dir;
    auto server = server_with(fake_soffice(dir, ""));
    try {
        open_and_export(server, "Word.Application", dir.file("missing.docx"), dir.file("out.pdf"));
        ADD_FAILURE() << "no error";
    } catch (const AutomationError& error) {
        EXPECT_EQ(std::string(error.what()),
                  "Cannot open " + dir.file("missing.docx") + ": the file does not exist");
    }
}

TEST(LibreOfficeStandIn, StartFailsClearlyWithoutLibreOfficeOrForAnotherServer) {
    TempDir dir;
    try {
        server_with(dir.file("no-soffice")).start("Word.Application");
        ADD_FAILURE() << "no error";
    } catch (const AutomationError& error) {
        EXPECT_TRUE(std::string(error.what()).starts_with("LibreOffice is not installed"));
        EXPECT_NE(std::string(error.what()).find("libreoffice-writer-nogui"), std::string::npos);
    }
    EXPECT_THROW(server_with(fake_soffice(dir, "")).start("Scripting.Dictionary"), AutomationError);
}

}  // namespace
}  // namespace quorvane::automation
