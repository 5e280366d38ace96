#pragma once
// Measures how long a session has run on a worker thread of its own and reports the total once per tick.

#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

using TickHandler = std::function<void(double seconds)>;

struct TimerState {
    bool running = false;
    double seconds = 0.0;
};

class TimerService
{
  public:
    explicit TimerService(TickHandler on_tick = {}, double tick_interval = 1.0);
    ~TimerService();
    TimerService(const TimerService &) = delete;
    TimerService &operator=(const TimerService &) = delete;

    void start();
    void pause();
    void reset();
    void add_seconds(double s);
    double current_seconds() const;
    bool is_running() const;

  private:
    // Each worker gets an event of its own, so a worker that was paused can never mistake the next session's
    // cleared event for its own.
    struct StopEvent;
    // What the workers share with the service. Workers hold it, never the service itself, so a worker that
    // wakes after the service is gone touches nothing that was destroyed.
    struct Core;

    static void _run(std::shared_ptr<Core> core, std::shared_ptr<StopEvent> stop_evt);

    std::shared_ptr<Core> _core;
    // The members below are guarded by the core's lock.
    std::thread _thread;                  // the worker started last
    std::shared_ptr<StopEvent> _stop_evt; // its stop event
    struct Stopped {
        std::thread thread;
        std::shared_ptr<StopEvent> stop_evt;
    };
    std::vector<Stopped> _stopped; // earlier workers, told to stop, not yet joined
};
