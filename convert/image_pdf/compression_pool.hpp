#pragma once
// The threads that compress image chunks for every file this process writes at once, and the
// bound on the chunks they hold. One pool serves the whole process, sized by the cores it may
// run on, so several files in flight share the threads and the chunk buffers instead of each
// starting threads and buffers of its own: the threads and the memory stay those of one file
// whatever the number of workers.
//
// A chunk takes a slot from its submission until its compressed bytes are written. A file that
// holds no slot waits for one while the process holds them all, and slots go to the file that
// started first: files under way are finished before new ones take memory. A file that holds
// slots never waits for one (it writes out its own oldest chunk instead), so the files holding
// slots always move on and free them.

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <set>
#include <thread>
#include <vector>

namespace quorvane {

class CompressionPool {
  public:
    // `threads` compressing threads, started when the first task comes; at most `chunk_limit`
    // slots taken at once.
    CompressionPool(std::size_t threads, std::size_t chunk_limit);
    ~CompressionPool();
    CompressionPool(const CompressionPool&) = delete;
    CompressionPool& operator=(const CompressionPool&) = delete;

    // The pool of this process: one thread per core it may run on, two slots per thread. Never
    // destroyed, so that no thread is joined while a conversion may still run at program end; a
    // fork() child gets a pool of its own, its parent's threads not being there.
    static CompressionPool& shared();

    std::size_t threads() const noexcept { return thread_count_; }
    std::size_t chunk_limit() const noexcept { return chunk_limit_; }

    // A new file's place in the order in which waiting files are given slots.
    std::uint64_t file_order();
    // Takes a slot for the file unless all are taken or an earlier file waits for one.
    bool try_take_slot(std::uint64_t file);
    // Waits until the file can take a slot and takes it.
    void take_slot(std::uint64_t file);
    void give_back_slot() noexcept;

    // Runs `task` on one of the threads; it must not throw.
    void run(std::function<void()> task);

    // A buffer of `size` bytes for a compressed chunk: one given back earlier where there is one,
    // so that the buffers' memory is reused rather than handed to the system and faulted in
    // again, or kept apart by each compressing thread's allocator arena.
    std::vector<std::uint8_t> take_buffer(std::size_t size);
    // Keeps `buffer` for a later take_buffer, at most one for each slot.
    void give_back_buffer(std::vector<std::uint8_t> buffer) noexcept;

  private:
    bool slot_free_for(std::uint64_t file) const;
    void work();

    const std::size_t thread_count_;
    const std::size_t chunk_limit_;
    std::mutex lock_;
    std::condition_variable slot_freed_;
    std::condition_variable task_queued_;
    std::deque<std::function<void()>> tasks_;
    std::vector<std::thread> threads_;
    std::set<std::uint64_t> waiting_;  // the files waiting in take_slot
    std::vector<std::vector<std::uint8_t>> spare_buffers_;
    std::size_t slots_taken_ = 0;
    std::uint64_t next_file_ = 0;
    bool stopping_ = false;
};

}  // namespace quorvane
