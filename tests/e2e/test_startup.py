#!/usr/bin/python3
"""Start-up and shutdown of the real veltrum program under a private X server with openbox.

Usage: test_startup.py --program PATH/TO/veltrum --source REPO_DIR

Each case runs in a fresh temporary working directory with a fresh HOME and XDG_DATA_HOME:
- broken settings, a settings file that is not a regular file (a FIFO, a link to /dev/zero), a missing text table
  or a log that cannot be opened end the start-up, quickly: non-zero status, no main window ever shown, one line
  on stderr that names the cause;
- valid files show the main window at its size, create the database with its three tables and log its path;
  Escape runs the exit operation (status 0, today's total stored), while closing the window through the window
  manager saves nothing.
"""

import datetime
import os
import re
import sys
import time
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent))
import xsession as xs  # noqa: E402
from xsession import check  # noqa: E402

START_FAIL_DEADLINE = 15   # seconds for a refused start to end the process
WINDOW_DEADLINE = 30       # seconds for the main window to show
EXIT_DEADLINE = 15         # seconds for the process to end after Escape or a window-manager close
LOG_LINE = re.compile(r"^\d\d-\d\d-\d\d \d\d:\d\d:\d\d - veltrum - INFO - Ruta base de dades: bd/veltrumbd\.db$")


class Run(xs.Started):
    """One start of the program in a prepared working directory."""

    def __init__(self, program, workdir, env):
        self.workdir = Path(workdir)
        self.started_day = datetime.date.today()
        super().__init__([program], workdir, env, WINDOW_DEADLINE)

    def today_texts(self):
        return {xs.day_text(self.started_day), xs.day_text(datetime.date.today())}

    @property
    def db(self):
        return self.workdir / "bd" / "veltrumbd.db"


# --- refused starts --------------------------------------------------------------------------------------------

def refused_start(program, workdir, env, must_name):
    """The start must end by itself with a failure status, never show the main window, and say why: the one line
    on stderr names `must_name` (a text, or a tuple of texts that must all be there)."""
    run = Run(program, workdir, env)
    seen = []
    try:
        deadline = time.monotonic() + START_FAIL_DEADLINE
        while run.proc.poll() is None and time.monotonic() < deadline:
            seen += xs.visible_windows(env)
            time.sleep(0.05)
        status = run.finish(timeout=0.5)
        check(status is not None, f"still running {START_FAIL_DEADLINE} s after start (expected a refused start)")
    finally:
        run.kill()
    check(not seen, f"a window named {xs.MAIN_TITLE!r} became visible: {sorted(set(seen))}")
    check(status != 0, "exit status 0 (expected a failure status)")
    lines = [line for line in run.stderr.splitlines() if line.strip()]
    check(len(lines) == 1, f"expected one line on stderr, got {len(lines)}: {run.stderr!r}")
    for name in (must_name,) if isinstance(must_name, str) else must_name:
        check(name in lines[0], f"the stderr line does not name {name!r}: {lines[0]!r}")
    check(not run.db.exists(), f"{run.db} was created by a refused start")
    return f"status {status}, stderr: {lines[0]}"


# --- accepted starts -------------------------------------------------------------------------------------------

def check_window_and_files(run, window, env):
    info = xs.window_info(env, window)
    check(info.get("width") == xs.CLIENT_WIDTH,
          f"client area width {info.get('width')} (expected {xs.CLIENT_WIDTH})")
    check(info.get("height", 0) >= xs.CLIENT_HEIGHT,
          f"client area height {info.get('height')} (expected {xs.CLIENT_HEIGHT} + the menu bar)")

    want = ["projectes", "tempdia", "temps"]
    tables = xs.wait_until(lambda: xs.table_names(run.db) == want and want, 20, 0.1)
    check(tables, f"{run.db}: tables {xs.table_names(run.db)} (expected {want})")

    log = Path(env["XDG_DATA_HOME"]) / "Veltrum" / "file.log"
    def log_has_line():
        if not log.exists():
            return False
        return any(LOG_LINE.match(line) for line in log.read_text(errors="replace").splitlines())
    check(xs.wait_until(log_has_line, 10, 0.1),
          f"{log} holds no database path line; content: "
          f"{log.read_text(errors='replace') if log.exists() else '(no file)'!r}")
    return info


