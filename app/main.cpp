// The entry point: shows the main window and runs the event loop until the window is closed.
// The program takes no arguments; without a display it says so and points elsewhere.

#include <QApplication>
#include <cstdio>

#include "app.hpp"
#include "display.hpp"
#include "event_loop.hpp"

int main(int argc, char** argv) {
    if (const auto message = quorvane::missing_display()) {
        std::fprintf(stderr, "%s\n", qPrintable(*message));
        return 1;
    }
    const auto application = quorvane::start_toolkit(argc, argv);
    quorvane::App window;
    window.show();
    return quorvane::run_until_closed(*application, window);
}
