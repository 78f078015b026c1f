#pragma once
// A batch observer for benchmarks that call the walk in process: silent but for failures, which
// it prints to standard error so that a broken run is not mistaken for a fast one.

#include <cstdio>
#include <string>

#include "batch/batch.hpp"
#include "core/problem.hpp"

namespace quorvane::bench {

class QuietObserver : public BatchObserver {
  public:
    void converting(std::size_t, std::size_t, const std::string&) override {}
    void finished(const FileReport& report) override {
        if (report.status == FileStatus::failed) {
            std::fprintf(stderr, "%s: %s\n", report.input.c_str(),
                         summary_of(*report.failure).c_str());
        }
    }
};

}  // namespace quorvane::bench
