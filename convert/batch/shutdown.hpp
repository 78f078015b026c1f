#pragma once
// Stopping the engine at once, for a front end that is closing during a run.

namespace quorvane {

// Ends every conversion in flight, for a front end that must stop the program at once: further
// outputs are refused, temporaries in flight are removed and helper processes (LibreOffice, or
// the Word and Excel instances) are ended. The caller exits right after, without running
// destructors that a worker could race with.
void abandon_conversions() noexcept;

}  // namespace quorvane
