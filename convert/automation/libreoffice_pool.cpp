#include "libreoffice_pool.hpp"

#include <pthread.h>
#include <unistd.h>

#include <condition_variable>
#include <fstream>
#include <list>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "core/cpu_count.hpp"

namespace quorvane::automation {

namespace {

using Clock = std::chrono::steady_clock;
using Processes = std::vector<std::unique_ptr<LibreOfficeProcess>>;

struct Idle {
    std::unique_ptr<LibreOfficeProcess> process;
    Clock::time_point expires;
};

// A mean of the durations seen so far.
struct Mean {
    double sum = 0;
    int count = 0;

    void add(Clock::duration duration) {
        sum += std::chrono::duration<double>(duration).count();
        ++count;
    }
    double value() const { return count > 0 ? sum / count : 0; }
};

// The processes and the profile copy of one way of starting them (the tests use several).
struct Kind {
    HelperCommand helper;
    std::vector<Idle> idle;
    std::optional<Profile> profile;
    bool preparing = false;  // the first process is starting, its profile to be copied
    int alive = 0;           // idle, checked out or starting
    int checked_out = 0;
    int waiting = 0;   // conversions waiting for a process
    int starting = 0;  // among the alive
    Mean first_start;  // on a fresh profile, through LibreOffice's first start
    Mean copy_start;   // on a copy of the profile
    // One document, from check-out to give-back: a process's first, which loads the parts of
    // LibreOffice that documents need, and the others.
    Mean first_conversion;
    Mean conversion;

    // What a further start is expected to cost before the process converts at full speed: a
    // start on the copy once one was seen (it skips LibreOffice's first start), else the first
    // start, which takes longer; and what a first document takes beyond the others.
    double start_seconds() const {
        const double start = copy_start.count > 0 ? copy_start.value() : first_start.value();
        return start + std::max(0.0, first_conversion.value() - conversion.value());
    }
};

}  // namespace

// A start on a machine with no processor idle only slows the processes that are converting.
double system_idle_processors() {
    const auto cores = static_cast<double>(usable_cores());
    double load = 0;
    std::ifstream in("/proc/loadavg");
    return in >> load ? cores - load : cores;
}

namespace {

// The memory one more LibreOffice takes, with room for the document it converts.
constexpr long long PROCESS_MEMORY = 300LL << 20;

// The memory the system can still give without swapping (MemAvailable); none when unknown.
long long available_memory() {
    std::ifstream in("/proc/meminfo");
    for (std::string name; in >> name;) {
        long long kilobytes = 0;
        if (name == "MemAvailable:" && in >> kilobytes) {
            return kilobytes * 1024;
        }
        in.ignore(1 << 10, '\n');
    }
    return 0;
}

// Ends several processes at once: each helper is told first, then each is waited for.
void end_all(Processes& processes) noexcept {
    for (const auto& process : processes) {
        process->close_channel();
    }
    processes.clear();
}

class Pool;
Pool& pool();

// The warm processes outlive each conversion and each run's thread, so they are state of the
// program, behind one lock.
class Pool {
  public:
    Pool() {
        // A fork() child finds its parent's processes here, not its own to use (see
        // forget_parent_state); the lock is held across the fork so that it is free in the child.
        pthread_atfork([] { pool().lock_.lock(); }, [] { pool().lock_.unlock(); },
                       [] { pool().lock_.unlock(); });
    }

    ~Pool() {
        Processes ending;
        {
            std::lock_guard guard(lock_);
            forget_parent_state();
            stopping_ = true;
            changed_->notify_all();
            for (Kind& kind : kinds_) {
                for (Idle& idle : kind.idle) {
                    ending.push_back(std::move(idle.process));
                }
                kind.idle.clear();
            }
        }
        if (reaper_) {
            reaper_->join();
        }
        end_all(ending);
    }

