#pragma once
// The owner of a C stream: closed when the owner ends. A writer that must know whether the last
// bytes reached the file closes it itself (std::fclose(handle.release())) and checks the result.

#include <cstdio>
#include <memory>

namespace quorvane {

struct FileCloser {
    void operator()(std::FILE* file) const noexcept { std::fclose(file); }
};

using FileHandle = std::unique_ptr<std::FILE, FileCloser>;

}  // namespace quorvane
