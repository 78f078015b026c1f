/*
 * Abandons conversions in flight by refusing further commits and removing temporaries, then ends
 * LibreOffice instances except on Windows.
 */
#include "shutdown.hpp"

#include "safe_output.hpp"

#ifndef _WIN32
#include "automation/libreoffice_processes.hpp"
#endif

namespace quorvane {

void abandon_conversions() noexcept {
    SafeOutput::shutdown();
#ifndef _WIN32
    automation::end_libreoffice_instances();
#endif
}

}  // namespace quorvane
