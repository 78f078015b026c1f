#include "isal_api.hpp"

#include "core/errors.hpp"
#include "library_sonames.hpp"

namespace quorvane {

namespace {

IsalApi opened_libisal() {
    const auto library =
        SharedLibrary::open<WriteError>(libisal_soname, "Compressing the images of PDFs");
    IsalApi api;
    library.fill<WriteError>(api);
    return api;
}

}  // namespace

const IsalApi& libisal() {
    static const IsalApi api = opened_libisal();
    return api;
}

}  // namespace quorvane
