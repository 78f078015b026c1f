// The LibreOffice stand-in with a script in place of the helper that drives LibreOffice: the
// requests it gets, one warm process for the following documents, the growth of the pool, the
// time limit, crashes, the idle limit, the profile copy, the shutdown paths, the sweep of
// abandoned folders, and the checks of the input's content.

#include "automation/libreoffice_server.hpp"

#include <gtest/gtest.h>
#include <signal.h>

#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <fstream>
#include <thread>

#include "automation/libreoffice_processes.hpp"
#include "automation/office_to_pdf.hpp"
#include "batch/shutdown.hpp"
#include "core/errors.hpp"
#include "temp_dir.hpp"

namespace quorvane::automation {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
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

std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        lines.push_back(line);
    }
    return lines;
}

std::vector<std::string> lines_of_file(const std::string& path) {
    return fs::exists(path) ? lines_of(read_file(path)) : std::vector<std::string>{};
}

bool process_ended(pid_t pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
    std::string field, name, state;
    return !(in >> field >> name >> state) || state == "Z";
}

// Waits up to `limit` for `condition`; tells whether it came.
template <typename Condition>
bool eventually(Condition condition, std::chrono::milliseconds limit = 10s) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (!condition()) {
        if (std::chrono::steady_clock::now() > deadline) {
            return false;
        }
        std::this_thread::sleep_for(10ms);
    }
    return true;
}

// A stand-in for the helper, speaking its protocol: a shell script that logs each start to
// `starts` ("<pid> <folder>") and each request to `requests`. `on_start` runs before it says it
// is ready; `on_request` answers each request, with $op, $url and $filter set (by default: "ok",
// and a small PDF written on export). Like the helper, it removes its folder at end of input.
struct FakeHelper {
    FakeHelper(const std::string& on_start = "",
               const std::string& on_request =
                   "[ \"$op\" = export ] && printf '%%PDF-1.4 x' > \"${url#file://}\"\necho ok") {
        write_file(script,
                   "#!/bin/sh\n"
                   "folder=\"$2\"\n"
                   "echo \"$$ $folder\" >> " +
                       starts + "\n" + on_start +
                       "\necho begin\necho ready\n"
                       "tab=$(printf '\\t')\n"
                       "while IFS=\"$tab\" read -r op url filter; do\n"
                       "  printf '%s\\t%s\\t%s\\n' \"$op\" \"$url\" \"$filter\" >> " +
                       requests + "\n" + on_request +
                       "\ndone\n"
                       "rm -rf \"$folder\"\n");
        fs::permissions(script, fs::perms::owner_all);
    }

    // Whatever the machine's load, the pool finds processors idle for a further start.
    LibreOfficeServer server(std::chrono::milliseconds time_limit = 60s,
                             std::chrono::milliseconds idle_limit = 60s) const {
        return LibreOfficeServer(LibreOfficeServer::Options{
            "/bin/sh", time_limit, idle_limit, {script}, [] { return 8.0; }});
    }
    std::vector<std::string> started() const { return lines_of_file(starts); }
    std::vector<std::string> requested() const { return lines_of_file(requests); }
    pid_t pid(std::size_t start) const { return std::stoi(started().at(start)); }
    fs::path folder(std::size_t start) const {
        const std::string line = started().at(start);
        return line.substr(line.find(' ') + 1);
    }

    TempDir dir;
    std::string script = dir.file("helper");
    std::string starts = dir.file("starts");
    std::string requests = dir.file("requests");
};

// Converts `input` as the converter does, with its prog_id chosen by the extension.
void convert(Server& server, const std::string& input, const std::string& pdf) {
    office_to_pdf_with_server(input, pdf, server);
}

std::string message_of(const std::function<void()>& body) {
    try {
        body();
    } catch (const AutomationError& error) {
        return error.what();
    }
    return "no error";
}

