// Whole batches through the command-line program, each case's two sides run in turn in the same
// run (a warm-up of each, then A B A B), with the ratio of B to A:
//   - 400 small PNGs to PDF: --jobs 2 against --jobs 1 (goal <= 0.6), with the same outputs,
//     and, for reading that figure, two independent processes of 200 against --jobs 1;
//   - 1,000 text pages to DOCX and 1,000 table pages to XLSX, as 4 PDFs each: --jobs N against
//     --jobs 1, N the processors online but at most 4 (goal: wall time <= 1.3/N and CPU time
//     <= 1.15), with the same outputs; under `taskset -c 0,1` N is 2; and, for reading those
//     figures, N independent processes with a share each against --jobs 1;
//   - 500 small PNGs into a folder that already holds 20,000 files against an empty folder
//     (goal <= 1.1);
//   - the peak memory of --jobs 2 against --jobs 1 on two 300-page scanned PDFs to DOCX
//     (goal <= 2);
//   - N = min(8, cores) RGBA PNGs of 4000 x 4000 to PDF: --jobs N against --jobs 1 (goals: peak
//     memory <= 2.5, wall time <= 2/N), with the same outputs;
//   - with --against OTHER_CLI (the program built from an earlier commit): the small PNGs, the
//     text pages and the table pages above with the default --jobs, OTHER_CLI as A and
//     QUORVANE_CLI as B (goal: wall time <= 1).
// Every run is one quorvane-cli process; its wall time, CPU time and peak resident memory come
// from wait4. The inputs are generated once into ./batch-bench-data, each piece in a child
// process, so that this program stays small (a child's peak memory counts what it was forked
// with) and nothing it allocated is counted in a run.
//
//   batch_bench QUORVANE_CLI [--against OTHER_CLI] [CASE...]
//     cases: png-jobs docx-jobs xlsx-jobs full-folder memory large-png, and with --against
//     png-default docx-default xlsx-default

// png.h wants size_t and FILE declared first.
#include <cstddef>
#include <cstdio>

#include <png.h>
#include <sched.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fcntl.h>
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include "bench_pages.hpp"
#include "test_pdf.hpp"

