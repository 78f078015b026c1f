#pragma once
// The check made on an input file before it is opened, in one wording for the walk and every
// converter; each throws its own kind with it.

#include <optional>
#include <string>

namespace quorvane {

// Why `path` cannot be read as an input file (after following symbolic links): "the file does
// not exist", "it is a folder", or "it is not a regular file" for a FIFO, a device or a socket
// (opening a FIFO blocks until a writer comes, and a device can be read without end); nothing
// for a regular file.
std::optional<std::string> input_file_refusal(const std::string& path);

// Throws FileError "Cannot open <path>: <refusal>" for an input that is there but is not a
// regular file. A path that does not exist passes, so that its converter reports it.
void require_regular_file(const std::string& path);

}  // namespace quorvane