TEST(LibreOfficeStandIn, OneWarmProcessOpensExportsAndClosesEachDocumentOnACopy) {
    FakeHelper helper;
    TempDir dir;
    auto server = helper.server();
    const std::vector<std::pair<std::string, std::string>> documents{
        {"my report.docx", fixture("word.docx")},
        {"book;$(x).xls", fixture("excel.xls")},
        {"Letter.DOC", fixture("word.doc")},
    };
    for (std::size_t i = 0; i < documents.size(); ++i) {
        const auto& [name, content] = documents[i];
        const std::string pdf = dir.file("out" + std::to_string(i) + ".pdf");
        write_file(dir.file(name), content);
        write_file(pdf, "old");
        convert(server, dir.file(name), pdf);
        EXPECT_EQ(read_file(pdf), "%PDF-1.4 x");
        EXPECT_EQ(read_file(dir.file(name)), content);
    }
    ASSERT_EQ(helper.started().size(), 1u);  // one process for all three
    const fs::path folder = helper.folder(0);
    EXPECT_TRUE(folder.string().starts_with(fs::temp_directory_path().string()));
    // A fresh profile of its own with macros off.
    const std::string settings = read_file((folder / "profile/user/registrymodifications.xcu"));
    EXPECT_NE(settings.find(R"("DisableMacrosExecution" oor:op="fuse"><value>true<)"),
              std::string::npos);
    EXPECT_NE(settings.find(R"("MacroSecurityLevel" oor:op="fuse"><value>3<)"), std::string::npos);

    const auto requests = helper.requested();
    ASSERT_EQ(requests.size(), 9u);
    const std::string work = "file://" + (folder / "work").string();
    // LibreOffice reads a copy under a neutral name, never the input or its name, and exports
    // into the output's temporary beside the output.
    EXPECT_EQ(requests[0], "open\t" + work + "/1/document.docx\tMS Word 2007 XML");
    EXPECT_TRUE(requests[1].starts_with("export\tfile://" + dir.path().string() + "/"));
    EXPECT_TRUE(requests[1].ends_with("\twriter_pdf_Export"));
    EXPECT_EQ(requests[2], "close\t\t");
    EXPECT_EQ(requests[3], "open\t" + work + "/1/document.xls\tMS Excel 97");
    EXPECT_TRUE(requests[4].ends_with("\tcalc_pdf_Export"));
    EXPECT_EQ(requests[6], "open\t" + work + "/1/document.doc\tMS Word 97");
    // Each copy goes once its document is closed.
    EXPECT_TRUE(fs::is_empty(folder / "work"));
    // Nothing but the inputs and the outputs beside them.
    EXPECT_EQ(dir.entries().size(), 6u);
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
        {old_office_file("Word95.doc"), "b.DOC", "MS WinWord 6.0"},
        {word_95_numbered_document(), "c.doc", "MS Word 95"},
        {fixture("word.doc"), "d.doc", "MS Word 97"},
        // Its WordDocument stream is too long for the small-stream area.
        {fixture("word-long.doc"), "e.doc", "MS Word 97"},
        {fixture("word.docx"), "f.docx", "MS Word 2007 XML"},
        {old_office_file("testEXCEL_3.xls"), "g.xls", "MS Excel 4.0"},
        {old_office_file("testEXCEL_4.xls"), "h.xls", "MS Excel 4.0"},
        {fixture("excel.xls"), "i.xls", "MS Excel 97"},
        {fixture("excel.xlsx"), "j.xlsx", "Calc MS Excel 2007 XML"},
        {fixture("excel.xlsm"), "k.xlsm", "Calc MS Excel 2007 VBA XML"},
    };
    FakeHelper helper;
    auto server = helper.server();
    TempDir dir;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        write_file(dir.file(c.name), c.content);
        convert(server, dir.file(c.name), dir.file("out.pdf"));
        EXPECT_TRUE(helper.requested()
                        .at(helper.requested().size() - 3)
                        .ends_with(std::string("\t") + c.filter));
    }
}

