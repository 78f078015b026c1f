#include "ooxml_checks.hpp"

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

CommandResult check_ooxml_schema(const std::string& file) {
    TempDir schemas;
    std::filesystem::copy(shared_dir() / "ooxml-schemas", schemas.path(),
                          std::filesystem::copy_options::recursive);
    return run_command((shared_dir() / "tools" / "ooxml-schema-check").string() + " " +
                       shell_quote(schemas.path().string()) + " " + shell_quote(file));
}

}  // namespace quorvane::testing
