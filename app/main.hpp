#pragma once
// The program's name and version: the window title and the title of every message box.

#include "version.hpp"

namespace quorvane {

inline constexpr const char* APP_NAME = "Quorvane";

}  // namespace quorvane
