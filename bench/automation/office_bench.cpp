// Seconds per Office document through the LibreOffice stand-in, and how much of that is
// LibreOffice's own start-up (with a fresh private profile, as every conversion's instance has):
// one soffice run converting one document against one converting five.
//   office_bench [ROUNDS]

#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "automation/libreoffice_processes.hpp"
#include "automation/libreoffice_server.hpp"
#include "office_to_pdf.hpp"

namespace fs = std::filesystem;
using namespace quorvane;
using Clock = std::chrono::steady_clock;

namespace {

double seconds_since(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// Processor seconds (user and system) of all children reaped so far: unlike wall time, it does
// not grow when the machine is shared.
double children_cpu_seconds() {
    rusage usage{};
    getrusage(RUSAGE_CHILDREN, &usage);
    const auto seconds = [](const timeval& t) { return t.tv_sec + t.tv_usec / 1e6; };
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

struct Timing {
    double wall = 0;
    double cpu = 0;
};

template <typename Body>
Timing measure(Body body) {
    const auto start = Clock::now();
    const double cpu = children_cpu_seconds();
    body();
    return {seconds_since(start), children_cpu_seconds() - cpu};
}

// One soffice run with a fresh private profile converting `copies` copies of `document`.
Timing soffice_run(const fs::path& document, const char* import_filter, const char* export_filter,
                   int copies) {
    automation::PrivateFolder folder;
    const fs::path base(folder.path());
    fs::create_directories(base / "profile" / "user");
    std::ofstream(base / "profile" / "user" / "registrymodifications.xcu")
        << automation::PRIVATE_PROFILE_SETTINGS;
    std::vector<std::string> arguments{
        automation::find_program("soffice"),
        "-env:UserInstallation=file://" + (base / "profile").string(),
        "--headless",
        "--invisible",
        "--nologo",
        "--nodefault",
        "--norestore",
        "--nolockcheck",
        std::string("--infilter").append(1, '=').append(import_filter),
        "--convert-to",
        std::string("pdf").append(1, ':').append(export_filter),
        "--outdir",
        (base / "pdf").string()};
    for (int copy = 0; copy < copies; ++copy) {
        const fs::path target =
            (base / std::to_string(copy)).replace_extension(document.extension());
        fs::copy_file(document, target);
        arguments.push_back(target.string());
    }
    return measure([&] {
        automation::run_process_group(arguments, (base / "soffice.log").string(),
                                      automation::LibreOfficeServer::DEFAULT_TIME_LIMIT);
    });
}

}  // namespace

int main(int argc, char** argv) {
    const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 3;
    const fs::path fixtures = fs::path(QUORVANE_SOURCE_DIR) / "tests/automation/fixtures";
    const fs::path work =
        fs::temp_directory_path() / ("quorvane-office-bench-" + std::to_string(::getpid()));
    fs::create_directories(work);
    std::printf(
        "office_bench %d (./quorvane.sh bench): %d round(s), fresh instance per file\n"
        "  (wall times grow with the machine's load; processor times do not)\n",
        rounds, rounds);

    Timing total;
    int documents = 0;
    for (const char* name : {"word.doc", "word.docx", "excel.xls", "excel.xlsx", "excel.xlsm"}) {
        Timing sum;
        for (int round = 0; round < rounds; ++round) {
            const Timing one = measure(
                [&] { office_to_pdf((fixtures / name).string(), (work / "out.pdf").string()); });
            sum.wall += one.wall;
            sum.cpu += one.cpu;
        }
        std::printf("  %-11s %6.2f s per document (%5.2f s processor)\n", name, sum.wall / rounds,
                    sum.cpu / rounds);
        total.wall += sum.wall;
        total.cpu += sum.cpu;
        documents += rounds;
    }
    std::printf("  mean        %6.2f s per document (%5.2f s processor)\n", total.wall / documents,
                total.cpu / documents);

    // Start-up apart from the work on a document: one run with one copy against one run with
    // five, so that the difference is the work on four documents.
    struct Application {
        const char* fixture;
        const char* import_filter;
        const char* export_filter;
    };
    for (const Application& application :
         {Application{"word.docx", "MS Word 2007 XML", "writer_pdf_Export"},
          Application{"excel.xlsx", "Calc MS Excel 2007 XML", "calc_pdf_Export"}}) {
        Timing one, five;
        for (int round = 0; round < rounds; ++round) {
            const Timing a = soffice_run(fixtures / application.fixture, application.import_filter,
                                         application.export_filter, 1);
            const Timing b = soffice_run(fixtures / application.fixture, application.import_filter,
                                         application.export_filter, 5);
            one.wall += a.wall / rounds;
            one.cpu += a.cpu / rounds;
            five.wall += b.wall / rounds;
            five.cpu += b.cpu / rounds;
        }
        const double work_wall = (five.wall - one.wall) / 4;
        const double work_cpu = (five.cpu - one.cpu) / 4;
        std::printf(
            "  %-11s start-up %5.2f s (%5.2f s processor, %.0f%% of one run), "
            "per document after it %5.2f s (%5.2f s processor)\n",
            application.fixture, one.wall - work_wall, one.cpu - work_cpu,
            100.0 * (one.cpu - work_cpu) / one.cpu, work_wall, work_cpu);
    }
    fs::remove_all(work);
    return 0;
}
