#pragma once
// Fuzz entry points. Each takes one input as bytes, runs it through one part of the engine and
// returns normally for every input the engine handles, a clear error included. A fault ends the
// process: a crash, a sanitizer report, an exception that is not one of the engine's kinds, or
// a written package that does not read back as written (fuzz_fault aborts). The libFuzzer
// targets and the regression suite call the same functions, so an input kept from a finding
// replays exactly what the fuzzer ran.

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace quorvane::fuzz {

using Bytes = std::span<const std::uint8_t>;

struct Target {
    std::string_view name;
    void (*run)(Bytes input);
};

// Every target, by name; nullptr for an unknown name.
const Target* find_target(std::string_view name);
std::span<const Target> all_targets();

void fuzz_jpeg(Bytes input);
void fuzz_png(Bytes input);
void fuzz_tiff(Bytes input);
void fuzz_webp(Bytes input);
void fuzz_bmp(Bytes input);
void fuzz_image_format(Bytes input);
void fuzz_page_content(Bytes input);
void fuzz_table_finder(Bytes input);
void fuzz_page_structure(Bytes input);
void fuzz_docx_writer(Bytes input);
void fuzz_xlsx_writer(Bytes input);

// Reports a broken invariant on standard error and aborts, so that the fuzzer keeps the input.
[[noreturn]] void fuzz_fault(const std::string& what);

// A private folder under the system's temporary folder for the files a target must write, made
// at first use and removed when the process ends normally. Nothing is written anywhere else.
const std::string& scratch_dir();
// A path inside scratch_dir().
std::string scratch_file(std::string_view name);
// Writes the bytes to a file, replacing it.
void write_bytes(const std::string& path, Bytes bytes);
// True when the folder holds anything besides `keep` (temporaries included).
bool holds_other_than(const std::string& folder, std::string_view keep);

}  // namespace quorvane::fuzz
