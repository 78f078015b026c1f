/*
 * Shell helpers for the DOCX tests: run_command runs a command line through popen with standard
 * error folded into the captured output, and shell_quote turns any text into one shell argument.
 * check_ooxml_schema builds its command lines from both. It runs the shared tool on the whole
 * package first, then validates each extra WordprocessingML part with xmllint and merges every
 * result into one CommandResult.
 */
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
    // pclose is the deleter, so the pipe is closed on every way out of the function.
    std::unique_ptr<FILE, int (*)(FILE*)> pipe(popen((command + " 2>&1").c_str(), "r"), pclose);
    if (!pipe) {
        throw std::runtime_error("cannot run " + command);
    }
    char buffer[4096];
    // fread returns 0 at the end of the output, which ends the loop.
    while (const std::size_t got = std::fread(buffer, 1, sizeof buffer, pipe.get())) {
        result.output.append(buffer, got);
    }
    // release() hands the stream to this pclose, so the deleter does not close it a second time; a
    // program ended by a signal gives -1.
    const int status = pclose(pipe.release());
    result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return result;
}

std::string shell_quote(const std::string& text) {
    std::string quoted = "'";
    for (const char c : text) {
        // Each single quote closes the quoted text, adds an escaped quote and reopens it: it's
        // becomes 'it'\''s'.
        quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    }
    return quoted + "'";
}

CommandResult check_ooxml_schema(const std::string& file,
                                 const std::vector<std::string>& more_wml_parts) {
    TempDir schemas;
    std::filesystem::copy(shared_dir() / "ooxml-schemas", schemas.path(),
                          std::filesystem::copy_options::recursive);
    CommandResult result =
        run_command((shared_dir() / "tools" / "ooxml-schema-check").string() + " " +
                    shell_quote(schemas.path().string()) + " " + shell_quote(file));
    // The tool has prepared the schema copy; the other parts are checked the way it checks
    // the document part.
    for (const std::string& part : more_wml_parts) {
        TempDir unpacked;
        const std::string path = unpacked.file("part.xml");
        const CommandResult unzipped = run_command("unzip -p " + shell_quote(file) + " " +
                                                   shell_quote(part) + " > " + shell_quote(path));
        const CommandResult checked =
            run_command("cd " + shell_quote(schemas.path().string()) +
                        " && xmllint --noout --schema wml.xsd " + shell_quote(path));
        // A failure only ever sets status to 1; a later part that passes does not clear it.
        if (unzipped.status != 0 || checked.status != 0) {
            result.status = 1;
        }
        std::string output = checked.output;
        // The temporary path is replaced by the part's name, so messages point into the package.
        for (std::size_t at; (at = output.find(path)) != std::string::npos;) {
            output.replace(at, path.size(), part);
        }
        result.output += output;
    }
    return result;
}

}  // namespace quorvane::testing
