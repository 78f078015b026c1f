// MuPDF's process-wide state: one base context, made at the first use, with the locking callbacks
// that MuPDF needs before contexts cloned from it may run on several threads at once. It lives
// until the process ends, since clones on other threads may still share its store.

#include <array>
#include <mutex>
#include <new>

#include "errors.hpp"
#include "mupdf.hpp"

namespace quorvane::pdf {

namespace {

// Keeps MuPDF's own diagnostics off the terminal: its errors reach the user as our exceptions,
// and its warnings about recoverable damage are not the user's business.
void ignore_message(void* /*user*/, const char* /*message*/) {}

void silence(fz_context* ctx) {
    fz_set_error_callback(ctx, ignore_message, nullptr);
    fz_set_warning_callback(ctx, ignore_message, nullptr);
}

class MupdfLibrary {
  public:
    MupdfLibrary() {
        locks_.user = &mutexes_;
        locks_.lock = [](void* user, int lock) {
            (*static_cast<std::array<std::mutex, FZ_LOCK_MAX>*>(user))[lock].lock();
        };
        locks_.unlock = [](void* user, int lock) {
            (*static_cast<std::array<std::mutex, FZ_LOCK_MAX>*>(user))[lock].unlock();
        };
        // A converter works on one page at a time, so a modest store is enough and keeps
        // memory flat on long documents.
        base_ = fz_new_context(nullptr, &locks_, 64 << 20);
        if (base_ == nullptr) {
            throw std::bad_alloc();
        }
        silence(base_);
    }

    fz_context* base() const { return base_; }

  private:
    std::array<std::mutex, FZ_LOCK_MAX> mutexes_;
    fz_locks_context locks_{};
    fz_context* base_ = nullptr;
};

MupdfLibrary& library() {
    static std::once_flag once;
    // Never destroyed: threads may still use clones while static objects are torn down.
    static MupdfLibrary* instance = nullptr;
    std::call_once(once, [] { instance = new MupdfLibrary(); });
    return *instance;
}

}  // namespace

ContextHandle new_mupdf_context() {
    ContextHandle ctx(fz_clone_context(library().base()));
    if (!ctx) {
        throw std::bad_alloc();
    }
    silence(ctx.get());
    return ctx;
}

[[noreturn]] void throw_mupdf_failure(const MupdfFailure& failure, const std::string& doing) {
    if (failure.code == FZ_ERROR_MEMORY) {
        throw std::bad_alloc();
    }
    throw PdfError(doing + ": " + failure.message);
}

}  // namespace quorvane::pdf
