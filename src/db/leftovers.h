#pragma once
// Temporary files that a write killed half-way leaves behind (a copy of the database, an archive or a report not yet
// complete), and their removal at the next start. Only files of the program's own naming are ever removed.

#include "shell/outcome.h"

#include <QString>
#include <QStringList>

// A temporary made beside a write's target, or why none could be made.
struct Temporary : Outcome {
    QString path;

    static Temporary success(const QString &path) { return {{true, QString()}, path}; }
    static Temporary failure(const QString &why) { return {{false, why}, QString()}; }
};

// A note, for as long as this lives, of the temporaries a write makes beside its target `target`: the write asks
// it for them, so that the note holds their exact names, "<name>.part-" and eight hex digits, and nothing else.
// The note is a small file in the database folder; a write that ends, well or not, removes it, so a note found at
// start names the temporaries of a write that was killed, and only those are removed. Never fails the write:
// without the note only the next start's clean-up of them is lost.
class PendingWrite
{
  public:
    explicit PendingWrite(const QString &target);
    ~PendingWrite();
    PendingWrite(const PendingWrite &) = delete;
    PendingWrite &operator=(const PendingWrite &) = delete;

    // A new, empty file of a name nobody uses yet beside the target, on the same volume, noted.
    Temporary new_file();
    // A new, empty folder beside the target, noted: for a writer (the ZIP library) that makes temporaries of its own
    // naming beside the file it writes, which then all lie in this folder.
    Temporary new_folder();

  private:
    Temporary make(bool folder);
    void note(const QString &temporary);

    QString m_target;
    QString m_note;
    QStringList m_temporaries;
};

// The start-up clean-up: removes, and logs one line for each, the program's own temporary files left by writes that
// were killed: "<database>.part-XXXXXXXX" and the folder check's probe in the database folder, "*.part-XXXXXXXX"
// in "Backup", the extraction's files in "temp_restore", and the temporaries every note left behind names (a noted
// folder with the files in it); then the notes. Nothing else beside a write's target is touched, whatever its name.
// Returns the paths removed.
QStringList remove_leftovers();
