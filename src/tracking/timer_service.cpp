#include "tracking/timer_service.h"

#include <chrono>

namespace {

using Clock = std::chrono::steady_clock;

// The core of the service whose tick this thread is running, if any; lets start() and the destructor tell a
// call made from inside the callback.
thread_local const void *t_ticking_core = nullptr;

struct TickingScope {
    explicit TickingScope(const void *core)
        : previous(t_ticking_core)
    {
        t_ticking_core = core;
    }
    ~TickingScope() { t_ticking_core = previous; }
    TickingScope(const TickingScope &) = delete;
    TickingScope &operator=(const TickingScope &) = delete;
    const void *previous;
};

} // namespace

struct TimerService::StopEvent {
    std::mutex mutex;
    std::condition_variable cv;
    bool is_set = false;
    bool finished = false; // the worker has left its loop and touches nothing any more

    void set()
    {
        {
            std::lock_guard lk(mutex);
            is_set = true;
        }
        cv.notify_all();
    }

    bool set_now()
    {
        std::lock_guard lk(mutex);
        return is_set;
    }

    // True when the event was set before the time ran out.
    bool wait(double seconds)
    {
        std::unique_lock lk(mutex);
        return cv.wait_for(lk, std::chrono::duration<double>(seconds), [this] { return is_set; });
    }

    void mark_finished()
    {
        std::lock_guard lk(mutex);
        finished = true;
    }

    bool has_finished()
    {
        std::lock_guard lk(mutex);
        return finished;
    }
};

struct TimerService::Core {
    Core(TickHandler on_tick, double tick_interval)
        : _tick_interval(tick_interval)
        , _on_tick(std::move(on_tick))
    {
    }

    TimerState _state;           // guarded by _lock
    const double _tick_interval; // seconds
    const TickHandler _on_tick;
    std::mutex _lock;
    // Held by a worker from its addition until its callback has returned, and by start() before it begins a
    // new worker: a worker paused in the middle of a tick finishes reporting it before the next session starts,
    // and the reports of two workers never overlap. Always taken before _lock.
    std::mutex _tick_gate;
};

TimerService::TimerService(TickHandler on_tick, double tick_interval)
    : _core(std::make_shared<Core>(std::move(on_tick), tick_interval))
{
}

TimerService::~TimerService()
{
    std::thread current;
    std::vector<Stopped> stopped;
    {
        std::lock_guard lk(_core->_lock);
        _core->_state.running = false;
        if (_stop_evt) {
            _stop_evt->set();
        }
        current = std::move(_thread);
        stopped = std::move(_stopped);
    }
    // Destroyed from inside a tick: the workers are told to stop and keep the core alive themselves; joining
    // here would wait on ourselves or on a worker waiting for the tick we are in.
    const bool from_tick = t_ticking_core == _core.get();
    auto finish = [from_tick](std::thread &t) {
        if (!t.joinable()) {
            return;
        }
        if (from_tick) {
            t.detach();
        } else {
            t.join();
        }
    };
    finish(current);
    for (Stopped &s : stopped) {
        finish(s.thread);
    }
}

void TimerService::start()
{
    std::unique_lock<std::mutex> gate;
    if (t_ticking_core != _core.get()) {
        gate = std::unique_lock(_core->_tick_gate);
    }
    std::lock_guard lk(_core->_lock);
    if (_core->_state.running) {
        return;
    }

    // Earlier workers that have left their loop are joined now rather than piling up until destruction.
    std::erase_if(_stopped, [](Stopped &s) {
        if (!s.stop_evt->has_finished()) {
            return false;
        }
        s.thread.join();
        return true;
    });
    if (_thread.joinable()) {
        _stopped.push_back({std::move(_thread), std::move(_stop_evt)});
    }

    auto stop_evt = std::make_shared<StopEvent>();
    _core->_state.running = true;
    try {
        _thread = std::thread(&TimerService::_run, _core, stop_evt);
    } catch (...) {
        // No worker could be made: stay idle so that a later start() can try again.
        _core->_state.running = false;
        throw;
    }
    _stop_evt = std::move(stop_evt);
}

void TimerService::pause()
{
    std::lock_guard lk(_core->_lock);
    _core->_state.running = false;
    if (_stop_evt) {
        _stop_evt->set();
    }
}

void TimerService::reset()
{
    std::lock_guard lk(_core->_lock);
    _core->_state.seconds = 0.0;
}

void TimerService::add_seconds(double s)
{
    std::lock_guard lk(_core->_lock);
    _core->_state.seconds += s;
}

double TimerService::current_seconds() const
{
    std::lock_guard lk(_core->_lock);
    return _core->_state.seconds;
}

bool TimerService::is_running() const
{
    std::lock_guard lk(_core->_lock);
    return _core->_state.running;
}

// The worker's own shares of the core and the stop event, by value: they keep both alive while it runs.
void TimerService::_run(std::shared_ptr<Core> core,          // NOLINT(performance-unnecessary-value-param)
                        std::shared_ptr<StopEvent> stop_evt) // NOLINT(performance-unnecessary-value-param)
{
    auto last = Clock::now();
    while (!stop_evt->wait(core->_tick_interval)) {
        std::unique_lock gate(core->_tick_gate);
        const auto now = Clock::now();
        const double delta = std::chrono::duration<double>(now - last).count();
        last = now;

        double total = 0.0;
        {
            std::lock_guard lk(core->_lock);
            // Our own event, not only the running flag: after a pause and a quick start the flag is set again,
            // but for the new worker.
            if (!core->_state.running || stop_evt->set_now()) {
                break;
            }
            core->_state.seconds += delta;
            total = core->_state.seconds;
        }

        if (core->_on_tick) {
            TickingScope ticking(core.get());
            try {
                core->_on_tick(total);
            } catch (...) {
                // A failing callback must not end the session's counting.
            }
        }
    }
    stop_evt->mark_finished();
}
