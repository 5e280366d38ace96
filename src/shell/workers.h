#pragma once
// Jobs that run on threads of their own, apart from the UI thread (a database read, the version check), and that
// nobody joins: what they hand back goes through ui_call. The program ends without waiting for them (main.cpp ends
// the process before anything they use is torn down); whoever must know that none is left, such as a test before
// it tears down the log or the settings the jobs read, waits with wait_for_workers.

#include <chrono>
#include <functional>

// Runs `job` on a new thread and returns at once. Throws std::system_error when no thread can be started, as
// std::thread does, and then `job` never runs. The job's own captures are destroyed on its thread before it counts
// as finished.
void start_worker(std::function<void()> job);

// Waits until every job started by start_worker has finished, at most `limit`; true when none is left.
bool wait_for_workers(std::chrono::milliseconds limit);

// The jobs running now.
int running_workers();
