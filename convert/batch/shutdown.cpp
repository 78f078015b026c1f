/*
 * Ends a run at once: output is refused first, and then the platform's helper processes are ended.
 */
#include "shutdown.hpp"

#include "core/safe_output.hpp"

#ifdef _WIN32
#include "automation/com_server.hpp"
#else
#include "automation/libreoffice_processes.hpp"
#endif

namespace quorvane {

void abandon_conversions() noexcept {
    SafeOutput::shutdown();
#ifdef _WIN32
    automation::end_com_instances();
#else
    automation::end_libreoffice_instances();
#endif
}

}  // namespace quorvane
