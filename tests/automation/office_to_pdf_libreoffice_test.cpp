// office_to_pdf end to end with the real LibreOffice: each kind of Office file becomes a PDF
// with the document's text, the input stays byte for byte as it was, and a damaged file fails
// cleanly; one warm LibreOffice serves the following documents, a crashed one is replaced, and
// none outlives the program, whether it ends, abandons its conversions or is killed. Each test
// starts LibreOffice once or twice (a few seconds each).

#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <ostream>
#include <set>
#include <thread>

#include "automation/office_to_pdf.hpp"
#include "batch/shutdown.hpp"
#include "core/errors.hpp"
#include "temp_dir.hpp"

namespace quorvane {
namespace {

namespace fs = std::filesystem;
using testing::read_file;
using testing::TempDir;
using testing::write_file;

std::string fixture(const std::string& name) {
    return read_file(QUORVANE_SOURCE_DIR "/tests/automation/fixtures/" + name);
}

// The real documents of Word and Excel versions that LibreOffice can no longer write.
std::string old_office_file(const std::string& name) {
    return read_file((testing::shared_dir() / "corpus/office" / name).string());
}

// The PDF's text as poppler's pdftotext reads it; empty when it cannot read the file.
std::string pdf_text(const std::string& pdf) {
    struct Closer {
        void operator()(FILE* pipe) const { pclose(pipe); }
    };
    const std::string command = "pdftotext -q '" + pdf + "' -";
    std::unique_ptr<FILE, Closer> pipe(popen(command.c_str(), "r"));
    std::string text;
    char buffer[4096];
    for (std::size_t n; pipe && (n = fread(buffer, 1, sizeof buffer, pipe.get())) > 0;) {
        text.append(buffer, n);
    }
    return text;
}

struct Case {
    std::string content;
    const char* input_name;
    std::vector<const char*> texts;
};

void PrintTo(const Case& c, std::ostream* out) {
    *out << c.input_name;
}

class OfficeToPdfWithLibreOffice : public ::testing::TestWithParam<Case> {};

TEST_P(OfficeToPdfWithLibreOffice, WritesAPdfWithTheDocumentsTextAndLeavesTheInputAlone) {
    const Case& c = GetParam();
    TempDir dir;
    const std::string& original = c.content;
    write_file(dir.file(c.input_name), original);
    office_to_pdf(dir.file(c.input_name), dir.file("out.pdf"));

    EXPECT_TRUE(read_file(dir.file("out.pdf")).starts_with("%PDF-"));
    const std::string text = pdf_text(dir.file("out.pdf"));
    for (const char* expected : c.texts) {
        EXPECT_NE(text.find(expected), std::string::npos) << expected;
    }
    EXPECT_EQ(read_file(dir.file(c.input_name)), original);
    // No lock file, no temporary, nothing else beside the input and the output.
    EXPECT_EQ(dir.entries().size(), 2u);
}

INSTANTIATE_TEST_SUITE_P(
    EachKind, OfficeToPdfWithLibreOffice,
    ::testing::Values(Case{fixture("word.doc"), "word.doc", {"Quorvane word fixture"}},
                      Case{fixture("word.docx"), "Word Report.DOCX", {"Quorvane word fixture"}},
                      Case{fixture("excel.xls"), "excel.xls", {"Quorvane excel fixture"}},
                      Case{fixture("excel.xlsx"), "excel.xlsx", {"Quorvane excel fixture"}},
                      Case{fixture("excel.xlsm"), "Budget.XLSM", {"Quorvane excel fixture"}},
                      // Formats older than LibreOffice can write, each read with its own filter.
                      Case{old_office_file("Word95.doc"),
                           "word95.doc",
                           {"The quick brown fox jumps over the lazy dog"}},
                      Case{old_office_file("Word6_sections.doc"),
                           "word6.doc",
                           {"This is a test.", "This is a new section."}},
                      Case{old_office_file("testEXCEL_3.xls"),
                           "excel3.xls",
                           {"Table C-13--Lemons: Utilization of production, by State"}},
                      Case{old_office_file("testEXCEL_4.xls"),
                           "excel4.xls",
                           {"Table 10 -- Examination Coverage"}}),
    [](const auto& test_case) { return testing::test_name_of(test_case.param.input_name); });

// A file that is not what its name says fails cleanly whether the content check or LibreOffice
// finds it out: the error names the file and the output stays as it was.
TEST(OfficeToPdfWithLibreOfficeFailure, ADamagedDocumentFailsCleanly) {
    // A Word 97 document whose information block claims an encryption it does not have: it
    // passes the content check and LibreOffice cannot load it.
    std::string encrypted = fixture("word.doc");
    encrypted[encrypted.find("\xEC\xA5\x01\x01") + 0x0B] |= 0x01;
    struct Failure {
        std::string content;
        const char* message_start;
    };
    for (const Failure& failure :
         {Failure{std::string("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8) + std::string(4096, '\x5a'),
                  "Cannot open "},
          Failure{encrypted, "Cannot convert "}}) {
        SCOPED_TRACE(failure.message_start);
        TempDir dir;
        write_file(dir.file("broken.doc"), failure.content);
        write_file(dir.file("broken.pdf"), "old");
        try {
            office_to_pdf(dir.file("broken.doc"), dir.file("broken.pdf"));
            ADD_FAILURE() << "no error";
        } catch (const AutomationError& error) {
            EXPECT_TRUE(std::string(error.what())
                            .starts_with(failure.message_start + dir.file("broken.doc")))
                << error.what();
        }
        EXPECT_EQ(read_file(dir.file("broken.doc")), failure.content);
        EXPECT_EQ(read_file(dir.file("broken.pdf")), "old");
        EXPECT_EQ(dir.entries(), (std::vector<std::string>{"broken.doc", "broken.pdf"}));
    }
}

// The processes whose command line names `marker` (zombies aside): each LibreOffice and its
// helper name their private folder.
struct Running {
    std::set<pid_t> all;
    std::set<pid_t> soffice;  // soffice.bin, LibreOffice itself
};

Running processes_naming(const std::string& marker) {
    Running found;
    for (const auto& entry : fs::directory_iterator("/proc")) {
        const std::string name = entry.path().filename().string();
        if (name.find_first_not_of("0123456789") != std::string::npos) {
            continue;
        }
        std::ifstream stat(entry.path() / "stat");
        std::string pid, command, state;
        stat >> pid >> command >> state;
        std::ifstream in(entry.path() / "cmdline", std::ios::binary);
        const std::string cmdline((std::istreambuf_iterator<char>(in)),
                                  std::istreambuf_iterator<char>());
        if (state == "Z" || cmdline.find(marker) == std::string::npos) {
            continue;
        }
        found.all.insert(std::stoi(name));
        if (cmdline.substr(0, cmdline.find('\0')).ends_with("soffice.bin")) {
            found.soffice.insert(std::stoi(name));
        }
    }
    return found;
}

// The private folders of the LibreOffice processes under `tmp`.
std::vector<std::string> private_folders(const fs::path& tmp) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(tmp)) {
        if (entry.path().filename().string().starts_with("quorvane-office-")) {
            names.push_back(entry.path().filename().string());
        }
    }
    return names;
}

// Nothing of the processes that had `folders` under `tmp` is left: no process, no folder, no
// socket of LibreOffice's.
bool nothing_left(const fs::path& tmp, const std::vector<std::string>& folders) {
    if (!processes_naming(tmp.string()).all.empty() || !private_folders(tmp).empty()) {
        return false;
    }
    for (const std::string& folder : folders) {
        if (fs::exists("/tmp/OSL_PIPE_" + std::to_string(getuid()) + "_" + folder)) {
            return false;
        }
    }
    return true;
}

bool eventually(const std::function<bool()>& condition) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(15);
    while (!condition()) {
        if (std::chrono::steady_clock::now() > deadline) {
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return true;
}

// Converts each kind of document in this process with its private folders under `tmp`; tells
// whether one LibreOffice served them all.
bool one_libreoffice_converts(const fs::path& tmp) {
    setenv("TMPDIR", tmp.c_str(), 1);
    std::set<pid_t> served;
    for (const char* name : {"word.docx", "excel.xlsx", "word.doc", "excel.xls"}) {
        const fs::path input = tmp / name;
        write_file(input.string(), fixture(name));
        office_to_pdf(input.string(), (tmp / (std::string(name) + ".pdf")).string());
        const auto running = processes_naming(tmp.string()).soffice;
        served.insert(running.begin(), running.end());
    }
    std::ofstream(tmp / "folders") << private_folders(tmp).at(0);
    return served.size() == 1;
}

std::vector<std::string> folders_noted(const fs::path& tmp) {
    std::ifstream in(tmp / "folders");
    std::vector<std::string> folders;
    for (std::string name; in >> name;) {
        folders.push_back(name);
    }
    return folders;
}

TEST(WarmLibreOffice, ServesTheFollowingDocumentsAndEndsWithTheProgram) {
    TempDir tmp;
    EXPECT_EXIT(std::exit(one_libreoffice_converts(tmp.path()) ? 0 : 1),
                ::testing::ExitedWithCode(0), "");
    EXPECT_EQ(folders_noted(tmp.path()).size(), 1u);
    // The program has waited for it to end.
    EXPECT_TRUE(nothing_left(tmp.path(), folders_noted(tmp.path())));
}

TEST(WarmLibreOffice, EndsWhenConversionsAreAbandoned) {
    TempDir tmp;
    EXPECT_EXIT(
        {
            const bool converted = one_libreoffice_converts(tmp.path());
            abandon_conversions();
            std::_Exit(converted && nothing_left(tmp.path(), folders_noted(tmp.path())) ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}

// A program killed with SIGKILL ends nothing itself: its warm LibreOffice sees the end of its
// input and ends by itself.
TEST(WarmLibreOffice, EndsWhenTheProgramIsKilled) {
    TempDir tmp;
    int channel[2];
    ASSERT_EQ(pipe(channel), 0);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        close(channel[0]);
        const char verdict = one_libreoffice_converts(tmp.path()) ? '0' : '1';
        static_cast<void>(write(channel[1], &verdict, 1));
        for (;;) {
            pause();
        }
    }
    close(channel[1]);
    pollfd ready{channel[0], POLLIN, 0};
    ASSERT_EQ(poll(&ready, 1, 600000), 1);
    char verdict = 0;
    ASSERT_EQ(read(channel[0], &verdict, 1), 1);
    close(channel[0]);
    EXPECT_EQ(verdict, '0');
    EXPECT_EQ(processes_naming(tmp.path().string()).soffice.size(), 1u);  // warm, idle
    kill(child, SIGKILL);
    waitpid(child, nullptr, 0);
    const auto folders = folders_noted(tmp.path());
    EXPECT_TRUE(eventually([&] { return nothing_left(tmp.path(), folders); }));
}

// The stage of a warm LibreOffice at which its program is killed, and how the test sees it
// reached.
struct KillStage {
    const char* name;
    // In the program: what it does before it is killed.
    bool converts_forever;
    // Seen from outside: the stage is reached.
    std::function<bool(const fs::path& tmp)> reached;
};

// A private folder under `tmp` with a document copy in its work folder: one is being converted.
bool converting(const fs::path& tmp) {
    for (const std::string& folder : private_folders(tmp)) {
        std::error_code error;
        if (fs::exists(tmp / folder / "work", error) &&
            !fs::is_empty(tmp / folder / "work", error)) {
            return true;
        }
    }
    return false;
}

// Killed at any stage, the program leaves no process, private folder or socket behind: its
// helper takes the end of its input, or the broken pipe of an answer it can no longer give,
// as the end, and removes everything on every path.
TEST(WarmLibreOffice, EndsWhenTheProgramIsKilledAtAnyStage) {
    for (const KillStage& stage : {
             KillStage{"starting", true,
                       [](const fs::path& tmp) {
                           return !processes_naming(tmp.string()).soffice.empty();
                       }},
             KillStage{"converting", true, converting},
             KillStage{"idle", false,
                       [](const fs::path& tmp) { return fs::exists(tmp / "converted"); }},
         }) {
        SCOPED_TRACE(stage.name);
        TempDir tmp;
        write_file((tmp.path() / "word.docx").string(), fixture("word.docx"));
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            setenv("TMPDIR", tmp.path().c_str(), 1);
            for (int i = 0;; ++i) {
                office_to_pdf((tmp.path() / "word.docx").string(),
                              (tmp.path() / (std::to_string(i) + ".pdf")).string());
                if (!stage.converts_forever) {
                    std::ofstream(tmp.path() / "converted") << "yes";
                    for (;;) {
                        pause();
                    }
                }
            }
        }
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(2);
        while (!stage.reached(tmp.path()) && std::chrono::steady_clock::now() < deadline) {
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        const bool reached = stage.reached(tmp.path());
        const std::vector<std::string> folders = private_folders(tmp.path());
        kill(child, SIGKILL);
        waitpid(child, nullptr, 0);
        EXPECT_TRUE(reached);
        EXPECT_TRUE(eventually([&] { return nothing_left(tmp.path(), folders); }));
    }
}

// A LibreOffice that crashes between documents is replaced: the next document converts.
TEST(WarmLibreOffice, ACrashedLibreOfficeIsReplacedForTheNextDocument) {
    TempDir tmp;
    EXPECT_EXIT(
        {
            const bool converted = one_libreoffice_converts(tmp.path());
            const auto crashed = processes_naming(tmp.path().string()).soffice;
            for (const pid_t pid : crashed) {
                kill(pid, SIGSEGV);
            }
            // Its helper sees it end and ends too.
            const bool gone = eventually([&] {
                return processes_naming(tmp.path().string()).all.empty() &&
                       private_folders(tmp.path()).empty();
            });
            office_to_pdf((tmp.path() / "word.docx").string(), (tmp.path() / "again.pdf").string());
            const auto replaced = processes_naming(tmp.path().string()).soffice;
            const bool text =
                pdf_text((tmp.path() / "again.pdf").string()).find("Quorvane word fixture") !=
                std::string::npos;
            std::exit(converted && crashed.size() == 1 && gone && replaced.size() == 1 &&
                              replaced != crashed && text
                          ? 0
                          : 1);
        },
        ::testing::ExitedWithCode(0), "");
}

}  // namespace
}  // namespace quorvane