// The PDF must be there and be a PDF: an export that says ok but writes nothing, or something
// else, fails.
TEST(LibreOfficeStandIn, JudgesSuccessByTheExportedFile) {
    struct Case {
        const char* on_export;
        const char* message_end;
    };
    for (const Case& c : {
             Case{"echo 'error\tGeneral Error.'",
                  "LibreOffice could not export it (General Error.)"},
             Case{"echo ok", "LibreOffice wrote no PDF"},
             Case{"echo garbage > \"${url#file://}\"; echo ok", "LibreOffice wrote no PDF"},
         }) {
        SCOPED_TRACE(c.on_export);
        FakeHelper helper(
            "", std::string("if [ \"$op\" = export ]; then ") + c.on_export + "; else echo ok; fi");
        TempDir dir;
        write_file(dir.file("a.doc"), fixture("word.doc"));
        write_file(dir.file("a.pdf"), "old");
        auto server = helper.server();
        EXPECT_EQ(message_of([&] { convert(server, dir.file("a.doc"), dir.file("a.pdf")); }),
                  "Cannot convert " + dir.file("a.doc") + ": " + c.message_end);
        EXPECT_EQ(read_file(dir.file("a.pdf")), "old");
        EXPECT_EQ(dir.entries().size(), 2u);
    }
}

// A LibreOffice that hangs or crashes fails its document and is ended; the next document gets
// a new one.
TEST(LibreOfficeStandIn, AHangOrACrashEndsThatProcessAndTheNextDocumentGetsANewOne) {
    struct Case {
        const char* on_open;
        const char* message_end;
    };
    for (const Case& c : {
             Case{"sleep 600", "LibreOffice did not finish within 500 ms and was ended"},
             Case{"exit 1", "LibreOffice ended while converting it"},
             Case{"echo 'ended\tsoffice crashed'; exit 1",
                  "LibreOffice ended while converting it (soffice crashed)"},
         }) {
        SCOPED_TRACE(c.on_open);
        TempDir dir;
        // The first process fails on its first document, the second converts.
        FakeHelper helper(
            "", "[ \"$op\" = open ] && [ ! -e " + dir.file("failed") + " ] && touch " +
                    dir.file("failed") + " && { " + c.on_open +
                    "; }\n[ \"$op\" = export ] && printf '%%PDF-1.4 x' > \"${url#file://}\"\n"
                    "echo ok");
        auto server = helper.server(500ms);
        write_file(dir.file("a.xlsx"), fixture("excel.xlsx"));
        EXPECT_EQ(message_of([&] { convert(server, dir.file("a.xlsx"), dir.file("a.pdf")); }),
                  "Cannot convert " + dir.file("a.xlsx") + ": " + c.message_end);
        EXPECT_FALSE(fs::exists(dir.file("a.pdf")));
        ASSERT_EQ(helper.started().size(), 1u);
        EXPECT_TRUE(eventually([&] { return process_ended(helper.pid(0)); }));
        EXPECT_FALSE(fs::exists(helper.folder(0)));

        convert(server, dir.file("a.xlsx"), dir.file("a.pdf"));
        EXPECT_EQ(read_file(dir.file("a.pdf")), "%PDF-1.4 x");
        ASSERT_EQ(helper.started().size(), 2u);
        EXPECT_NE(helper.folder(1), helper.folder(0));
    }
}

TEST(LibreOfficeStandIn, AProcessIdleLongerThanItsLimitEnds) {
    FakeHelper helper;
    TempDir dir;
    write_file(dir.file("a.docx"), fixture("word.docx"));
    auto server = helper.server(60s, 300ms);
    convert(server, dir.file("a.docx"), dir.file("a.pdf"));
    ASSERT_EQ(helper.started().size(), 1u);
    EXPECT_TRUE(eventually([&] { return process_ended(helper.pid(0)); }));
    EXPECT_TRUE(eventually([&] { return !fs::exists(helper.folder(0)); }));
    convert(server, dir.file("a.docx"), dir.file("a.pdf"));
    EXPECT_EQ(helper.started().size(), 2u);
}

