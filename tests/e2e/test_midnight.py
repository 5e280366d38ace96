#!/usr/bin/python3
"""The day changing at midnight while the real veltrum runs: the program under Debian's faketime (its system clock
set to a few seconds before midnight and running on, its monotonic clock left real) on a private X server with
openbox, driven by xdotool; the database read back with sqlite3.

Usage: test_midnight.py --program PATH/TO/veltrum --source REPO_DIR [--shots DIR]

Each case starts the program at 23:59:45 on Monday 4/1/2027, a day with 01:00:00 already stored:
- left alone over midnight, then a session: the ended day keeps its total, the session and the new total go under
  Tuesday 5/1/2027;
- a session running over midnight: the part before is recorded under Monday with Monday's total, the rest under
  Tuesday at Stop.
Pictures of the main window go to DIR (default: BUILD_DIR/screenshots/midnight, beside the program).
"""

import subprocess
import sys
import time
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent))
import xsession as xs  # noqa: E402
from xsession import check  # noqa: E402

START = "2027-01-04 23:59:45"
TO_MIDNIGHT = 15       # seconds from the start to midnight
MONDAY, TUESDAY = "4/1/2027", "5/1/2027"
STORED = "01:00:00"    # Monday's total before the program starts


def seconds(duration):
    h, m, s = (int(part) for part in duration.split(":"))
    return h * 3600 + m * 60 + s


def faketime_library():
    """libfaketime as Debian's faketime uses it, the version for programs with threads."""
    found = sorted(Path("/usr/lib").glob("*/faketime/libfaketimeMT.so.1"))
    check(found, "libfaketimeMT.so.1 not found (Debian's faketime package)")
    return found[0]


def preload_list(program):
    """libfaketime for the program, after AddressSanitizer's runtime where the program is built with it (that
    runtime must come first of all)."""
    listed = subprocess.run(["ldd", str(program)], stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True).stdout
    runtimes = [line.split("=>")[1].split()[0] for line in listed.splitlines()
                if "=>" in line and line.strip().startswith("libasan.so")]
    return " ".join(runtimes + [str(faketime_library())])


class Program(xs.Program):
    """xs.Program with veltrum's system clock starting at START and running on, its monotonic clock real. The
    clock is set as Debian's faketime sets it, in the program's environment only (faketime itself would start the
    program as its child, and the tools that look for the program's windows by its process need its own)."""

    def __init__(self, program, workdir, env, shots):
        self.midnight = time.monotonic() + TO_MIDNIGHT
        self.program_env = dict(env, LD_PRELOAD=preload_list(program), FAKETIME=f"@{START}",
                                FAKETIME_DONT_FAKE_MONOTONIC="1", FAKETIME_NO_CACHE="1")
        super().__init__(program, workdir, env, shots)

    def launch(self, program, workdir):
        return subprocess.Popen([str(program)], cwd=str(workdir), env=self.program_env, stdin=subprocess.DEVNULL,
                                stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, text=True)


def wait_until_after_midnight(app, seconds_after):
    time.sleep(max(0.0, app.midnight + seconds_after - time.monotonic()))
    check(app.running(), f"the program ended (status {app.proc.returncode}) at midnight: {app.stderr!r}")


def choose_alfa(app):
    app.keys("key", "a")
    app.wait_popup(True, "the list opening as a is typed")
    app.keys("key", "Escape")
    app.wait_popup(False, "the list closing on Escape")


def idle_over_midnight(app):
    wait_until_after_midnight(app, 2)
    choose_alfa(app)
    app.keys("key", "Tab", "space")
    time.sleep(3)
    shot = app.shot("midnight-after.png")
    app.keys("key", "Tab", "space")
    rows = xs.wait_until(lambda: app.query("SELECT dia, projecte, temps FROM temps ORDER BY id"), Program.STEP_DEADLINE)
    check(rows, "no session recorded after Start and Stop")
    app.escape_ends()
    check(len(rows) == 1 and rows[0][:2] == [TUESDAY, "Alfa"] and seconds(rows[0][2]) >= 2,
          f"temps {rows} (expected one session of Alfa on {TUESDAY})")
    daily = app.daily_rows()
    check(daily == [[MONDAY, STORED], [TUESDAY, rows[0][2]]], f"tempdia {daily}")
    return f"temps {rows}, tempdia {daily}, picture {shot}"


def session_over_midnight(app):
    choose_alfa(app)
    check(time.monotonic() < app.midnight - 1, "the start-up took until midnight: no session could begin before it")
    app.keys("key", "Tab", "space")
    app.shot("midnight-before.png")
    wait_until_after_midnight(app, 4)
    shot = app.shot("midnight-split.png")
    app.keys("key", "Tab", "space")
    rows = xs.wait_until(lambda: len(app.query("SELECT id FROM temps")) >= 2 and
                         app.query("SELECT dia, projecte, temps FROM temps ORDER BY id"), Program.STEP_DEADLINE)
    check(rows, f"temps {app.query('SELECT dia, projecte, temps FROM temps ORDER BY id')} (expected two parts)")
    app.escape_ends()
    check([row[:2] for row in rows] == [[MONDAY, "Alfa"], [TUESDAY, "Alfa"]], f"temps {rows}")
    before, after = seconds(rows[0][2]), seconds(rows[1][2])
    check(before >= 1 and after >= 3, f"the parts {rows[0][2]} and {rows[1][2]} (expected a few seconds each)")
    daily = app.daily_rows()
    expected = [[MONDAY, duration(seconds(STORED) + before)], [TUESDAY, rows[1][2]]]
    check(daily == expected, f"tempdia {daily} (expected {expected})")
    return f"temps {rows}, tempdia {daily}, picture {shot}"


def duration(total):
    return f"{total // 3600:02d}:{total % 3600 // 60:02d}:{total % 60:02d}"


CASES = [
    ("left alone over midnight, then a session", idle_over_midnight),
    ("a session running over midnight", session_over_midnight),
]


def started(case):
    """The case's body: the program started on the selector's projects with Monday's total stored, its clock
    before midnight, and ended whatever the case saw."""
    def body(r):
        app = None
        try:
            workdir = r.prepare(overrides={"any_actual": "2027"})
            db = xs.selector_database(workdir)
            xs.sqlite(db, f"INSERT INTO tempdia(dia, temps) VALUES('{MONDAY}', '{STORED}');")
            shots = r.args.shots / f"case{r.number:02d}"
            shots.mkdir(parents=True, exist_ok=True)
            app = Program(r.args.program, workdir, r.env, shots)
            app.wait_projects_offered()
            return case(app)
        finally:
            if app is not None:
                app.kill()
    return body


if __name__ == "__main__":
    sys.exit(xs.main(__doc__, "midnight", [xs.Case(name, started(case)) for name, case in CASES]))
