#include "shutdown.hpp"

#include "safe_output.hpp"

namespace quorvane {

void abandon_conversions() noexcept {
    SafeOutput::shutdown();
}

}  // namespace quorvane
