#pragma once
// Starting without a display: one line that says so and where to turn instead of a toolkit
// error.

#include <QString>
#include <memory>
#include <optional>

class QApplication;

namespace quorvane {

// The line shown when no display can be reached.
QString no_display_message();

// Nothing when a display may be reachable; the message when the environment names none (no
// DISPLAY, no WAYLAND_DISPLAY and no platform chosen through QT_QPA_PLATFORM). Outside Linux
// and the BSDs there is always a display.
std::optional<QString> missing_display();

// Creates the application object. When the toolkit cannot reach a display after all (a DISPLAY
// that names no running server), prints the message and ends the program with status 1
// instead of the toolkit's own error.
std::unique_ptr<QApplication> start_toolkit(int& argc, char** argv);

}  // namespace quorvane
