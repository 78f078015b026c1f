// Office documents to PDF side by side: one `quorvane-cli convert` call against one
// `soffice --headless --convert-to pdf` call with a fresh profile, on the same files, run in
// turn (A B A B ...) so that both see the same load. Cases: ten and a hundred one-page .docx
// with the default --jobs (every core this process may use), ten with --jobs 1, ten one-page
// .xlsx, one .docx. Prints each run and the ratio of the sums, with its target. Run it also
// under `taskset -c 0,1` for the two-core case: the default --jobs follows the affinity.
//   office_bench [ROUNDS]

#include <sched.h>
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
#include "measure.hpp"

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

// Runs `arguments` with standard error in `error_log` and waits for it, at most `time_limit`;
// whatever of its process group still runs afterwards is ended (LibreOffice's helpers may
// outlive the program that started them).
void run_process_group(const std::vector<std::string>& arguments, const std::string& error_log,
                       std::chrono::milliseconds time_limit) {
    quorvane::automation::ProcessGroup group(arguments, error_log);
    group.wait_for_exit(time_limit);
    group.end();
}

std::string load_average() {
    std::ifstream in("/proc/loadavg");
    std::string one, five, fifteen;
    in >> one >> five >> fifteen;
    return one + " " + five + " " + fifteen;
}

struct Timing {
    double wall = 0;
    double cpu = 0;
};

// Runs `arguments` into a fresh `out` folder; exits the benchmark when it writes fewer than
// `expected` PDFs.
Timing timed_run(const std::vector<std::string>& arguments, const fs::path& out,
                 std::size_t expected) {
    fs::remove_all(out);
    fs::create_directories(out);
    const auto start = Clock::now();
    const double cpu = quorvane::bench::children_cpu_seconds();
    run_process_group(arguments, (out.parent_path() / "errors.log").string(),
                      std::chrono::minutes(30));
    const Timing timing{std::chrono::duration<double>(Clock::now() - start).count(),
                        quorvane::bench::children_cpu_seconds() - cpu};
    const auto pdfs = static_cast<std::size_t>(
        std::count_if(fs::directory_iterator(out), fs::directory_iterator(),
                      [](const auto& entry) { return entry.path().extension() == ".pdf"; }));
    if (pdfs != expected) {
        std::fprintf(stderr, "office_bench: %s wrote %zu of %zu PDFs\n", arguments[0].c_str(), pdfs,
                     expected);
        std::exit(1);
    }
    return timing;
}

struct Case {
    const char* label;
    const char* fixture;
    int files;
    double target;  // the ratio Quorvane / soffice it must stay under
    int jobs = 0;   // 0: the default --jobs
};

}  // namespace

int main(int argc, char** argv) {
    const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 2;
    const fs::path fixtures = fs::path(QUORVANE_SOURCE_DIR) / "tests/automation/fixtures";
    const fs::path work =
        fs::temp_directory_path() / ("quorvane-office-bench-" + std::to_string(::getpid()));
    const std::string soffice = quorvane::automation::find_program("soffice");
    if (soffice.empty()) {
        std::fprintf(stderr, "office_bench: soffice is not installed\n");
        return 1;
    }
    cpu_set_t usable;
    CPU_ZERO(&usable);
    const int cores = sched_getaffinity(0, sizeof usable, &usable) == 0 ? CPU_COUNT(&usable) : 1;
    std::printf(
        "office_bench %d (./quorvane.sh bench): A = one quorvane-cli convert --to pdf call, B = "
        "one soffice --headless --convert-to pdf call with a fresh profile, same files, run in "
        "turn A B x %d; wall seconds (processor seconds), ratio = sum A / sum B; %d cores usable, "
        "so the default --jobs is %d; load average %s\n",
        rounds, rounds, cores, cores, load_average().c_str());

    for (const Case& c :
         {Case{"ten .docx", "word.docx", 10, 1.1}, Case{"100 .docx", "word.docx", 100, 0.8},
          Case{"ten, -j 1", "word.docx", 10, 1.1, 1}, Case{"ten .xlsx", "excel.xlsx", 10, 1.5},
          Case{"one .docx", "word.docx", 1, 1.05}}) {
        const fs::path inputs = work / "in";
        fs::remove_all(inputs);
        fs::create_directories(inputs);
        std::vector<std::string> files;
        for (int i = 0; i < c.files; ++i) {
            const fs::path file = inputs / ("document" + std::to_string(i) +
                                            fs::path(c.fixture).extension().string());
            fs::copy_file(fixtures / c.fixture, file);
            files.push_back(file.string());
        }
        std::vector<std::string> quorvane{QUORVANE_CLI_PATH,      "convert", "--to", "pdf", "--out",
                                          (work / "out").string()};
        if (c.jobs > 0) {
            quorvane.insert(quorvane.end(), {"--jobs", std::to_string(c.jobs)});
        }
        quorvane.insert(quorvane.end(), files.begin(), files.end());

        Timing sum_a, sum_b;
        std::string runs;
        for (int round = 0; round < rounds; ++round) {
            const Timing a = timed_run(quorvane, work / "out", files.size());
            const fs::path profile = work / ("profile-" + std::to_string(round));
            std::vector<std::string> peer{soffice,
                                          "-env:UserInstallation=file://" + profile.string(),
                                          "--headless",
                                          "--convert-to",
                                          "pdf",
                                          "--outdir",
                                          (work / "out").string()};
            peer.insert(peer.end(), files.begin(), files.end());
            const Timing b = timed_run(peer, work / "out", files.size());
            fs::remove_all(profile);
            sum_a.wall += a.wall;
            sum_a.cpu += a.cpu;
            sum_b.wall += b.wall;
            sum_b.cpu += b.cpu;
            char run[96];
            std::snprintf(run, sizeof run, "  A %.2f (%.2f) B %.2f (%.2f)", a.wall, a.cpu, b.wall,
                          b.cpu);
            runs += run;
        }
        std::printf("  %-10s%s\n  %-10s ratio %.2f (processor %.2f), target <= %.2f: %s; load %s\n",
                    c.label, runs.c_str(), "", sum_a.wall / sum_b.wall, sum_a.cpu / sum_b.cpu,
                    c.target, sum_a.wall / sum_b.wall <= c.target ? "met" : "NOT MET",
                    load_average().c_str());
        std::fflush(stdout);
    }
    fs::remove_all(work);
    return 0;
}
