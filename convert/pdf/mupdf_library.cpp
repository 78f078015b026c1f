// MuPDF's process-wide side: the contexts, one per document or rendering, and the one lock that
// they share. Each context has its own allocator, store and caches, and is used by one thread at
// a time, so the locks that guard those need do nothing. FreeType's lock is another matter:
// MuPDF hands the current context to its HarfBuzz and OpenJPEG allocators through globals that
// it sets under that lock, so it must be one lock for the whole process.

#include <mutex>
#include <new>

#include "core/errors.hpp"
#include "mupdf.hpp"

namespace quorvane::pdf {

namespace {

// Keeps MuPDF's own diagnostics off the terminal: its errors reach the user as our exceptions,
// and its warnings about recoverable damage are not the user's business.
void ignore_message(void* /*user*/, const char* /*message*/) {}

std::mutex& freetype_lock() {
    // Never destroyed: threads may still be in MuPDF while static objects are torn down.
    static std::mutex* lock = new std::mutex();
    return *lock;
}

void lock_context(void* /*user*/, int lock) {
    if (lock == FZ_LOCK_FREETYPE) {
        freetype_lock().lock();
    }
}

void unlock_context(void* /*user*/, int lock) {
    if (lock == FZ_LOCK_FREETYPE) {
        freetype_lock().unlock();
    }
}

constexpr fz_locks_context context_locks = {nullptr, lock_context, unlock_context};

void* budget_malloc(void* budget, std::size_t size) {
    return static_cast<MemoryBudget*>(budget)->allocate(size);
}

void* budget_realloc(void* budget, void* block, std::size_t size) {
    return static_cast<MemoryBudget*>(budget)->reallocate(block, size);
}

void budget_free(void* budget, void* block) {
    static_cast<MemoryBudget*>(budget)->free(block);
}

}  // namespace

ContextHandle new_mupdf_context(MemoryBudget& budget) {
    const fz_alloc_context allocator = {&budget, budget_malloc, budget_realloc, budget_free};
    // A converter works on one page at a time, so a modest store is enough and keeps memory flat
    // on long documents.
    ContextHandle ctx(fz_new_context(&allocator, &context_locks, 64 << 20));
    if (!ctx) {
        throw std::bad_alloc();
    }
    fz_set_error_callback(ctx.get(), ignore_message, nullptr);
    fz_set_warning_callback(ctx.get(), ignore_message, nullptr);
    return ctx;
}

[[noreturn]] void throw_mupdf_failure(const MupdfFailure& failure, const std::string& doing) {
    if (failure.code == FZ_ERROR_MEMORY) {
        throw std::bad_alloc();
    }
    throw PdfError(doing + ": " + failure.message);
}

}  // namespace quorvane::pdf
