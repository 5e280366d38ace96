#pragma once
// Temporary files that a write killed half-way leaves behind (a copy of the database, an archive or a report not yet
// complete), and their removal at the next start. Only files of the program's own naming are ever removed.

#include <QString>
#include <QStringList>

// A note, for as long as this lives, that the program is writing `target` through temporary files beside it (its
// own "<name>.part-XXXXXXXX", or the ZIP library's "<name>.XXXXXX"). The note is a small file in the database
// folder; a write that ends, well or not, removes it, so a note found at start names a write that was killed.
// Never fails: without the note only the next start's clean-up beside that target is lost.
class PendingWrite
{
  public:
    explicit PendingWrite(const QString &target);
    ~PendingWrite();
    PendingWrite(const PendingWrite &) = delete;
    PendingWrite &operator=(const PendingWrite &) = delete;

  private:
    QString m_note;
};

// The start-up clean-up: removes, and logs one line for each, the program's own temporary files left by writes that
// were killed: "<database>.part-XXXXXXXX" and the folder check's probe in the database folder, "*.part-XXXXXXXX"
// in "Backup", the extraction's files in "temp_restore", and beside the target of every note left behind the
// temporaries named after that target and made after the note; then the notes. Returns the paths removed.
QStringList remove_leftovers();
