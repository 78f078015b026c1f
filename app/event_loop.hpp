#pragma once

class QApplication;

namespace quorvane {

class App;

// Runs the event loop until the window is closed. Closed during a run, the program ends right
// there, without waiting for the worker: further outputs are refused, temporaries in flight are
// removed, helper processes are ended, and the process exits without running destructors that
// the worker could race with. Otherwise returns the loop's exit code.
int run_until_closed(QApplication& application, const App& window);

}  // namespace quorvane
