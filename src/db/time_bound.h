#pragma once
// A limit on how long the statements of one connection may compute: past it, the engine stops the statement that
// is running, which then fails with SQLITE_INTERRUPT ("interrupted"). Waits for a lock held by another program are
// not counted; the busy timeout bounds those.

#include <SQLiteCpp/Database.h>

#include <chrono>

class TimeBound
{
  public:
    // No limit when `ms` is zero or less.
    TimeBound(SQLite::Database &connection, int ms);
    ~TimeBound();
    TimeBound(const TimeBound &) = delete;
    TimeBound &operator=(const TimeBound &) = delete;

    // Whether the limit has passed.
    bool expired() const;

  private:
    SQLite::Database &m_connection;
    std::chrono::steady_clock::time_point m_deadline;
    bool m_set = false;
};