def escape_exits_and_saves(program, workdir, env):
    run = Run(program, workdir, env)
    try:
        window = run.main_window()
        info = check_window_and_files(run, window, env)
        check(xs.activate(env, window), f"window {window} could not be made the active window")
        # To the window just made active; never aimed at the window, which is gone by the key's release (see
        # press_key): a stuck Escape would end the next case's program with the exit save.
        xs.press_key(env, "Escape")
        status = run.finish(EXIT_DEADLINE)
        check(status is not None, f"still running {EXIT_DEADLINE} s after Escape")
        check(status == 0, f"exit status {status} after Escape (stderr {run.stderr.strip()!r})")
        # Nothing left held down for the next case's program (its auto-repeat would reach that program).
        held = xs.wait_until(lambda: not xs.keys_down(env), 2) or xs.keys_down(env)
        check(held is True, f"keys left down after the exit: keycodes {held}")
    finally:
        run.kill()
    rows = xs.sqlite(run.db, "SELECT dia, temps FROM tempdia ORDER BY id")
    check(len(rows) == 1 and rows[0][0] in run.today_texts() and rows[0][1] == "00:00:00",
          f"tempdia after Escape: {rows} (expected one row [{xs.day_text(run.started_day)}, 00:00:00])")
    return f"client area {info['width']}x{info['height']}, tempdia {rows}"


def window_manager_close_saves_nothing(program, workdir, env):
    run = Run(program, workdir, env)
    try:
        window = run.main_window()
        check_window_and_files(run, window, env)
        check(xs.activate(env, window), f"window {window} could not be made the active window")
        # openbox's own key binding: the window manager asks the window to close (WM_DELETE_WINDOW).
        xs.run(["xdotool", "key", "alt+F4"], env)
        status = run.finish(EXIT_DEADLINE)
        check(status is not None, f"still running {EXIT_DEADLINE} s after the window manager's close")
        check(status == 0, f"exit status {status} after the window manager's close (stderr {run.stderr.strip()!r})")
    finally:
        run.kill()
    rows = xs.sqlite(run.db, "SELECT dia, temps FROM tempdia ORDER BY id")
    check(rows == [], f"tempdia after a window-manager close: {rows} (expected no row)")
    return "status 0, tempdia empty"


# --- the table of cases ----------------------------------------------------------------------------------------

def refused(**prepare):
    must_name = prepare.pop("must_name")
    return lambda program, workdir, env: refused_start(program, workdir, env, must_name), prepare


def refused_after(change, *must_name):
    """A refused start in a working directory that `change(workdir, env)` has altered after it was prepared."""
    def case(program, workdir, env):
        change(Path(workdir), env)
        return refused_start(program, workdir, env, must_name)
    return case, {}


def config_fifo(workdir, _env):
    # Nobody ever writes into it: opening it for reading would wait for good.
    (workdir / "config.ini").unlink()
    os.mkfifo(workdir / "config.ini")


def config_dev_zero(workdir, _env):
    # Endless zeros: reading it all would grow the process without end.
    (workdir / "config.ini").unlink()
    (workdir / "config.ini").symlink_to("/dev/zero")


def log_folder_is_a_file(_workdir, env):
    (Path(env["XDG_DATA_HOME"]) / "Veltrum").write_text("not a folder\n")


def log_file_is_a_folder(_workdir, env):
    (Path(env["XDG_DATA_HOME"]) / "Veltrum" / "file.log").mkdir(parents=True)


CASES = [
    ("no config.ini", *refused(config=False, must_name="config.ini")),
    *[(f"config.ini without {key}", *refused(drop=(key,), must_name=key)) for key in xs.SETTING_KEYS],
    ("language es_ES without lang/es_ES.json",
     *refused(overrides={"language": "es_ES"}, languages=("ca_ES",), must_name="es_ES")),
    ("config.ini is a FIFO", *refused_after(config_fifo, "config.ini", "FIFO")),
    ("config.ini is a link to /dev/zero", *refused_after(config_dev_zero, "config.ini", "device")),
    ("the log folder is a file", *refused_after(log_folder_is_a_file, "log", "Veltrum")),
    ("file.log is a folder", *refused_after(log_file_is_a_folder, "log", "file.log")),
    ("valid files, Escape", escape_exits_and_saves, {}),
    ("valid files, window-manager close", window_manager_close_saves_nothing, {}),
]


def prepared(case, prepare):
    """The case's body: its working directory laid out with `prepare`'s options."""
    return lambda r: case(r.args.program, r.prepare(**prepare), r.env)


if __name__ == "__main__":
    sys.exit(xs.main(__doc__, "startup", [xs.Case(name, prepared(case, prepare)) for name, case, prepare in CASES],
                     pictures=False))
