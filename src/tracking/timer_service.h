#pragma once
// Measures how long a session has run on a worker thread of its own and reports the total once per tick.

#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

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
    struct StopEvent;
    void _run(std::shared_ptr<StopEvent> stop_evt);

    TimerState _state;
    double _tick_interval;
    TickHandler _on_tick;
    mutable std::mutex _lock;
    std::thread _thread;
    std::shared_ptr<StopEvent> _stop_evt;
};
