#include "shell/workers.h"

#include <condition_variable>
#include <mutex>
#include <thread>

namespace {
struct Workers {
    std::mutex mutex;
    std::condition_variable finished;
    int running = 0;
};

// Never destroyed: a job may still be finishing while the process tears down its statics.
Workers &workers()
{
    static auto *state = new Workers;
    return *state;
}
} // namespace

void start_worker(std::function<void()> job)
{
    Workers &state = workers();
    {
        std::lock_guard lock(state.mutex);
        ++state.running;
    }
    try {
        std::thread([job = std::move(job)]() mutable {
            try {
                job();
            } catch (...) {
                // A job keeps its failures to itself; nothing here can tell anyone.
            }
            job = nullptr;
            Workers &s = workers();
            std::lock_guard lock(s.mutex);
            --s.running;
            s.finished.notify_all();
        }).detach();
    } catch (...) {
        std::lock_guard lock(state.mutex);
        --state.running;
        state.finished.notify_all();
        throw;
    }
}

bool wait_for_workers(std::chrono::milliseconds limit)
{
    Workers &state = workers();
    std::unique_lock lock(state.mutex);
    return state.finished.wait_for(lock, limit, [&state] { return state.running == 0; });
}

int running_workers()
{
    Workers &state = workers();
    std::lock_guard lock(state.mutex);
    return state.running;
}
