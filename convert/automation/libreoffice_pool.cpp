#include "libreoffice_pool.hpp"

#include <pthread.h>
#include <unistd.h>

#include <condition_variable>
#include <list>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

namespace quorvane::automation {

namespace {

using Clock = std::chrono::steady_clock;
using Processes = std::vector<std::unique_ptr<LibreOfficeProcess>>;

struct Idle {
    std::unique_ptr<LibreOfficeProcess> process;
    Clock::time_point expires;
};

// The processes and the profile copy of one way of starting them (the tests use several).
struct Kind {
    HelperCommand helper;
    std::vector<Idle> idle;
    std::optional<Profile> profile;
    bool preparing = false;  // the first process is starting, its profile to be copied
    int alive = 0;           // idle, checked out or starting
};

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
        for (;;) {
            while (!kind.idle.empty()) {
                std::unique_ptr<LibreOfficeProcess> process = std::move(kind.idle.back().process);
                kind.idle.pop_back();
                if (process->usable()) {
                    guard.unlock();
                    end_all(dead);
                    return std::make_unique<PooledProcess>(std::move(process), settings, true);
                }
                dead.push_back(std::move(process));
                release(kind);
            }
            // A second process waits for the first one's profile rather than go through the
            // first start too.
            if (kind.profile || !kind.preparing) {
                break;
            }
            changed_->wait(guard);
        }
        const bool prepares = !kind.profile;
        kind.preparing = kind.preparing || prepares;
        const Profile profile = kind.profile.value_or(Profile{});
        ++kind.alive;
        guard.unlock();
        end_all(dead);

        std::unique_ptr<LibreOfficeProcess> process;
        try {
            process =
                std::make_unique<LibreOfficeProcess>(settings.helper, profile, settings.time_limit);
        } catch (...) {
            guard.lock();
            release(kind);
            if (prepares) {
                kind.preparing = false;
                changed_->notify_all();
            }
            throw;
        }
        if (prepares) {
            Profile prepared = process->profile();
            guard.lock();
            if (!prepared.empty()) {
                kind.profile = std::move(prepared);
            }
            kind.preparing = false;
            changed_->notify_all();
            guard.unlock();
        }
        return std::make_unique<PooledProcess>(std::move(process), settings, false);
    }

    // Takes `process` back as idle, or ends it when it is broken.
    void give_back(std::unique_ptr<LibreOfficeProcess>& process, const PoolSettings& settings) {
        std::unique_lock guard(lock_);
        forget_parent_state();
        Kind& kind = kind_for(settings.helper);
        if (stopping_ || !process->usable()) {
            release(kind);
            guard.unlock();
            process.reset();
            return;
        }
        if (!reaper_) {
            reaper_ = std::make_unique<std::thread>([this] { reap(); });
        }
        kind.idle.push_back({std::move(process), Clock::now() + settings.idle_limit});
        changed_->notify_all();
    }

  private:
    Kind& kind_for(const HelperCommand& helper) {
        for (Kind& kind : kinds_) {
            if (kind.helper == helper) {
                return kind;
            }
        }
        return kinds_.emplace_back(Kind{helper, {}, {}, false, 0});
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
    }

    std::mutex lock_;
    std::unique_ptr<std::condition_variable> changed_ = std::make_unique<std::condition_variable>();
    std::list<Kind> kinds_;
    std::unique_ptr<std::thread> reaper_;
    bool stopping_ = false;
    pid_t owner_ = getpid();
};

Pool& pool() {
    static Pool instance;
    return instance;
}

}  // namespace

PooledProcess::PooledProcess(std::unique_ptr<LibreOfficeProcess> process, PoolSettings settings,
                             bool was_idle)
    : process_(std::move(process)), settings_(std::move(settings)), was_idle_(was_idle) {}

PooledProcess::~PooledProcess() {
    try {
        pool().give_back(process_, settings_);
    } catch (...) {
        process_.reset();
    }
}

std::unique_ptr<PooledProcess> check_out_libreoffice(const PoolSettings& settings) {
    return pool().check_out(settings);
}

}  // namespace quorvane::automation
