#pragma once
// A duration as the user reads it in a message: "10 minutes", "90 seconds", "1 second",
// "1500 ms". The largest unit that divides it exactly, so that no part of it is lost.

#include <chrono>
#include <string>

namespace quorvane {

std::string duration_text(std::chrono::milliseconds duration);

}  // namespace quorvane