    std::unique_ptr<PooledProcess> check_out(const PoolSettings& settings) {
        Processes dead;
        std::unique_lock guard(lock_);
        forget_parent_state();
        Kind& kind = kind_for(settings.helper);
        ++kind.waiting;
        Clock::time_point asked = Clock::now();
        for (;;) {
            while (!kind.idle.empty()) {
                std::unique_ptr<LibreOfficeProcess> process = std::move(kind.idle.back().process);
                kind.idle.pop_back();
                if (process->usable()) {
                    checked_out(kind);
                    guard.unlock();
                    end_all(dead);
                    return std::make_unique<PooledProcess>(std::move(process), settings, true);
                }
                dead.push_back(std::move(process));
                release(kind);
            }
            // A second process waits for the first one's profile rather than go through the
            // first start too; its wait counts from there.
            if (kind.preparing) {
                changed_->wait(guard);
                asked = Clock::now();
                continue;
            }
            if (kind.alive == 0 || start_pays(kind, settings, Clock::now() - asked)) {
                break;
            }
            const double start_seconds = kind.start_seconds();
            if (start_seconds <= 0) {
                changed_->wait(guard);
            } else {
                changed_->wait_until(guard,
                                     asked + std::chrono::duration_cast<Clock::duration>(
                                                 std::chrono::duration<double>(start_seconds)));
            }
        }
        const bool prepares = !kind.profile;
        kind.preparing = kind.preparing || prepares;
        const Profile profile = kind.profile.value_or(Profile{});
        ++kind.alive;
        ++kind.starting;
        checked_out(kind);
        guard.unlock();
        end_all(dead);

        const Clock::time_point start = Clock::now();
        std::unique_ptr<LibreOfficeProcess> process;
        try {
            process =
                std::make_unique<LibreOfficeProcess>(settings.helper, profile, settings.time_limit);
        } catch (...) {
            guard.lock();
            --kind.starting;
            --kind.checked_out;
            release(kind);
            if (prepares) {
                kind.preparing = false;
            }
            changed_->notify_all();
            throw;
        }
        const Clock::duration took = Clock::now() - start;
        Profile prepared = prepares ? process->profile() : Profile{};
        guard.lock();
        --kind.starting;
        (prepares ? kind.first_start : kind.copy_start).add(took);
        if (prepares) {
            if (!prepared.empty()) {
                kind.profile = std::move(prepared);
            }
            kind.preparing = false;
        }
        changed_->notify_all();
        guard.unlock();
        return std::make_unique<PooledProcess>(std::move(process), settings, false);
    }

    // Takes `process` back as idle, or ends it when it is broken. `out` is how long the
    // conversion had it, `first` whether it was the process's first.
    void give_back(std::unique_ptr<LibreOfficeProcess>& process, const PoolSettings& settings,
                   Clock::duration out, bool first) {
        std::unique_lock guard(lock_);
        forget_parent_state();
        Kind& kind = kind_for(settings.helper);
        --kind.checked_out;
        if (stopping_ || !process->usable()) {
            release(kind);
            changed_->notify_all();
            guard.unlock();
            process.reset();
            return;
        }
        // Only a conversion that left its process usable tells what a conversion takes: a hang
        // would count its time limit.
        (first ? kind.first_conversion : kind.conversion).add(out);
        if (!reaper_) {
            reaper_ = std::make_unique<std::thread>([this] { reap(); });
        }
        kind.idle.push_back({std::move(process), Clock::now() + settings.idle_limit});
        changed_->notify_all();
    }

    void add_documents_ahead(long change) {
        const std::lock_guard guard(lock_);
        forget_parent_state();
        documents_ahead_ = std::max(0L, documents_ahead_ + change);
        changed_->notify_all();
    }

  private:
    Kind& kind_for(const HelperCommand& helper) {
        for (Kind& kind : kinds_) {
            if (kind.helper == helper) {
                return kind;
            }
        }
        Kind& kind = kinds_.emplace_back();
        kind.helper = helper;
        return kind;
    }

    // A conversion that asked now has its process.
    static void checked_out(Kind& kind) {
        --kind.waiting;
        ++kind.checked_out;
    }

