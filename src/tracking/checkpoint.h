#pragma once
// The checkpoint of a running session: a small file beside the database that says which project has been timed
// since when, so that a session cut off by a crash, a kill or a power cut is recorded at the next start instead of
// being lost.
//
// The file, "session.checkpoint" in the database folder, is one JSON object in UTF-8:
//   {"format": "veltrum-sessio", "versio": 1, "projecte": "...", "dia": "5/3/2024", "segons": 754,
//    "escrit": "2024-03-05T14:07:09"}
// `programa`, when the program holds its working folder, is the lock file it holds while it runs (program_lock.h).
// `projecte` is the project timed, `dia` the day text of the day it is recorded under (the day of start; after
// midnight the new day, the part before it being recorded already), `segons` the session's whole seconds on that
// day at the moment of writing, `escrit` that moment (local time, for the log only). While a checkpoint is being
// recorded it also holds `"registre": {"temps_id": 12, "tempdia": "03:12:34"}`: the session row and the day's total it
// is being recorded as, so that a checkpoint still there after that commit is not recorded twice.
//
// How a checkpoint left behind is recorded, in one transaction:
// - the session: one `temps` row (day, project, duration text of `segons`), none for the project "No";
// - the day's total: every `tempdia` row of its day gets the stored total plus `segons`, or one row is added when
//   the day has none. The stored total is the day's first row, as the start-up load reads it (zero when there is
//   none). A stored total the program cannot read is left as it is: the session gets its row alone, and a
//   checkpoint of the project "No", which would have only the total to go to, stays for a later start. The seconds are
//   added, not compared: each Stop and the exit write the daily counter, which holds the stored total plus what that
//   run counted, so after a cut-off session the stored total is the one of the last Stop (or exit, or recovery) of that
//   day and lacks exactly the session's seconds; a later run of the same day loads a total without them as well. They
//   are added once: the checkpoint is removed after the commit, and if the removal is lost (a crash or a power cut
//   right after the commit) the `registre` written before the commit shows the session as recorded: its `temps` row is
//   there (for "No": the day's total is the one recorded), so the checkpoint is only removed.
// A checkpoint whose program still runs is never recovered: it is a session being timed, not one left behind (a
// program holds its folder alone, but the same folder may be reached by another path, a mapped drive). A window
// whose first write finds "session.checkpoint" in such a program's use writes under "session-<n>.checkpoint".
// A checkpoint of zero seconds (a session cut off before its first 30 s) records nothing and is removed.
// A damaged checkpoint (not readable, not the format above, an invalid day text, a negative or implausible number
// of seconds, an empty project name) is logged and renamed "<name>.damaged", and nothing is written.
// A checkpoint that cannot be recorded now (no connection, the database locked or failing) is logged and stays
// for the next start.
//
// The window's part, all on the UI thread: recover() once at start-up, before the start-up workers read today's
// total; write() at Start and every 30 s while the session runs; remove() once a Stop, the exit or a window-manager
// close has recorded the session (whether or not its writes succeeded: those report themselves). A checkpoint whose
// removal fails after a Stop would be recorded once more at the next start; the failure is logged.

#include "db/db_manager.h"

#include <QList>
#include <QString>

#include <optional>

struct CheckpointData {
    QString projecte;
    QString dia;       // day text of the day the seconds are recorded under
    qint64 segons = 0; // the session's whole seconds
};

// What a recovery did, for the window to tell the user.
struct CheckpointRecovery {
    QList<CheckpointData> recorded; // sessions recorded (or found recorded) now
    int set_aside = 0;              // damaged checkpoints renamed "....damaged"
    int kept = 0;                   // checkpoints that could not be recorded now; tried again at the next start
    int in_use = 0;                 // checkpoints of sessions a running program is timing: not touched
};

// A checkpoint read back: its data, or why it is damaged.
struct CheckpointFile {
    std::optional<CheckpointData> data;
    QString error;
    QString escrit;   // when it was written, as stored
    QString programa; // the lock its program held, as stored; empty when none
    // The `registre` part, when the file was being recorded.
    std::optional<qint64> temps_id; // 0 when no session row was to be written (project "No")
    std::optional<QString> tempdia;
};

// A checkpoint is a few hundred bytes; a larger file is refused unread.
constexpr qint64 kMaxCheckpointSize = qint64(1024) * 1024;
// No session is longer than this; a larger count is a damaged file.
constexpr qint64 kMaxCheckpointSeconds = 366LL * 24 * 3600;

class SessionCheckpoint
{
  public:
    // The checkpoint in `folder` (the database folder, "bd", by default).
    explicit SessionCheckpoint(QString folder = QString());

    // The file this object writes: "<folder>/session.checkpoint", or "<folder>/session-<n>.checkpoint" when a
    // running program was timing a session under that name at this session's first write.
    QString path() const;

    // Writes the running session's checkpoint, replacing the one before it atomically (the old one stays whole
    // when the write fails). `seconds` is the project counter's value; it is stored as the whole seconds Stop would
    // record. A checkpoint left behind by an earlier run (one this object did not write) is first moved aside to
    // "session-<n>.checkpoint", so that it is still recorded at the next start. False when nothing was written
    // (logged with "Error desant el punt de control de la sessió: ").
    bool write(const QString &projecte, const QString &dia, double seconds);

    // Removes the checkpoint this object wrote; one it did not write (left for the next start) is not touched.
    // False when it could not be removed (logged with "Error esborrant el punt de control de la sessió: ").
    bool remove();

    // Leaves the checkpoint this object wrote for the next start, as if an earlier run had left it: the next
    // write() moves it aside instead of replacing it, and remove() no longer touches it. The log says which one is
    // kept: the last one written, or the one before it when the last write failed.
    void keep();

    // The whole seconds of the checkpoint this object wrote last, as the file holds them; 0 when it holds none.
    qint64 written_seconds() const { return m_written ? m_writtenSeconds : 0; }

    // Records every checkpoint left behind in the folder ("session.checkpoint" and "session-<n>.checkpoint"),
    // each in one transaction through `db`, as described above.
    CheckpointRecovery recover(const Connexio &db);

  private:
    QString m_folder;
    bool m_written = false; // the file at path() is this object's
    QString m_path;         // set when path() is not "session.checkpoint"
    qint64 m_writtenSeconds = 0;
    // The last write failed: the file holds the checkpoint written before it.
    bool m_lastWriteFailed = false;
};

// Reads and checks a checkpoint file.
CheckpointFile read_checkpoint(const QString &path);
