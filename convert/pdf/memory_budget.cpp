/*
 * Implements the budget's counter and the allocator that MuPDF's context calls. Each MuPDF block
 * carries its requested size in a header, so reallocate and free can recompute and return exactly
 * what it was charged (block_bytes of header plus size). take reserves on the shared counter first
 * and undoes the reservation when it overshoots. take_for_mupdf records MuPDF's refusals for
 * exhausted, while charge marks the program's own refusals with a separate flag.
 */
#include "memory_budget.hpp"

#include <cstdlib>
#include <cstring>
#include <limits>
#include <new>

namespace quorvane::pdf {

namespace {

// Every block starts with its size, so that free knows how much to give back. The header is as
// large as malloc's alignment, which the block after it keeps.
constexpr std::size_t header = alignof(std::max_align_t);
static_assert(header >= sizeof(std::size_t));

// Stores the requested size, not the charged bytes: the charge is recomputed from it whenever it
// is needed.
void* user_part(void* base, std::size_t size) {
    std::memcpy(base, &size, sizeof size);
    return static_cast<unsigned char*>(base) + header;
}

void* base_of(void* block) {
    return static_cast<unsigned char*>(block) - header;
}

std::size_t size_of(void* block) {
    std::size_t size = 0;
    std::memcpy(&size, base_of(block), sizeof size);
    return size;
}

}  // namespace

bool MemoryBudget::take(std::size_t bytes) noexcept {
    if (bytes > limit_) {
        return false;
    }
    const std::size_t before = held_.fetch_add(bytes, std::memory_order_relaxed);
    // Comparing with limit_ - bytes cannot overflow, since the check above guarantees bytes <=
    // limit_. With limit 100, held 90 and bytes 20, before is 90 > 80, so the reservation is
    // undone and refused. Concurrent takes may briefly see each other's overshoot and both be
    // refused.
    if (before > limit_ - bytes) {
        held_.fetch_sub(bytes, std::memory_order_relaxed);
        return false;
    }
    return true;
}

bool MemoryBudget::take_for_mupdf(std::size_t bytes) noexcept {
    if (!take(bytes)) {
        refused_request_.store(bytes, std::memory_order_relaxed);
        return false;
    }
    const std::size_t refused = refused_request_.load(std::memory_order_relaxed);
    // A success at least as large as the refusal means MuPDF's retry met it. A refusal of 4096 is
    // cleared by a later 4096, but not by a 64.
    if (refused != 0 && bytes >= refused) {
        refused_request_.store(0, std::memory_order_relaxed);
    }
    return true;
}

void MemoryBudget::give_back(std::size_t bytes) noexcept {
    held_.fetch_sub(bytes, std::memory_order_relaxed);
}

// The most that MuPDF may ask for at once; beyond it, adding the header and the malloc's own
// bookkeeping could overflow.
constexpr std::size_t largest_request = std::numeric_limits<std::size_t>::max() / 2;

void* MemoryBudget::allocate(std::size_t size) noexcept {
    if (size > largest_request) {
        return nullptr;
    }
    // With 8-byte words and a 16-byte header, size 10 charges (26 + 8 + 15) / 16 * 16 = 48.
    const std::size_t bytes = block_bytes(header + size);
    if (!take_for_mupdf(bytes)) {
        return nullptr;
    }
    void* base = std::malloc(header + size);
    if (base == nullptr) {
        give_back(bytes);
        return nullptr;
    }
    return user_part(base, size);
}

void* MemoryBudget::reallocate(void* block, std::size_t size) noexcept {
    if (block == nullptr) {
        return allocate(size);
    }
    if (size > largest_request) {
        return nullptr;
    }
    const std::size_t old_bytes = block_bytes(header + size_of(block));
    const std::size_t bytes = block_bytes(header + size);
    // Only growth must pass the budget; shrinking is never refused.
    if (bytes > old_bytes && !take_for_mupdf(bytes - old_bytes)) {
        return nullptr;
    }
    // A failed realloc leaves the old block intact, so only the extra reservation is returned.
    void* base = std::realloc(base_of(block), header + size);
    if (base == nullptr) {
        if (bytes > old_bytes) {
            give_back(bytes - old_bytes);
        }
        return nullptr;
    }
    if (bytes < old_bytes) {
        give_back(old_bytes - bytes);
    }
    return user_part(base, size);
}

void MemoryBudget::free(void* block) noexcept {
    if (block == nullptr) {
        return;
    }
    give_back(block_bytes(header + size_of(block)));
    std::free(base_of(block));
}

void MemoryBudget::charge(std::size_t bytes) {
    if (!take(bytes)) {
        charge_refused_.store(true, std::memory_order_relaxed);
        throw std::bad_alloc();
    }
}

void MemoryBudget::release(std::size_t bytes) noexcept {
    give_back(bytes);
}

bool MemoryBudget::exhausted() const {
    return charge_refused_.load(std::memory_order_relaxed) ||
           refused_request_.load(std::memory_order_relaxed) != 0;
}

void MemoryBudget::forget_refusals() noexcept {
    refused_request_.store(0, std::memory_order_relaxed);
    charge_refused_.store(false, std::memory_order_relaxed);
}

}  // namespace quorvane::pdf
