#include "ooxml_checks.hpp"

#include <archive.h>
#include <archive_entry.h>
#include <sys/wait.h>

#include <cstdio>
#include <filesystem>
#include <memory>
#include <stdexcept>

#include "temp_dir.hpp"

namespace quorvane::testing {

CommandResult run_command(const std::string& command) {
    CommandResult result;
    std::unique_ptr<FILE, int (*)(FILE*)> pipe(popen((command + " 2>&1").c_str(), "r"), pclose);
    if (!pipe) {
        throw std::runtime_error("cannot run " + command);
    }
    char buffer[4096];
    while (const std::size_t got = std::fread(buffer, 1, sizeof buffer, pipe.get())) {
        result.output.append(buffer, got);
    }
    const int status = pclose(pipe.release());
    result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return result;
}

std::string shell_quote(const std::string& text) {
    std::string quoted = "'";
    for (const char c : text) {
        quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    }
    return quoted + "'";
}

std::map<std::string, std::string> read_zip_entries(const std::string& path) {
    std::unique_ptr<archive, int (*)(archive*)> reader(archive_read_new(), archive_read_free);
    archive_read_support_format_zip(reader.get());
    if (archive_read_open_filename(reader.get(), path.c_str(), 1 << 16) != ARCHIVE_OK) {
        throw std::runtime_error("not a ZIP file: " + path);
    }
    std::map<std::string, std::string> entries;
    archive_entry* entry = nullptr;
    while (archive_read_next_header(reader.get(), &entry) == ARCHIVE_OK) {
        std::string content;
        char buffer[1 << 16];
        la_ssize_t got = 0;
        while ((got = archive_read_data(reader.get(), buffer, sizeof buffer)) > 0) {
            content.append(buffer, static_cast<std::size_t>(got));
        }
        if (got < 0) {
            throw std::runtime_error("damaged ZIP entry in " + path);
        }
        entries[archive_entry_pathname(entry)] = std::move(content);
    }
    return entries;
}

CommandResult check_ooxml_schema(const std::string& file) {
    TempDir schemas;
    std::filesystem::copy(shared_dir() / "ooxml-schemas", schemas.path(),
                          std::filesystem::copy_options::recursive);
    return run_command((shared_dir() / "tools" / "ooxml-schema-check").string() + " " +
                       shell_quote(schemas.path().string()) + " " + shell_quote(file));
}

}  // namespace quorvane::testing