// Converts `count` copies of a document on `threads` threads at once, as a batch's workers do;
// tells whether every one was converted.
bool convert_at_once(FakeHelper& helper, int count, int threads) {
    TempDir dir;
    write_file(dir.file("a.docx"), fixture("word.docx"));
    auto server = helper.server();
    std::atomic<int> next = 0;
    std::atomic<int> converted = 0;
    {
        std::vector<std::jthread> workers;
        for (int i = 0; i < threads; ++i) {
            workers.emplace_back([&] {
                for (int document = next++; document < count; document = next++) {
                    const std::string pdf = dir.file(std::to_string(document) + ".pdf");
                    convert(server, dir.file("a.docx"), pdf);
                    converted += read_file(pdf) == "%PDF-1.4 x" ? 1 : 0;
                }
            });
        }
    }
    return converted == count;
}

std::size_t requests_of(const FakeHelper& helper, const std::string& op) {
    const auto requests = helper.requested();
    return static_cast<std::size_t>(
        std::count_if(requests.begin(), requests.end(),
                      [&](const std::string& line) { return line.starts_with(op + "\t"); }));
}

// Documents that each take a fraction of a start are left to the one warm process: the others
// wait for it rather than pay for a start each.
TEST(LibreOfficePool, QuickDocumentsShareOneProcessWhenAnotherWouldNotPay) {
    FakeHelper helper("sleep 2");
    ASSERT_TRUE(convert_at_once(helper, 10, 5));
    EXPECT_EQ(helper.started().size(), 1u);
    EXPECT_EQ(requests_of(helper, "open"), 10u);
}

// Documents that take longer than a start are shared among more processes, never more than the
// conversions asking at once, and each document is converted once.
TEST(LibreOfficePool, GrowsWhenTheWorkLeftPaysForAStart) {
    FakeHelper helper("",
                      "[ \"$op\" = export ] && sleep 0.3 && printf '%%PDF-1.4 x' > "
                      "\"${url#file://}\"\necho ok");
    ASSERT_TRUE(convert_at_once(helper, 8, 4));
    EXPECT_GT(helper.started().size(), 1u);
    EXPECT_LE(helper.started().size(), 4u);
    EXPECT_EQ(requests_of(helper, "open"), 8u);
    EXPECT_EQ(requests_of(helper, "export"), 8u);
}

// A run sweeps the private folders that killed helpers left behind, with the sockets they listed,
// and leaves those of helpers still running and of helpers just starting.
TEST(LibreOfficeFolders, AbandonedOnesAreSweptAndLiveOnesStay) {
    TempDir tmp;
    const char* old_tmpdir = std::getenv("TMPDIR");
    const std::string saved = old_tmpdir != nullptr ? old_tmpdir : "";
    setenv("TMPDIR", tmp.path().c_str(), 1);

    // A helper process that is gone: a child that has exited and been reaped.
    const pid_t gone = fork();
    if (gone == 0) {
        _exit(0);
    }
    waitpid(gone, nullptr, 0);
    const fs::path abandoned = tmp.path() / "quorvane-office-gone01";
    const std::string socket =
        "/tmp/OSL_PIPE_" + std::to_string(getuid()) + "_quorvane-test-" + std::to_string(getpid());
    fs::create_directories(abandoned / "profile");
    write_file(socket, "");
    write_file((abandoned / "helper.pid").string(), std::to_string(gone) + "\n" + socket + "\n");

    // A helper that still runs names its folder on its command line.
    const fs::path live = tmp.path() / "quorvane-office-live01";
    fs::create_directories(live);
    const pid_t running = fork();
    if (running == 0) {
        execl("/bin/sh", "sh", "-c", "sleep 30", live.c_str(), static_cast<char*>(nullptr));
        _exit(127);
    }
    write_file((live / "helper.pid").string(), std::to_string(running) + "\n");
    ASSERT_TRUE(eventually([&] {
        std::ifstream in("/proc/" + std::to_string(running) + "/cmdline");
        return std::string(std::istreambuf_iterator<char>(in), {}).find(live.string()) !=
               std::string::npos;
    }));

    // Just made, its helper not started yet: no helper.pid and no process.
    const fs::path starting = tmp.path() / "quorvane-office-new001";
    fs::create_directories(starting);
    const fs::path other = tmp.path() / "another-program-folder";
    fs::create_directories(other);

    sweep_abandoned_folders();
    EXPECT_FALSE(fs::exists(abandoned));
    EXPECT_FALSE(fs::exists(socket));
    EXPECT_TRUE(fs::exists(live));
    EXPECT_TRUE(fs::exists(starting));
    EXPECT_TRUE(fs::exists(other));
    // Once old enough, a folder whose helper never started goes too.
    sweep_abandoned_folders(std::chrono::seconds(0));
    EXPECT_FALSE(fs::exists(starting));
    EXPECT_TRUE(fs::exists(live));

    kill(running, SIGKILL);
    waitpid(running, nullptr, 0);
    sweep_abandoned_folders();
    EXPECT_FALSE(fs::exists(live));
    if (old_tmpdir != nullptr) {
        setenv("TMPDIR", saved.c_str(), 1);
    } else {
        unsetenv("TMPDIR");
    }
}

