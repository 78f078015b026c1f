#include "shared_library.hpp"

#include <dlfcn.h>

namespace quorvane {

// RTLD_LOCAL keeps the library's symbols out of the global scope, as a library linked at start
// would not be: only the lookups made through this handle see them.
SharedLibrary::SharedLibrary(std::string soname, std::string needed_for)
    : soname_(std::move(soname)),
      needed_for_(std::move(needed_for)),
      handle_(dlopen(soname_.c_str(), RTLD_NOW | RTLD_LOCAL)) {
    if (handle_ == nullptr) {
        const char* reason = dlerror();
        error_ = reason != nullptr ? reason : "the loader gave no reason";
    }
}

void* SharedLibrary::lookup(const char* name) const {
    return dlsym(handle_, name);
}

std::string SharedLibrary::failure() const {
    return needed_for_ + " needs the library " + soname_ + ", which cannot be loaded: " + error_;
}

std::string SharedLibrary::missing_function(const char* name) const {
    return needed_for_ + " needs the function " + name + " of " + soname_ +
           ", which the installed library lacks (is it older than the one the program was "
           "built with?)";
}

}  // namespace quorvane
