#include "db/time_bound.h"

#include <sqlite3.h>

namespace {

// The engine calls this every so many steps of a statement; non-zero stops the statement.
int past_deadline(void *bound)
{
    return static_cast<const TimeBound *>(bound)->expired() ? 1 : 0;
}

// Steps of the engine's virtual machine between two looks at the clock: a few microseconds' work.
constexpr int kStepsBetweenChecks = 1000;

} // namespace

TimeBound::TimeBound(SQLite::Database &connection, int ms)
    : m_connection(connection)
    , m_deadline(std::chrono::steady_clock::now() + std::chrono::milliseconds(ms))
    , m_set(ms > 0)
{
    if (m_set) {
        sqlite3_progress_handler(m_connection.getHandle(), kStepsBetweenChecks, past_deadline, this);
    }
}

TimeBound::~TimeBound()
{
    if (m_set) {
        sqlite3_progress_handler(m_connection.getHandle(), 0, nullptr, nullptr);
    }
}

bool TimeBound::expired() const
{
    return m_set && std::chrono::steady_clock::now() >= m_deadline;
}
