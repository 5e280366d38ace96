#!/usr/bin/python3
"""The archive export and import of the real veltrum program under a private X server with openbox, driven by
xdotool through the real Qt file dialogs.

Usage: test_archive.py --program PATH/TO/veltrum --source REPO_DIR [--shots FOLDER]

The export is refused over the live database (typed into the save dialog, Qt's overwrite question answered Yes)
with an error box, and the database stays as it was; an export to a new name writes an archive that Python's
zipfile and sqlite3 read back. An archive whose database has a trigger on the sessions table is refused with an
error box and leaves nothing in the extraction folder; the archive written before is imported back. With the
extraction folder on a full tmpfs (where one can be mounted) a large archive is refused at once for want of space.
An export killed half-way leaves a copy of the database and the ZIP library's temporary; the next start removes both.
The screenshots are kept in FOLDER (default: BUILD_DIR/screenshots/archive, beside the program).
"""

import os
import shutil
import signal
import sqlite3
import subprocess
import sys
import time
import zipfile
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent))
import xsession as xs  # noqa: E402
from xsession import check  # noqa: E402

WINDOW_DEADLINE = 60
STEP_DEADLINE = 20


def make_database(path, sql):
    con = sqlite3.connect(path)
    con.executescript(xs.TABLE_STATEMENTS + sql)
    con.commit()
    con.close()


def archive_of(source, sql, archive, compression):
    """An archive holding, as veltrumbd.db, a database made at `source` of the tables and `sql`."""
    make_database(source, sql)
    with zipfile.ZipFile(archive, "w", compression) as z:
        z.write(source, "veltrumbd.db")
    return archive


class Session(xs.Session):
    """The program with the archive runs' deadlines, a moment after each key and text for the file dialogs, and
    the Database menu's dialogs and boxes."""

    def __init__(self, program, workdir, env, shots):
        super().__init__(program, workdir, env, shots, WINDOW_DEADLINE, STEP_DEADLINE)

    def keys(self, window, *keys):
        check(xs.activate(self.env, window), f"window {window} could not be made active")
        for key in keys:
            xs.run(["xdotool", "key", "--clearmodifiers", key], self.env)
            time.sleep(0.25)

    def type(self, window, text):
        check(xs.activate(self.env, window), f"window {window} could not be made active")
        xs.run(["xdotool", "type", "--delay", "20", text], self.env)
        time.sleep(0.25)

    def others(self):
        return [w for w in xs.visible_windows(self.env, ".") if w != self.main]

    def file_dialog(self, menu_key, title_re, path):
        """Runs a Database menu command and types `path` into its file dialog, then Return."""
        self.keys(self.main, "alt+b", menu_key)
        dialog = self.new_window(title_re=title_re)
        self.type(dialog, str(path))
        self.keys(dialog, "Return")
        return dialog

    def box(self, title_re, name):
        box = self.new_window(title_re=title_re)
        self.shot(box, name)
        self.keys(box, "Return")
        check(self.gone(box), f"the box {title_re} did not close")

    def command_done(self):
        """Waits until no window but the main one is shown."""
        check(xs.wait_until(lambda: not self.others(), STEP_DEADLINE, 0.1),
              f"windows still open: {self.others()}")

    def projects(self):
        return [row[0] for row in xs.sqlite(self.db, "SELECT nom FROM projectes ORDER BY id")]

    def close(self):
        """Escape for every dialog or box still open, then for the main window."""
        if self.proc.poll() is None:
            try:
                for window in self.others():
                    self.keys(window, "Escape")
                self.keys(self.main, "Escape")
                self.proc.wait(timeout=10)
            except Exception:
                pass
        xs.stop_process(self.proc)


def export_over_the_database(s):
    before = s.db.read_bytes()
    dialog = s.file_dialog("e", "^Desa com a$", s.db)
    # Qt's own question over an existing file, in a window of the dialog's title.
    question = xs.wait_until(lambda: [w for w in xs.visible_windows(s.env, "^Desa com a$") if w != dialog],
                             STEP_DEADLINE, 0.1)
    if question:
        s.keys(question[0], "alt+s")
    s.box("^Error en exportar$", "export-over-the-database.png")
    s.command_done()
    check(s.db.read_bytes() == before, "the database changed")
    return "an export over the live database is refused with an error box and changes nothing"


def export_and_read_back(s, archive):
    s.file_dialog("e", "^Desa com a$", archive)
    s.command_done()
    check(xs.wait_until(archive.exists, STEP_DEADLINE, 0.1), f"{archive} was not written")
    with zipfile.ZipFile(archive) as z:
        check(z.namelist() == ["veltrumbd.db"], f"members {z.namelist()}")
        check(z.testzip() is None, "the archive fails its CRC test")
        extracted = archive.parent / "read-back"
        z.extractall(extracted)
    names = [r[0] for r in xs.sqlite(extracted / "veltrumbd.db", "SELECT nom FROM projectes ORDER BY id")]
    check(names == ["Alfa"], f"projects in the archive {names}")
    return "an export to a new name is read back by zipfile and sqlite3"