namespace {

namespace fs = std::filesystem;
using quorvane::bench::table_page;
using quorvane::bench::text_page;
using quorvane::testing::TestPage;

const fs::path data_dir = fs::absolute("batch-bench-data");
// Files of the crowded destination that no run writes or removes.
const std::string held_prefix = "held-";

struct Run {
    double seconds = 0;
    double cpu_seconds = 0;
    double peak_mb = 0;
};

std::string shell_quoted(const std::string& word) {
    if (!word.empty() &&
        word.find_first_not_of("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ"
                               "0123456789-_./=:") == std::string::npos) {
        return word;
    }
    std::string quoted = "'";
    for (const char c : word) {
        quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    }
    return quoted + "'";
}

std::string command_line(const std::vector<std::string>& argv) {
    std::string line;
    for (const std::string& word : argv) {
        if (!line.empty()) {
            line += ' ';
        }
        line += shell_quoted(word);
    }
    return line;
}

using Command = std::vector<std::string>;

std::string command_lines(const std::vector<Command>& commands) {
    std::string lines;
    for (const Command& command : commands) {
        if (!lines.empty()) {
            lines += " & ";
        }
        lines += command_line(command);
    }
    return lines;
}

// Starts a program with its standard output thrown away and its standard error in `errors`.
pid_t start_program(const Command& argv, const fs::path& errors) {
    std::vector<char*> args;
    for (const std::string& arg : argv) {
        args.push_back(const_cast<char*>(arg.c_str()));
    }
    args.push_back(nullptr);
    std::fflush(nullptr);
    const pid_t child = fork();
    if (child < 0) {
        throw std::runtime_error("cannot fork for " + argv.front());
    }
    if (child == 0) {
        const int null = open("/dev/null", O_WRONLY);
        const int err = open(errors.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (null < 0 || err < 0 || dup2(null, 1) < 0 || dup2(err, 2) < 0) {
            _exit(126);
        }
        execv(args[0], args.data());
        _exit(127);
    }
    return child;
}

// Runs the programs side by side and waits for all of them: the wall time until the last ends,
// their CPU times added, the largest of their peaks.
Run run_programs(const std::vector<Command>& commands) {
    const auto start = std::chrono::steady_clock::now();
    std::vector<pid_t> children;
    std::vector<fs::path> errors;
    for (const Command& command : commands) {
        errors.push_back(data_dir / ("stderr-" + std::to_string(errors.size()) + ".txt"));
        children.push_back(start_program(command, errors.back()));
    }
    Run run;
    std::string failures;
    for (std::size_t i = 0; i < children.size(); ++i) {
        int status = 0;
        rusage usage{};
        if (wait4(children[i], &status, 0, &usage) != children[i]) {
            throw std::runtime_error("lost the child process of " + commands[i].front());
        }
        run.cpu_seconds +=
            static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
            static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
        // ru_maxrss is in KiB
        run.peak_mb = std::max(run.peak_mb, static_cast<double>(usage.ru_maxrss) / 1024.0);
        if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
            std::ifstream in(errors[i]);
            failures += command_line(commands[i]) +
                        " failed: " + std::string((std::istreambuf_iterator<char>(in)), {});
        }
    }
    run.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    if (!failures.empty()) {
        throw std::runtime_error(failures);
    }
    return run;
}

// Runs `work` in a child process, so that what it allocates never counts in this one.
void in_child(const std::string& what, const std::function<void()>& work) {
    std::fflush(nullptr);
    const pid_t child = fork();
    if (child < 0) {
        throw std::runtime_error("cannot fork for " + what);
    }
    if (child == 0) {
        int code = 0;
        try {
            work();
        } catch (const std::exception& error) {
            std::fprintf(stderr, "%s: %s\n", what.c_str(), error.what());
            code = 1;
        }
        _exit(code);
    }
    int status = 0;
    if (waitpid(child, &status, 0) != child || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        throw std::runtime_error(what + " failed");
    }
}

// --- inputs --------------------------------------------------------------------------------------

// A small photo-like RGB PNG: slow waves with noise, different for each seed.
void write_png(const fs::path& path, std::uint32_t width, std::uint32_t height,
               std::uint32_t seed) {
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (file == nullptr) {
        throw std::runtime_error("cannot write " + path.string());
    }
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    png_init_io(png, file);
    png_set_IHDR(png, info, width, height, 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    std::uint32_t state = seed * 2654435761u + 1;
    std::vector<std::uint8_t> row(std::size_t{width} * 3);
    for (std::uint32_t y = 0; y < height; ++y) {
        for (std::uint32_t x = 0; x < width; ++x) {
            for (int c = 0; c < 3; ++c) {
                state ^= state << 13;
                state ^= state >> 17;
                state ^= state << 5;
                const double v = 128 + 90 * std::sin((x + seed) * 0.05 + c) * std::cos(y * 0.04) +
                                 static_cast<int>(state % 17) - 8;
                row[3 * x + c] = static_cast<std::uint8_t>(std::clamp(v, 0.0, 255.0));
            }
        }
        png_write_row(png, row.data());
    }
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    std::fclose(file);
}

// A photo-like RGBA PNG with a soft alpha ramp, different for each seed; large, so written with
// zlib's fastest level.
void write_rgba_png(const fs::path& path, std::uint32_t width, std::uint32_t height,
                    std::uint32_t seed) {
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (file == nullptr) {
        throw std::runtime_error("cannot write " + path.string());
    }
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    png_init_io(png, file);
    png_set_compression_level(png, 1);
    png_set_IHDR(png, info, width, height, 8, PNG_COLOR_TYPE_RGB_ALPHA, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    std::uint32_t state = seed * 2654435761u + 1;
    std::vector<std::uint8_t> row(std::size_t{width} * 4);
    std::vector<double> waves(std::size_t{width} * 3);
    for (std::uint32_t x = 0; x < width; ++x) {
        for (int c = 0; c < 3; ++c) {
            waves[3 * x + c] = 90 * std::sin((x + seed) * 0.01 + c);
        }
    }
    for (std::uint32_t y = 0; y < height; ++y) {
        const double fade = std::cos(y * 0.008);
        for (std::uint32_t x = 0; x < width; ++x) {
            for (int c = 0; c < 3; ++c) {
                state ^= state << 13;
                state ^= state >> 17;
                state ^= state << 5;
                const double v = 128 + waves[3 * x + c] * fade + static_cast<int>(state % 17) - 8;
                row[4 * x + c] = static_cast<std::uint8_t>(std::clamp(v, 0.0, 255.0));
            }
            row[4 * x + 3] = static_cast<std::uint8_t>(255 - (x + y) * 200 / (width + height));
        }
        png_write_row(png, row.data());
    }
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    std::fclose(file);
}

std::vector<std::string> large_rgba_pngs(int count) {
    const fs::path folder = data_dir / "rgba4000";
    fs::create_directories(folder);
    std::vector<std::string> paths;
    for (int i = 0; i < count; ++i) {
        paths.push_back((folder / ("large-" + std::to_string(i) + ".png")).string());
        if (!fs::exists(paths.back())) {
            in_child("generating " + paths.back(), [&] {
                write_rgba_png(paths.back() + ".part", 4000, 4000,
                               static_cast<std::uint32_t>(i + 1));
                fs::rename(paths.back() + ".part", paths.back());
            });
        }
    }
    return paths;
}

// A page that is one picture, like a scan.
TestPage scanned_page(int) {
    TestPage page;
    page.image(0, 0, page.width(), page.height());
    return page;
}

// `count` PDFs of `pages` pages each in `folder`, made once; returns their paths.
std::vector<std::string> pdfs(const std::string& folder, int count, int pages,
                              TestPage (*make)(int)) {
    std::vector<std::string> paths;
    for (int file = 0; file < count; ++file) {
        const fs::path path = data_dir / folder / (folder + "-" + std::to_string(file) + ".pdf");
        if (!fs::exists(path)) {
            fs::create_directories(path.parent_path());
            in_child("generating " + path.string(), [&] {
                std::vector<TestPage> all;
                for (int page = 1; page <= pages; ++page) {
                    all.push_back(make(file * pages + page));
                }
                quorvane::testing::write_test_pdf(path.string() + ".part", all);
                fs::rename(path.string() + ".part", path);
            });
        }
        paths.push_back(path.string());
    }
    return paths;
}

std::vector<std::string> pngs(int count) {
    const fs::path folder = data_dir / "png";
    fs::create_directories(folder);
    std::vector<std::string> paths;
    for (int i = 0; i < count; ++i) {
        char name[32];
        std::snprintf(name, sizeof name, "image-%04d.png", i);
        paths.push_back((folder / name).string());
    }
    in_child("generating the PNGs", [&] {
        for (std::size_t i = 0; i < paths.size(); ++i) {
            if (!fs::exists(paths[i])) {
                write_png(paths[i] + ".part", 256, 192, static_cast<std::uint32_t>(i + 1));
                fs::rename(paths[i] + ".part", paths[i]);
            }
        }
    });
    return paths;
}

fs::path list_file(const std::string& name, const std::vector<std::string>& paths) {
    const fs::path list = data_dir / (name + ".list");
    std::ofstream out(list);
    for (const std::string& path : paths) {
        out << path << '\n';
    }
    return list;
}

// A destination that already holds `count` files.
fs::path crowded_folder(int count) {
    const fs::path folder = data_dir / "out-crowded";
    fs::create_directories(folder);
    in_child("filling " + folder.string(), [&] {
        for (int i = 0; i < count; ++i) {
            char name[32];
            std::snprintf(name, sizeof name, "%s%05d.pdf", held_prefix.c_str(), i);
            const fs::path path = folder / name;
            if (!fs::exists(path)) {
                std::ofstream(path) << "held\n";
            }
        }
    });
    return folder;
}

// --- runs --------------------------------------------------------------------------------------

// Empties a destination of everything but the files it was given to hold.
void clear_outputs(const fs::path& folder) {
    fs::create_directories(folder);
    for (const auto& entry : fs::directory_iterator(folder)) {
        if (entry.path().filename().string().rfind(held_prefix, 0) != 0) {
            fs::remove_all(entry.path());
        }
    }
}

std::set<std::string> outputs_in(const fs::path& folder) {
    std::set<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder)) {
        if (entry.path().filename().string().rfind(held_prefix, 0) != 0) {
            names.insert(entry.path().filename().string());
        }
    }
    return names;
}

bool same_bytes(const fs::path& a, const fs::path& b) {
    if (fs::file_size(a) != fs::file_size(b)) {
        return false;
    }
    std::ifstream in_a(a, std::ios::binary), in_b(b, std::ios::binary);
    std::vector<char> block_a(1 << 16), block_b(1 << 16);
    while (in_a && in_b) {
        in_a.read(block_a.data(), static_cast<std::streamsize>(block_a.size()));
        in_b.read(block_b.data(), static_cast<std::streamsize>(block_b.size()));
        if (in_a.gcount() != in_b.gcount() ||
            std::memcmp(block_a.data(), block_b.data(), static_cast<std::size_t>(in_a.gcount())) !=
                0) {
            return false;
        }
    }
    return true;
}

// "identical (N files)", or what differs.
std::string compare_outputs(const fs::path& a, const fs::path& b, std::size_t expected) {
    const std::set<std::string> names = outputs_in(a);
    if (names != outputs_in(b)) {
        return "DIFFERENT: the folders hold different names";
    }
    if (names.size() != expected) {
        return "DIFFERENT: " + std::to_string(names.size()) + " outputs, expected " +
               std::to_string(expected);
    }
    for (const std::string& name : names) {
        if (!same_bytes(a / name, b / name)) {
            return "DIFFERENT: " + name;
        }
    }
    return "identical, byte for byte (" + std::to_string(names.size()) + " files)";
}

std::string load_average() {
    std::ifstream in("/proc/loadavg");
    std::string one, five, fifteen;
    in >> one >> five >> fifteen;
    return one + " " + five + " " + fifteen;
}

bool autogroup_enabled() {
    std::ifstream in("/proc/sys/kernel/sched_autogroup_enabled");
    int value = 0;
    return in >> value && value != 0;
}

struct Side {
    std::string label;
    std::vector<Command> commands;  // run side by side
    fs::path destination;
};

struct Totals {
    double seconds = 0;
    double cpu_seconds = 0;
    double peak_mb = 0;
};

void print_run(const char* side, int round, const Run& run) {
    std::printf("    %s round %d: %7.2f s wall %7.2f s CPU (%.2f cores) %8.1f MB peak\n", side,
                round, run.seconds, run.cpu_seconds, run.cpu_seconds / run.seconds, run.peak_mb);
}

// Runs A and B in turn, `rounds` times each after one warm-up run of each, and prints every run
// and the ratios of B to A.
void compare(const std::string& title, const Side& a, const Side& b, int rounds,
             std::size_t outputs, const std::string& goal) {
    std::printf("\n%s\n  A (%s): %s\n  B (%s): %s\n  load average before: %s\n", title.c_str(),
                a.label.c_str(), command_lines(a.commands).c_str(), b.label.c_str(),
                command_lines(b.commands).c_str(), load_average().c_str());
    std::fflush(stdout);
    for (const Side* side : {&a, &b}) {
        clear_outputs(side->destination);
        run_programs(side->commands);
    }
    Totals total_a, total_b;
    for (int round = 1; round <= rounds; ++round) {
        for (const auto& [side, total, name] :
             {std::tuple{&a, &total_a, "A"}, std::tuple{&b, &total_b, "B"}}) {
            clear_outputs(side->destination);
            const Run run = run_programs(side->commands);
            print_run(name, round, run);
            total->seconds += run.seconds;
            total->cpu_seconds += run.cpu_seconds;
            total->peak_mb = std::max(total->peak_mb, run.peak_mb);
        }
        std::fflush(stdout);
    }
    std::printf("  load average after: %s\n", load_average().c_str());
    std::printf("  B/A wall time %.2f, CPU time %.2f, peak memory %.2f  (goal: %s)\n",
                total_b.seconds / total_a.seconds, total_b.cpu_seconds / total_a.cpu_seconds,
                total_b.peak_mb / total_a.peak_mb, goal.c_str());
    std::printf("  outputs of A and B: %s\n",
                compare_outputs(a.destination, b.destination, outputs).c_str());
    std::fflush(stdout);
}

// `jobs` 0: the default --jobs.
Command convert_command(const std::string& cli, const std::string& target,
                        const fs::path& destination, const fs::path& list, int jobs) {
    Command command{cli, "convert", "--to", target, "--out", destination.string()};
    if (jobs > 0) {
        command.insert(command.end(), {"--jobs", std::to_string(jobs)});
    }
    command.insert(command.end(), {"--files-from", list.string()});
    return command;
}

// The same batch with the default --jobs through an earlier build (A) and this one (B).
void against_case(const std::string& earlier, const std::string& cli, const std::string& title,
                  const std::string& name, const std::string& target,
                  const std::vector<std::string>& inputs, int rounds) {
    const fs::path list = list_file(name, inputs);
    const fs::path before = data_dir / ("out-" + name + "-earlier");
    const fs::path now = data_dir / ("out-" + name + "-now");
    compare(title + ", default --jobs, the earlier build against this one",
            {"earlier build", {convert_command(earlier, target, before, list, 0)}, before},
            {"this build", {convert_command(cli, target, now, list, 0)}, now}, rounds,
            inputs.size(), "wall time <= 1");
}

Command with_shard(Command command, const std::string& shard) {
    command.insert(command.end(), {"--shard", shard});
    return command;
}

void jobs_case(const std::string& cli, const std::string& title, const std::string& name,
               const std::string& target, const std::vector<std::string>& inputs, int rounds,
               int jobs, const std::string& goal) {
    const fs::path list = list_file(name, inputs);
    const fs::path one = data_dir / ("out-" + name + "-jobs1");
    const std::string label = "--jobs " + std::to_string(jobs);
    const fs::path many = data_dir / ("out-" + name + "-jobs" + std::to_string(jobs));
    compare(title, {"--jobs 1", {convert_command(cli, target, one, list, 1)}, one},
            {label, {convert_command(cli, target, many, list, jobs)}, many}, rounds, inputs.size(),
            goal);
}

// The processors this process may run on (fewer than online under taskset).
int usable_processors() {
    cpu_set_t set;
    CPU_ZERO(&set);
    if (sched_getaffinity(0, sizeof set, &set) != 0) {
        return static_cast<int>(sysconf(_SC_NPROCESSORS_ONLN));
    }
    return CPU_COUNT(&set);
}

// The workers a PDF batch is measured with: as many as there are processors, at most 4.
int pdf_jobs() {
    return std::clamp(usable_processors(), 1, 4);
}

std::string pdf_jobs_goal(int jobs) {
    char goal[96];
    std::snprintf(goal, sizeof goal, "wall time <= %.2f (1.3/%d), CPU time <= 1.15", 1.3 / jobs,
                  jobs);
    return goal;
}

// The same batch as `count` independent processes side by side, each with its share of the
// list: what this machine gives further processes at the moment, with nothing shared, for
// reading the figures of --jobs `count` beside it.
void independent_processes_case(const std::string& cli, const std::string& title,
                                const std::string& name, const std::string& target,
                                const std::vector<std::string>& inputs, int rounds, int count) {
    const fs::path list = list_file(name, inputs);
    const fs::path one = data_dir / ("out-" + name + "-jobs1");
    const fs::path shares = data_dir / ("out-" + name + "-shares");
    const Command whole = convert_command(cli, target, shares, list, 1);
    std::vector<Command> processes;
    for (int shard = 0; shard < count; ++shard) {
        processes.push_back(with_shard(whole, std::to_string(shard) + "/" + std::to_string(count)));
    }
    char goal[80];
    std::snprintf(goal, sizeof goal, "none: the ceiling of --jobs %d on this machine now", count);
    compare(title, {"--jobs 1", {convert_command(cli, target, one, list, 1)}, one},
            {std::to_string(count) + " processes", processes, shares}, rounds, inputs.size(), goal);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s QUORVANE_CLI [CASE...]\n", argv[0]);
        return 2;
    }
    const std::string cli = fs::weakly_canonical(fs::absolute(argv[1])).string();
    std::string earlier;
    int first_case = 2;
    if (argc > 3 && std::string(argv[2]) == "--against") {
        earlier = fs::weakly_canonical(fs::absolute(argv[3])).string();
        first_case = 4;
    }
    const std::set<std::string> chosen(argv + first_case, argv + argc);
    const auto wanted = [&](const std::string& name) {
        return chosen.empty() || chosen.count(name) != 0;
    };
    try {
        fs::create_directories(data_dir);
        std::printf("Batches through %s, measured by %s; %ld processors online, %d usable\n",
                    cli.c_str(), argv[0], sysconf(_SC_NPROCESSORS_ONLN), usable_processors());
        std::printf(
            "Each side: one warm-up run, then the rounds in turn A B A B; a run is one "
            "process, its figures from wait4.\n");
        // With autogroup scheduling the processors are shared per session, not per thread, so
        // while other sessions keep them busy a second job gets little more CPU time than the
        // first; the cores column shows what each run got.
        std::printf("Scheduler autogroup (processors shared per session): %s\n",
                    autogroup_enabled() ? "on" : "off");
        if (wanted("png-jobs")) {
            std::vector<std::string> images = pngs(400);
            jobs_case(cli, "400 PNGs of 256 x 192 to PDF", "png", "pdf", images, 2, 2,
                      "wall time <= 0.6");
            independent_processes_case(cli, "400 PNGs of 256 x 192 to PDF, as two processes of 200",
                                       "png", "pdf", images, 2, 2);
        }
        if (wanted("docx-jobs")) {
            const std::vector<std::string> inputs = pdfs("text", 4, 250, text_page);
            jobs_case(cli, "1,000 text pages to DOCX, as 4 PDFs of 250 pages", "text", "docx",
                      inputs, 2, pdf_jobs(), pdf_jobs_goal(pdf_jobs()));
            independent_processes_case(cli, "The same, as independent processes", "text", "docx",
                                       inputs, 2, pdf_jobs());
        }
        if (wanted("xlsx-jobs")) {
            const std::vector<std::string> inputs = pdfs("tables", 4, 250, table_page);
            jobs_case(cli, "1,000 table pages to XLSX, as 4 PDFs of 250 pages", "tables", "xlsx",
                      inputs, 2, pdf_jobs(), pdf_jobs_goal(pdf_jobs()));
            independent_processes_case(cli, "The same, as independent processes", "tables", "xlsx",
                                       inputs, 2, pdf_jobs());
        }
        if (wanted("full-folder")) {
            const fs::path list = list_file("png500", pngs(500));
            const fs::path empty = data_dir / "out-empty";
            const fs::path crowded = crowded_folder(20000);
            compare(
                "500 PNGs of 256 x 192 to PDF, --jobs 1, into an empty folder and into one of "
                "20,000 files",
                {"empty folder", {convert_command(cli, "pdf", empty, list, 1)}, empty},
                {"20,000 files", {convert_command(cli, "pdf", crowded, list, 1)}, crowded}, 2, 500,
                "wall time <= 1.1");
        }
        if (wanted("memory")) {
            const fs::path list = list_file("scans", pdfs("scans", 2, 300, scanned_page));
            const fs::path one = data_dir / "out-scans-jobs1";
            const fs::path two = data_dir / "out-scans-jobs2";
            compare("Two 300-page scanned PDFs to DOCX",
                    {"--jobs 1", {convert_command(cli, "docx", one, list, 1)}, one},
                    {"--jobs 2", {convert_command(cli, "docx", two, list, 2)}, two}, 2, 2,
                    "peak memory <= 2");
        }
        if (wanted("large-png")) {
            const int n = std::min(8, usable_processors());
            const fs::path list = list_file("rgba4000", large_rgba_pngs(n));
            const fs::path one = data_dir / "out-rgba4000-jobs1";
            const fs::path many = data_dir / "out-rgba4000-jobsN";
            char goal[96];
            std::snprintf(goal, sizeof goal, "peak memory <= 2.5, wall time <= 2/%d = %.2f", n,
                          2.0 / n);
            compare(
                std::to_string(n) + " RGBA PNGs of 4000 x 4000 to PDF",
                {"--jobs 1", {convert_command(cli, "pdf", one, list, 1)}, one},
                {"--jobs " + std::to_string(n), {convert_command(cli, "pdf", many, list, n)}, many},
                2, static_cast<std::size_t>(n), goal);
        }
        if (!earlier.empty() && wanted("png-default")) {
            against_case(earlier, cli, "400 PNGs of 256 x 192 to PDF", "png", "pdf", pngs(400), 2);
        }
        if (!earlier.empty() && wanted("docx-default")) {
            against_case(earlier, cli, "1,000 text pages to DOCX, as 4 PDFs of 250 pages", "text",
                         "docx", pdfs("text", 4, 250, text_page), 2);
        }
        if (!earlier.empty() && wanted("xlsx-default")) {
            against_case(earlier, cli, "1,000 table pages to XLSX, as 4 PDFs of 250 pages",
                         "tables", "xlsx", pdfs("tables", 4, 250, table_page), 2);
        }
    } catch (const std::exception& error) {
        std::fprintf(stderr, "benchmark failed: %s\n", error.what());
        return 1;
    }
    return 0;
}