// The first process goes through LibreOffice's first start on a fresh profile; the others of
// the run start on copies of its profile, without its lock file. Once no process is left, the
// copy goes too: the next run starts afresh.
TEST(LibreOfficeStandIn, LaterProcessesStartOnACopyOfTheFirstOnesProfile) {
    FakeHelper helper(
        "if [ ! -e \"$folder/profile/user/first-start-done\" ]; then echo \"$folder\" >> "
        "\"$(dirname "
        "\"$0\")/fresh\"; touch \"$folder/profile/user/first-start-done\" "
        "\"$folder/profile/.lock\"; "
        "fi");
    auto server = helper.server(60s, 300ms);
    const auto first = server.start("Word.Application");
    const auto second = server.start("Excel.Application");  // while the first is in use
    ASSERT_EQ(helper.started().size(), 2u);
    EXPECT_NE(helper.folder(0), helper.folder(1));
    EXPECT_EQ(lines_of_file(helper.dir.file("fresh")).size(), 1u);
    EXPECT_TRUE(fs::exists(helper.folder(1) / "profile/user/registrymodifications.xcu"));
    EXPECT_FALSE(fs::exists(helper.folder(1) / "profile/.lock"));
    first->call("Quit", {});
    second->call("Quit", {});

    EXPECT_TRUE(eventually([&] { return process_ended(helper.pid(0)); }));
    EXPECT_TRUE(eventually([&] { return process_ended(helper.pid(1)); }));
    server.start("Word.Application")->call("Quit", {});
    EXPECT_EQ(lines_of_file(helper.dir.file("fresh")).size(), 2u);
}

TEST(LibreOfficeStandIn, StartFailsClearly) {
    TempDir dir;
    LibreOfficeServer::Options without_libreoffice;
    without_libreoffice.program = dir.file("no-soffice");
    EXPECT_TRUE(message_of([&] {
                    LibreOfficeServer(without_libreoffice).start("Word.Application");
                }).starts_with("LibreOffice is not installed"));
    FakeHelper helper;
    EXPECT_EQ(message_of([&] { helper.server().start("Scripting.Dictionary"); }),
              "Cannot start Scripting.Dictionary: LibreOffice stands in for Word.Application and "
              "Excel.Application only");
    struct Case {
        const char* on_start;
        const char* message;
    };
    for (const Case& c : {
             Case{"echo begin; echo 'ended\tthe Python bridge is missing'; exit 1",
                  "Cannot start LibreOffice: the Python bridge is missing"},
             Case{"sleep 600",
                  "Cannot start LibreOffice: it did not start within 300 ms and was "
                  "ended"},
             Case{"exit 1", "Cannot start LibreOffice: its helper ended"},
         }) {
        SCOPED_TRACE(c.on_start);
        FakeHelper failing(c.on_start);
        EXPECT_EQ(message_of([&] { failing.server(300ms).start("Excel.Application"); }), c.message);
        ASSERT_EQ(failing.started().size(), 1u);
        EXPECT_TRUE(eventually([&] { return process_ended(failing.pid(0)); }));
        EXPECT_FALSE(fs::exists(failing.folder(0)));
    }
}

