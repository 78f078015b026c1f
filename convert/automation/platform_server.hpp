#pragma once
// The automation server the Office converter drives on this platform.

#include <memory>

#include "automation.hpp"

namespace quorvane::automation {

// The platform's automation server: COM on Windows, the LibreOffice stand-in elsewhere.
std::unique_ptr<Server> platform_server();

}  // namespace quorvane::automation
