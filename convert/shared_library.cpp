#include "shared_library.hpp"

#include <dlfcn.h>

namespace quorvane {

// RTLD_LOCAL keeps the library's symbols out of the global scope, as a library linked at start
// would not be: only the lookups made through this handle see them.
SharedLibrary::SharedLibrary(std::string soname)
    : soname_(std::move(soname)), handle_(dlopen(soname_.c_str(), RTLD_NOW | RTLD_LOCAL)) {
    if (handle_ == nullptr) {
        const char* reason = dlerror();
        error_ = reason != nullptr ? reason : "the loader gave no reason";
    }
}

void* SharedLibrary::lookup(const char* name) const {
    return dlsym(handle_, name);
}

std::string SharedLibrary::failure(const std::string& needed_for) const {
    return needed_for + " needs the library " + soname_ + ", which cannot be loaded: " + error_;
}

}  // namespace quorvane
