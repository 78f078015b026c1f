/*
 * Runs the one pool of compressing threads for the process: a task queue drained by worker threads
 * that start on the first run(), a count of chunk slots in flight, and a free list of chunk
 * buffers. Every piece of state sits under the one mutex `lock_`. Slot waiters sleep on
 * `slot_freed_` and workers sleep on `task_queued_`. A caller takes a file number from file_order,
 * takes a slot with try_take_slot or take_slot before it submits a chunk through run, and gives
 * back the slot and the buffer once the chunk is written.
 */
#include "compression_pool.hpp"

#include <pthread.h>

#include <algorithm>
#include <atomic>

#include "core/cpu_count.hpp"

namespace quorvane {

namespace {

// Two chunks per thread keep every thread busy while the files write out what is done.
constexpr std::size_t slots_per_thread = 2;

// With six usable cores this gives six threads and twelve slots.
CompressionPool* new_shared_pool() {
    const std::size_t threads = usable_cores();
    return new CompressionPool(threads, slots_per_thread * threads);
}

std::atomic<CompressionPool*>& shared_pool() {
    // The lambda runs once, on the first call, and registers the fork handler before the first
    // pool exists. In the child the handler swaps in a new pool and leaves the old one
    // undestroyed, since its destructor would join threads the child does not have.
    static std::atomic<CompressionPool*> pool = [] {
        // The parent's pool, its threads and its lock stay the parent's; the child, which has
        // only the thread that forked, starts a pool of its own.
        pthread_atfork(nullptr, nullptr, [] { shared_pool().store(new_shared_pool()); });
        return new_shared_pool();
    }();
    return pool;
}

}  // namespace

// The clamps give a pool asked for zero threads or zero slots one of each, so run and take_slot
// can still make progress.
CompressionPool::CompressionPool(std::size_t threads, std::size_t chunk_limit)
    : thread_count_(std::max<std::size_t>(threads, 1)),
      chunk_limit_(std::max<std::size_t>(chunk_limit, 1)) {}

// `stopping_` is set under the lock so that a worker cannot miss it between checking its wait
// predicate and going to sleep.
CompressionPool::~CompressionPool() {
    {
        const std::lock_guard guard(lock_);
        stopping_ = true;
    }
    task_queued_.notify_all();
    for (std::thread& thread : threads_) {
        thread.join();
    }
}

std::vector<std::uint8_t> CompressionPool::take_buffer(std::size_t size) {
    std::vector<std::uint8_t> buffer;
    {
        const std::lock_guard guard(lock_);
        if (!spare_buffers_.empty()) {
            buffer = std::move(spare_buffers_.back());
            spare_buffers_.pop_back();
        }
    }
    // A reused buffer keeps its old capacity, so the resize allocates only when `size` exceeds it.
    buffer.resize(size);
    return buffer;
}

void CompressionPool::give_back_buffer(std::vector<std::uint8_t> buffer) noexcept {
    const std::lock_guard guard(lock_);
    // The cap at `chunk_limit_` keeps the spare memory to one buffer per slot.
    if (spare_buffers_.size() < chunk_limit_) {
        try {
            spare_buffers_.push_back(std::move(buffer));
        } catch (...) {
            // Not kept: it is freed with `buffer`.
        }
    }
}

CompressionPool& CompressionPool::shared() {
    return *shared_pool().load();
}

std::uint64_t CompressionPool::file_order() {
    const std::lock_guard guard(lock_);
    return next_file_++;
}

bool CompressionPool::slot_free_for(std::uint64_t file) const {
    // The set is ordered, so begin() is the earliest waiting file. With files 3 and 5 waiting,
    // file 4 is refused and file 3 passes; the `>=` lets the front waiter itself through.
    return slots_taken_ < chunk_limit_ && (waiting_.empty() || *waiting_.begin() >= file);
}

bool CompressionPool::try_take_slot(std::uint64_t file) {
    const std::lock_guard guard(lock_);
    if (!slot_free_for(file)) {
        return false;
    }
    ++slots_taken_;
    return true;
}

void CompressionPool::take_slot(std::uint64_t file) {
    std::unique_lock guard(lock_);
    // The file is put in `waiting_` before it sleeps, so later files calling try_take_slot yield
    // to it.
    waiting_.insert(file);
    slot_freed_.wait(guard, [&] { return slot_free_for(file); });
    waiting_.erase(file);
    ++slots_taken_;
    // The next file in line may find a slot too.
    slot_freed_.notify_all();
}

void CompressionPool::give_back_slot() noexcept {
    {
        const std::lock_guard guard(lock_);
        --slots_taken_;
    }
    // Every waiter is woken because only the earliest file in `waiting_` may take the freed slot.
    slot_freed_.notify_all();
}

void CompressionPool::run(std::function<void()> task) {
    {
        const std::lock_guard guard(lock_);
        if (threads_.empty()) {
            threads_.reserve(thread_count_);
            for (std::size_t i = 0; i < thread_count_; ++i) {
                threads_.emplace_back([this] { work(); });
            }
        }
        tasks_.push_back(std::move(task));
    }
    task_queued_.notify_one();
}

void CompressionPool::work() {
    std::unique_lock guard(lock_);
    for (;;) {
        task_queued_.wait(guard, [this] { return stopping_ || !tasks_.empty(); });
        // After a stop, a worker keeps running queued tasks and returns only once the queue is
        // empty.
        if (tasks_.empty()) {
            return;
        }
        std::function<void()> task = std::move(tasks_.front());
        tasks_.pop_front();
        // The lock is released while the task runs, so other workers, slot calls and buffer calls
        // can proceed.
        guard.unlock();
        task();
        guard.lock();
    }
}

}  // namespace quorvane