// Ends the program's LibreOffice processes from this thread while one converts on a worker
// and another is idle; tells whether both ended and their folders went.
bool abandoning_ends_every_process() {
    FakeHelper idle_helper;
    TempDir dir;
    write_file(dir.file("a.doc"), fixture("word.doc"));
    auto idle_server = idle_helper.server();
    convert(idle_server, dir.file("a.doc"), dir.file("idle.pdf"));

    FakeHelper hanging("", "[ \"$op\" = export ] && sleep 600\necho ok");
    std::thread worker([&] {
        auto server = hanging.server();
        static_cast<void>(
            message_of([&] { convert(server, dir.file("a.doc"), dir.file("a.pdf")); }));
    });
    const bool exporting = eventually([&] { return hanging.requested().size() == 2; });
    abandon_conversions();
    worker.join();  // returns at once: the process was ended
    return exporting && process_ended(idle_helper.pid(0)) && process_ended(hanging.pid(0)) &&
           !fs::exists(idle_helper.folder(0)) && !fs::exists(hanging.folder(0)) &&
           !fs::exists(dir.file("a.pdf"));
}

// In a child process, since nothing can be converted after it.
TEST(LibreOfficeStandIn, AbandoningConversionsEndsRunningAndIdleProcesses) {
    EXPECT_EXIT(std::exit(abandoning_ends_every_process() ? 0 : 1), ::testing::ExitedWithCode(0),
                "");
}

// At program end the idle processes are ended before the program exits.
TEST(LibreOfficeStandIn, ProgramEndEndsIdleProcesses) {
    FakeHelper helper;
    TempDir dir;
    write_file(dir.file("a.docx"), fixture("word.docx"));
    EXPECT_EXIT(
        {
            auto server = helper.server();
            convert(server, dir.file("a.docx"), dir.file("a.pdf"));
            std::exit(0);
        },
        ::testing::ExitedWithCode(0), "");
    ASSERT_EQ(helper.started().size(), 1u);
    EXPECT_TRUE(process_ended(helper.pid(0)));
    EXPECT_FALSE(fs::exists(helper.folder(0)));
}

// A child made by fork() (as the hardening tests make them) starts processes of its own and
// leaves its parent's alone: the parent's idle process still serves it afterwards.
TEST(LibreOfficeStandIn, AForkedChildLeavesItsParentsProcessesAlone) {
    FakeHelper helper;
    TempDir dir;
    write_file(dir.file("a.docx"), fixture("word.docx"));
    auto server = helper.server();
    convert(server, dir.file("a.docx"), dir.file("a.pdf"));
    EXPECT_EXIT(
        {
            convert(server, dir.file("a.docx"), dir.file("b.pdf"));
            std::exit(0);
        },
        ::testing::ExitedWithCode(0), "");
    ASSERT_EQ(helper.started().size(), 2u);
    EXPECT_TRUE(process_ended(helper.pid(1)));
    EXPECT_FALSE(process_ended(helper.pid(0)));
    convert(server, dir.file("a.docx"), dir.file("c.pdf"));
    EXPECT_EQ(helper.started().size(), 2u);
    EXPECT_EQ(read_file(dir.file("c.pdf")), "%PDF-1.4 x");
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
    FakeHelper helper;
    auto server = helper.server();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        write_file(dir.file(c.name), c.content);
        const auto instance = server.start(c.prog_id);
        const bool word = std::string(c.prog_id) == "Word.Application";
        const std::string message = message_of([&] {
            instance->get(word ? "Documents" : "Workbooks")
                .object("collection")
                ->call("Open", {dir.file(c.name)});
        });
        instance->call("Quit", {});
        EXPECT_TRUE(message.starts_with("Cannot open " + dir.file(c.name) + ": " + c.reason))
            << message;
        EXPECT_EQ(read_file(dir.file(c.name)), c.content);
    }
    // Never reached LibreOffice: the check comes first.
    EXPECT_EQ(helper.requested().size(), 0u);
    EXPECT_EQ(message_of([&] {
                  server.start("Word.Application")
                      ->get("Documents")
                      .object("Documents")
                      ->call("Open", {"/nonexistent/missing.docx"});
              }),
              "Cannot open /nonexistent/missing.docx: the file does not exist");
}

}  // namespace
}  // namespace quorvane::automation
