#pragma once
// The name of one user's program in one folder, and the lock that tells which program is the folder's. The lock is
// the system's own file lock (FileLock) on a file in the temporary folder of that name, held for the whole run; the
// system lets go of it when the process ends, however it ends, so the lock of a program that crashed, was killed
// or died in a power cut is taken over at once. Nothing here needs a socket: start-up decides who is first with
// this alone (SingleInstance, single_instance.h, does the talking).

#include <QString>

// The name of the lock and the socket of one user's program in one folder: "veltrum-" and 32 hexadecimal digits
// from the user and the folder. `folder` is a canonical path; on Windows, where paths differ in case only for
// the eye, its case is folded.
QString instance_name(const QString &user, const QString &folder);
// The name for the current user and `folder` (its canonical path; the absolute path when it has none).
QString instance_name_for_folder(const QString &folder);
// The lock file of the program named `name`.
QString program_lock_path(const QString &name);

// The lock file this program holds as its folder's program; empty when it holds none. A file the program leaves
// for a later start (the running session's checkpoint) names it, so that a start can tell a program that still
// runs from one that is gone.
QString held_program_lock();
// Set by the folder's program on taking its lock, cleared (empty) when it lets go; on the UI thread, before any
// thread that reads it starts.
void set_held_program_lock(const QString &path);
// Whether the program holding the lock file at `path` still runs. False for an empty path, a missing file, a path
// that is not a folder program's lock in the temporary folder (it is not opened), and this program's own lock: the
// program that named it before is gone, since this one holds it now.
bool program_running(const QString &path);

// Platform parts (single_instance_posix.cpp, single_instance_win.cpp).
namespace single_instance_platform {
// Who the user is, for the name: the user id on POSIX, the domain and user name on Windows.
QString user_key();
// The folder as the name sees it: its case folded on Windows.
QString folder_key(const QString &canonical);
// Whether the socket is made reachable by the user alone (POSIX); otherwise it keeps the system's default
// security (Windows: the pipe's, the user who made it, the system and the administrators).
bool socket_for_user_alone();
// Lets the program asked to show its window take the foreground (Windows hands it only to the program in front,
// which a second start is); nothing elsewhere.
void allow_others_forward();
} // namespace single_instance_platform