    // Whether one more process pays for its start, every process being busy and a conversion
    // having waited `waited` for one: the work left, shared among the processes there are, would
    // keep each busy for longer than a start costs; or, before any document has been converted
    // to tell what one takes, the conversion has already waited as long as a start costs (so
    // that long first documents cost at most a start's time). Once conversions are measured,
    // waiting is no sign: the waiting documents are served in turn. One start at a time: starts
    // that run together slow each other and the conversions down, and each start's cost is
    // measured before the next is weighed.
    bool start_pays(const Kind& kind, const PoolSettings& settings, Clock::duration waited) const {
        const double start_seconds = kind.start_seconds();
        const long documents_left = kind.waiting + kind.checked_out + documents_ahead_;
        if (kind.alive >= documents_left || kind.starting > 0 || start_seconds <= 0) {
            return false;
        }
        // A process's first document, slowed by what it loads, tells little of the others.
        const bool measured = kind.conversion.count > 0;
        const double work_left = static_cast<double>(documents_left) * kind.conversion.value();
        if (measured ? work_left / kind.alive <= start_seconds
                     : std::chrono::duration<double>(waited).count() < start_seconds) {
            return false;
        }
        const long long memory = available_memory();
        return (memory == 0 || memory >= 2 * PROCESS_MEMORY) &&
               (settings.idle_processors ? settings.idle_processors() : system_idle_processors()) >=
                   1;
    }

    // One process fewer; with none left, the run's profile goes too.
    static void release(Kind& kind) {
        if (--kind.alive == 0) {
            kind.profile.reset();
        }
    }

    // Ends the processes idle past their limit, until the program ends.
    void reap() {
        std::unique_lock guard(lock_);
        while (!stopping_) {
            const Clock::time_point now = Clock::now();
            std::optional<Clock::time_point> next;
            Processes expired;
            for (Kind& kind : kinds_) {
                for (auto idle = kind.idle.begin(); idle != kind.idle.end();) {
                    if (idle->expires <= now) {
                        expired.push_back(std::move(idle->process));
                        idle = kind.idle.erase(idle);
                        release(kind);
                    } else {
                        next = next ? std::min(*next, idle->expires) : idle->expires;
                        ++idle;
                    }
                }
            }
            if (!expired.empty()) {
                guard.unlock();
                end_all(expired);
                guard.lock();
            } else if (next) {
                changed_->wait_until(guard, *next);
            } else {
                changed_->wait(guard);
            }
        }
    }

    // In a fork() child: the processes are the parent's to use and to end, and so is the
    // reaper thread, which does not run in the child and must be neither joined nor destroyed;
    // so is the condition variable, which still counts the parent's reaper among its waiters.
    // All are kept as they are, never used or destroyed (their few descriptors close when the
    // child exits).
    void forget_parent_state() {
        if (owner_ == getpid()) {
            return;
        }
        owner_ = getpid();
        static std::vector<const void*>& inherited = *new std::vector<const void*>;
        inherited.push_back(reaper_.release());
        inherited.push_back(changed_.release());
        changed_ = std::make_unique<std::condition_variable>();
        for (Kind& kind : kinds_) {
            for (Idle& idle : kind.idle) {
                inherited.push_back(idle.process.release());
            }
        }
        kinds_.clear();
        documents_ahead_ = 0;
    }

    std::mutex lock_;
    std::unique_ptr<std::condition_variable> changed_ = std::make_unique<std::condition_variable>();
    std::list<Kind> kinds_;
    std::unique_ptr<std::thread> reaper_;
    bool stopping_ = false;
    long documents_ahead_ = 0;
    pid_t owner_ = getpid();
};

Pool& pool() {
    static Pool instance;
    return instance;
}

}  // namespace

PooledProcess::PooledProcess(std::unique_ptr<LibreOfficeProcess> process, PoolSettings settings,
                             bool was_idle)
    : process_(std::move(process)),
      settings_(std::move(settings)),
      was_idle_(was_idle),
      checked_out_(Clock::now()) {}

PooledProcess::~PooledProcess() {
    try {
        pool().give_back(process_, settings_, Clock::now() - checked_out_, !was_idle_);
    } catch (...) {
        process_.reset();
    }
}

std::unique_ptr<PooledProcess> check_out_libreoffice(const PoolSettings& settings) {
    return pool().check_out(settings);
}

void add_documents_ahead(long change) noexcept {
    try {
        pool().add_documents_ahead(change);
    } catch (...) {
        // Only a growth estimate suffers.
    }
}

}  // namespace quorvane::automation
