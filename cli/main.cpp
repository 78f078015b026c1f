// quorvane-cli: the headless front end. It parses the arguments into a batch, runs it through
// the engine's walk and maps the outcome to an exit code; all behaviour lives in the engine.

#include <iostream>
#include <string>
#include <vector>

#include "cli_commands.hpp"

int main(int argc, char** argv) {
    std::vector<std::string> args(argv + 1, argv + argc);
    return quorvane::cli::run(args, std::cout, std::cerr);
}
