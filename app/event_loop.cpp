/*
 * Runs the event loop, and if a conversion thread still runs afterwards, abandons conversions and
 * exits without destructors.
 */
#include "event_loop.hpp"

#include <QApplication>
#include <cstdio>
#include <cstdlib>

#include "app.hpp"
#include "batch/shutdown.hpp"

namespace quorvane {

int run_until_closed(QApplication& application, const App& window) {
    const int code = application.exec();
    if (window.run_in_progress()) {
        abandon_conversions();
        // quick_exit does not flush C streams, so pending output is flushed here first.
        std::fflush(nullptr);
        std::quick_exit(code);
    }
    return code;
}

}  // namespace quorvane
