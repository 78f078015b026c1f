#pragma once
// Starts the command-line program as a user would, in a process of its own; for the suites that
// define QUORVANE_CLI_PATH.

#include <sys/types.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

namespace quorvane::testing {

// Its standard output is thrown away and its standard error goes to `stderr_path`.
inline pid_t start_cli(const std::vector<std::string>& arguments,
                       const std::string& stderr_path = "/dev/null") {
    std::vector<char*> argv{const_cast<char*>(QUORVANE_CLI_PATH)};
    for (const std::string& argument : arguments) {
        argv.push_back(const_cast<char*>(argument.c_str()));
    }
    argv.push_back(nullptr);
    const pid_t pid = fork();
    if (pid == 0) {
        if (!std::freopen("/dev/null", "w", stdout) ||
            !std::freopen(stderr_path.c_str(), "w", stderr)) {
            _exit(126);
        }
        execv(argv[0], argv.data());
        _exit(127);
    }
    return pid;
}

}  // namespace quorvane::testing