def hostile_import(s, folder):
    archive = archive_of(folder / "veltrumbd.db", "INSERT INTO projectes(nom) VALUES('Hostil');"
                         "CREATE TRIGGER no_stop BEFORE INSERT ON temps BEGIN SELECT RAISE(ABORT, 'no'); END;",
                         folder / "trigger.zip", zipfile.ZIP_DEFLATED)
    before = s.db.read_bytes()
    s.file_dialog("r", "^Obre$", archive)
    s.box("^Error en restaurar$", "import-trigger.png")
    s.command_done()
    check(s.db.read_bytes() == before, "the database changed")
    left = sorted(os.listdir(s.workdir / "temp_restore"))
    check(left == [], f"left in temp_restore: {left}")
    return "an archive whose database has a trigger on a table is refused and leaves nothing behind"


def import_back(s, archive):
    xs.sqlite(s.db, "INSERT INTO projectes(nom) VALUES('Nou')")
    check(s.projects() == ["Alfa", "Nou"], f"projects {s.projects()}")
    s.file_dialog("r", "^Obre$", archive)
    # The box names the archive the replaced database was kept in.
    s.box("^Còpia restaurada$", "import-kept.png")
    s.command_done()
    check(xs.wait_until(lambda: s.projects() == ["Alfa"], STEP_DEADLINE, 0.2), f"projects {s.projects()}")
    kept = sorted(p.name for p in (s.workdir / "Backup").iterdir())
    check(len(kept) == 1 and kept[0].endswith(".zip"), f"Backup holds {kept}")
    check(not (s.workdir / "temp_restore").exists(), "temp_restore stays after a successful import")
    return "the archive written before is imported back; the replaced database is kept"


def import_into_a_full_disk(s, folder):
    archive = archive_of(folder / "big.db", "CREATE TABLE pes(b blob); WITH RECURSIVE n(x) AS (SELECT 1 UNION ALL "
                         "SELECT x + 1 FROM n WHERE x < 8) INSERT INTO pes SELECT randomblob(1000000) FROM n;",
                         folder / "big.zip", zipfile.ZIP_STORED)
    extraction = s.workdir / "temp_restore"
    extraction.mkdir(exist_ok=True)
    if subprocess.run(["mount", "-t", "tmpfs", "-o", "size=1m", "tmpfs", str(extraction)],
                      stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL).returncode != 0:
        return "skipped: no small tmpfs can be mounted here (it needs root)"
    try:
        before = s.db.read_bytes()
        s.file_dialog("r", "^Obre$", archive)
        s.box("^Error en restaurar$", "import-full-disk.png")
        s.command_done()
        check(s.db.read_bytes() == before, "the database changed")
        check(os.listdir(extraction) == [], f"left in temp_restore: {os.listdir(extraction)}")
    finally:
        subprocess.run(["umount", "-l", str(extraction)])
    return "a member larger than the free space is refused"


def killed_export(s, folder):
    """A database large enough that the export takes a while; the program is killed once the ZIP library's
    temporary shows, and started again."""
    xs.sqlite(s.db, "CREATE TABLE IF NOT EXISTS pes(b blob); WITH RECURSIVE n(x) AS (SELECT 1 UNION ALL "
                    "SELECT x + 1 FROM n WHERE x < 80) INSERT INTO pes SELECT randomblob(1000000) FROM n;")
    out = folder / "killed"
    out.mkdir()
    s.file_dialog("e", "^Desa com a$", out / "x.zip")
    temporaries = xs.wait_until(lambda: [p for p in os.listdir(out) if p.startswith("x.zip.")], STEP_DEADLINE, 0.01)
    check(temporaries, f"the export left no temporary to kill it at ({os.listdir(out)})")
    s.proc.send_signal(signal.SIGKILL)
    s.proc.wait()
    parts = [p for p in os.listdir(s.workdir / "bd") if ".part-" in p]
    check(parts, f"no copy of the database beside it after the kill: {os.listdir(s.workdir / 'bd')}")
    s.start()
    check(xs.wait_until(lambda: not os.listdir(out), STEP_DEADLINE, 0.1), f"left beside the archive: {os.listdir(out)}")
    check(sorted(os.listdir(s.workdir / "bd")) == ["veltrumbd.db"], f"bd holds {os.listdir(s.workdir / 'bd')}")
    return "what an export killed half-way left is removed at the next start"


def run(r):
    workdir = r.prepare()
    files = r.folder("files")
    r.finally_do(lambda: shutil.rmtree(files, ignore_errors=True))
    s = r.session = Session(r.args.program, workdir, r.env, r.args.shots)
    xs.sqlite(s.db, "INSERT INTO projectes(nom) VALUES('Alfa')")
    archive = files / "Veltrum_backup.zip"
    steps = [export_over_the_database(s),
             export_and_read_back(s, archive),
             hostile_import(s, files),
             import_back(s, archive),
             import_into_a_full_disk(s, files),
             killed_export(s, files)]
    check(s.proc.poll() is None, "the program ended during the commands")
    return steps


if __name__ == "__main__":
    sys.exit(xs.main(__doc__, "archive", [xs.Case("export and import", run)]))
