/*
 * Chosen at compile time; each call returns a new server that the caller alone owns, and no state
 * is kept between calls.
 */
#include "platform_server.hpp"

#ifdef _WIN32
#include "com_server.hpp"
#else
#include "libreoffice_server.hpp"
#endif

namespace quorvane::automation {

std::unique_ptr<Server> platform_server() {
#ifdef _WIN32
    return std::make_unique<ComServer>();
#else
    return std::make_unique<LibreOfficeServer>();
#endif
}

}  // namespace quorvane::automation
