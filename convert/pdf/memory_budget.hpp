#pragma once
// The memory one opened document may hold: MuPDF allocates through it (it is the allocator of
// the document's own MuPDF context), and the content device charges it for the glyphs and paths
// it keeps. A request past the limit is refused: MuPDF sees a failed allocation, empties its
// cache and tries again, then gives up with its own out-of-memory error (or, inside a content
// stream, drops the rest of the page); the device gets std::bad_alloc. Either way the budget
// remembers the refusal, so that the caller can name the cause whatever MuPDF made of it.
//
// The counters are relaxed atomics: the allocator is called millions of times a page and needs
// no ordering with anything else, and a document may move between threads.

#include <atomic>
#include <cstddef>

namespace quorvane::pdf {

class MemoryBudget {
  public:
    explicit MemoryBudget(std::size_t limit) : limit_(limit) {}
    MemoryBudget(const MemoryBudget&) = delete;
    MemoryBudget& operator=(const MemoryBudget&) = delete;

    std::size_t limit() const { return limit_; }
    // What is held now, every block with its bookkeeping.
    std::size_t held() const { return held_.load(std::memory_order_relaxed); }

    // What a heap block of `size` bytes takes, as a typical malloc lays it out: a word of its
    // own bookkeeping before it and the whole rounded up to two words. Charging this rather
    // than the bare size keeps the budget close to what the process really holds when a page
    // makes millions of small blocks.
    static constexpr std::size_t block_bytes(std::size_t size) {
        constexpr std::size_t word = sizeof(void*);
        return (size + word + 2 * word - 1) / (2 * word) * (2 * word);
    }

    // malloc, realloc and free for MuPDF. A request past the budget gets nullptr.
    void* allocate(std::size_t size) noexcept;
    void* reallocate(void* block, std::size_t size) noexcept;
    void free(void* block) noexcept;

    // Memory that the program takes on the document's behalf. charge throws std::bad_alloc past
    // the budget.
    void charge(std::size_t bytes);
    void release(std::size_t bytes) noexcept;

    // Charges a fixed amount for as long as it lives.
    class Charge {
      public:
        Charge(MemoryBudget& budget, std::size_t bytes) : budget_(budget), bytes_(bytes) {
            budget_.charge(bytes_);
        }
        ~Charge() { budget_.release(bytes_); }
        Charge(const Charge&) = delete;
        Charge& operator=(const Charge&) = delete;

      private:
        MemoryBudget& budget_;
        std::size_t bytes_;
    };

    // True when a request was refused since the last forget_refusals. A refused allocation that
    // MuPDF repeats successfully after emptying its cache (the same request or a larger one
    // succeeds) does not count: nothing was lost by it.
    bool exhausted() const;
    void forget_refusals() noexcept;

  private:
    bool take(std::size_t bytes) noexcept;
    bool take_for_mupdf(std::size_t bytes) noexcept;
    void give_back(std::size_t bytes) noexcept;

    const std::size_t limit_;
    std::atomic<std::size_t> held_{0};
    std::atomic<std::size_t> refused_request_{0};  // MuPDF's last refused request not met since
    std::atomic<bool> charge_refused_{false};
};

}  // namespace quorvane::pdf
