#!/usr/bin/python3
"""One program per working folder: the real veltrum started twice under a private X server with openbox.

Usage: test_instance.py --program PATH/TO/veltrum --source REPO_DIR [--shots DIR]

Cases, each in fresh working folders whose database holds the project Alfa:
- a second start in the folder of a program timing a session (its checkpoint holding its first half minute) ends at once
  with status 0 and brings the first window, minimised before, forward as the active window; it writes nothing
  and records nothing: the exit of the first program then records the session once, and the day's total is that
  session;
- programs in two folders run side by side, each with its own window and its own exit save;
- a program killed with SIGKILL during a session leaves its folder free: the next start there shows its window,
  and records the killed session's checkpoint once;
- a second start in the folder of a program that does not answer (stopped with SIGSTOP) says so in a box and ends
  with a failure status, touching nothing; the first program goes on once it is let go.
Pictures go to DIR (default: BUILD_DIR/screenshots/instance, beside the program).
"""

import json
import signal
import subprocess
import sys
import tempfile
import time
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent))
import xsession as xs  # noqa: E402
from xsession import CaseFailed, check  # noqa: E402

LOAD_DEADLINE = 30    # seconds for the selector to offer the stored projects
STEP_DEADLINE = 10    # seconds for a key's visible effect
SECOND_DEADLINE = 15  # seconds for a second start to end
CHECKPOINT_DEADLINE = 60  # seconds for the running session's checkpoint to hold its first half minute
BOX_TITLE_RE = "^Veltrum ja és obert$"


def prepare(root, source, url):
    work = xs.prepare_workdir(root, source, url)
    db = work / "bd" / "veltrumbd.db"
    db.parent.mkdir()
    xs.sqlite(db, xs.TABLE_STATEMENTS + "INSERT INTO projectes(nom) VALUES('Alfa');")
    return work


class Program:
    """One start of veltrum in a working folder, its window, its database and the keyboard of its user."""

    def __init__(self, program, workdir, env):
        self.env = env
        self.workdir = Path(workdir)
        self.db = self.workdir / "bd" / "veltrumbd.db"
        self.checkpoint = self.workdir / "bd" / "session.checkpoint"
        self.started = xs.Started([program], workdir, env)
        self.proc = self.started.proc
        self.window = None

    def shows(self, known=()):
        """Waits for the program's one main window (not one of `known`)."""
        def mine():
            if self.proc.poll() is not None:
                return True
            return [w for w in xs.visible_windows(self.env) if w not in known]
        found = xs.wait_until(mine, self.started.window_deadline, 0.1)
        check(found and found is not True,
              f"no new main window (status {self.proc.poll()}, stderr {self.started.stderr.strip()!r})")
        check(len(found) == 1, f"more than one new main window: {found}")
        self.window = found[0]
        return self.window

    def running(self):
        return self.proc.poll() is None

    def popups(self):
        result = xs.run(["xdotool", "search", "--onlyvisible", "--pid", str(self.proc.pid)], self.env)
        ids = [int(w) for w in result.stdout.split()] if result.returncode == 0 else []
        return [w for w in ids if w != self.window]

    def keys(self, *keys):
        check(xs.activate(self.env, self.window), f"window {self.window} could not be made the active window")
        for key in keys:
            xs.press_key(self.env, key)

    def query(self, sql):
        result = subprocess.run(["sqlite3", "-batch", "-cmd", ".timeout 5000", "-separator", "|", str(self.db), sql],
                                stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True, timeout=30)
        check(result.returncode == 0, f"sqlite3 {self.db}: {result.stderr.strip()}")
        return result.stdout.splitlines()

    def sessions(self):
        return self.query("SELECT dia, projecte, temps FROM temps ORDER BY id")

    def daily_rows(self):
        return self.query("SELECT dia, temps FROM tempdia ORDER BY id")

    def start_session(self):
        """Chooses Alfa (once the list has loaded) and presses Start, all from the keyboard; waits for the
        session's checkpoint."""
        def chosen():
            if not self.running():
                return True
            self.keys("Tab", "a")
            if not xs.wait_until(self.popups, 1):
                return False
            self.keys("Escape")
            return xs.wait_until(lambda: not self.popups(), 2)
        check(xs.wait_until(chosen, LOAD_DEADLINE, 0.2) and self.running(),
              f"Alfa could not be chosen (running: {self.running()})")
        self.keys("Tab", "space")
        check(xs.wait_until(self.checkpoint.exists, STEP_DEADLINE), "Start from the keyboard started no session")

    def checkpoint_seconds(self):
        try:
            return json.loads(self.checkpoint.read_text(encoding="utf-8"))["segons"]
        except (OSError, ValueError, KeyError):
            return None

    def wait_checkpoint_seconds(self, at_least):
        seconds = xs.wait_until(lambda: (self.checkpoint_seconds() or 0) >= at_least and self.checkpoint_seconds(),
                                CHECKPOINT_DEADLINE, 0.5)
        check(seconds, f"the checkpoint never held {at_least} s ({self.checkpoint_seconds()})")
        return seconds

    def exit(self):
        """Escape: the exit save, then the end of the process with status 0."""
        self.keys("Escape")
        status = self.started.finish(SECOND_DEADLINE)
        check(status == 0, f"exit status {status} after Escape (stderr {self.started.stderr.strip()!r})")

    def kill(self):
        if self.proc.poll() is None:
            self.proc.send_signal(signal.SIGCONT)
        self.started.kill()


def log_text(env):
    log = Path(env["XDG_DATA_HOME"]) / "Veltrum" / "file.log"
    return log.read_text(encoding="utf-8", errors="replace") if log.exists() else ""


def second_start_shows_first(ctx):
    work = prepare(ctx.root / "work", ctx.args.source, ctx.endpoint.url)
    first = ctx.program(work)
    window = first.shows()
    first.start_session()
    held = first.wait_checkpoint_seconds(20)
    xs.run(["xdotool", "windowminimize", "--sync", str(window)], ctx.env)
    check(xs.wait_until(lambda: window not in xs.visible_windows(ctx.env), STEP_DEADLINE),
          "the first window could not be minimised")

    second = ctx.second_start(work)
    status = second.finish(SECOND_DEADLINE)
    check(status == 0, f"the second start ended with status {status} (expected 0; stderr {second.stderr.strip()!r})")
    check(xs.wait_until(lambda: xs.visible_windows(ctx.env) == [window], STEP_DEADLINE),
          f"the first window did not come back (visible: {xs.visible_windows(ctx.env)})")
    check(xs.wait_until(lambda: xs.run(["xdotool", "getactivewindow"], ctx.env).stdout.strip() == str(window),
                        STEP_DEADLINE),
          "the first window came back but is not the active window")
    shot = ctx.shots / "second-start-first-window.png"
    xs.settled_shot(ctx.env, window, shot)
    check(first.sessions() == [] and first.daily_rows() == [],
          f"the second start wrote: temps {first.sessions()}, tempdia {first.daily_rows()}")
    files = sorted(p.name for p in (work / "bd").iterdir() if "checkpoint" in p.name)
    check(files == ["session.checkpoint"], f"checkpoint files after the second start: {files}")
    check("Sessió recuperada" not in log_text(ctx.env), "the second start recovered the running session")

    first.exit()
    sessions, daily = first.sessions(), first.daily_rows()
    check(len(sessions) == 1 and sessions[0].split("|")[1] == "Alfa", f"temps after the exit: {sessions}")
    session_time = sessions[0].split("|")[2]
    check(len(daily) == 1 and daily[0].split("|")[1] == session_time,
          f"tempdia {daily} after one session of {session_time}: the day's total is not that session")
    check(not first.checkpoint.exists(), "the checkpoint outlived the exit")
    return f"checkpoint at {held} s; second start ended 0, first window active again; temps {sessions}, " \
           f"tempdia {daily}; picture {shot}"


def two_folders(ctx):
    works = [prepare(ctx.root / name, ctx.args.source, ctx.endpoint.url) for name in ("one", "two")]
    first = ctx.program(works[0])
    a = first.shows()
    second = ctx.program(works[1])
    b = second.shows(known=[a])
    check(first.running() and second.running(), "one of the two programs ended")
    check(sorted(xs.visible_windows(ctx.env)) == sorted([a, b]), f"windows {xs.visible_windows(ctx.env)}")
    first.exit()
    second.exit()
    rows = [p.daily_rows() for p in (first, second)]
    check(all(len(r) == 1 for r in rows), f"each folder's exit save: {rows}")
    return f"two windows {a} and {b}; exit saves {rows}"


def killed_program_leaves_folder(ctx):
    work = prepare(ctx.root / "work", ctx.args.source, ctx.endpoint.url)
    first = ctx.program(work)
    window = first.shows()
    first.start_session()
    held = first.wait_checkpoint_seconds(20)
    first.proc.send_signal(signal.SIGKILL)
    first.proc.wait(timeout=10)
    held = first.checkpoint_seconds()
    check(xs.wait_until(lambda: window not in xs.visible_windows(ctx.env), STEP_DEADLINE),
          "the killed program's window stayed")

    again = ctx.program(work)
    again.shows()
    sessions = xs.wait_until(again.sessions, STEP_DEADLINE * 2, 0.2)
    check(sessions and len(sessions) == 1, f"temps after the start that followed the kill: {sessions}")
    seconds = sum(int(part) * unit for part, unit in zip(sessions[0].split("|")[2].split(":"), (3600, 60, 1)))
    check(seconds == held, f"recorded {sessions[0]} for a checkpoint of {held} s")
    again.exit()
    check(again.sessions() == sessions, f"temps after the exit: {again.sessions()} (expected {sessions} alone)")
    check(again.daily_rows() and again.daily_rows()[-1].split("|")[1] == sessions[0].split("|")[2],
          f"tempdia {again.daily_rows()} after the recovery of {sessions}")
    return f"killed at a checkpoint of {held} s; the next start showed its window and recorded {sessions}"


def first_does_not_answer(ctx):
    work = prepare(ctx.root / "work", ctx.args.source, ctx.endpoint.url)
    first = ctx.program(work)
    window = first.shows()
    first.proc.send_signal(signal.SIGSTOP)
    try:
        second = ctx.second_start(work)
        boxes = xs.wait_until(lambda: second.proc.poll() is not None or xs.visible_windows(ctx.env, BOX_TITLE_RE),
                              SECOND_DEADLINE, 0.1)
        check(boxes and boxes is not True, f"no box {BOX_TITLE_RE} (status {second.proc.poll()}, "
                                           f"stderr {second.stderr.strip()!r})")
        shot = ctx.shots / "first-does-not-answer.png"
        xs.settled_shot(ctx.env, boxes[0], shot)
        check(xs.activate(ctx.env, boxes[0]), "the box could not be made active")
        xs.press_key(ctx.env, "Return")
        status = second.finish(SECOND_DEADLINE)
        check(status not in (0, None), f"the second start ended with status {status} after its box")
    finally:
        first.proc.send_signal(signal.SIGCONT)
    check(first.daily_rows() == [] and first.sessions() == [], "the refused start wrote to the database")
    check(xs.visible_windows(ctx.env) == [window], f"windows after the refused start: {xs.visible_windows(ctx.env)}")
    first.exit()
    check(len(first.daily_rows()) == 1, f"the first program's exit save after it was let go: {first.daily_rows()}")
    return f"box shown ({shot}), second start ended with status {status}; the first went on"


CASES = [
    ("a second start brings the first window forward", second_start_shows_first),
    ("two folders at once", two_folders),
    ("a program killed with SIGKILL leaves its folder free", killed_program_leaves_folder),
    ("a first program that does not answer", first_does_not_answer),
]


class Context:
    def __init__(self, args, root, endpoint, display):
        self.args = args
        self.root = Path(root)
        self.endpoint = endpoint
        self.shots = args.shots
        self.env = dict(xs.clean_environment(self.root / "home"), DISPLAY=display)
        self.programs = []

    def program(self, work):
        started = Program(self.args.program, work, self.env)
        self.programs.append(started)
        return started

    def second_start(self, work):
        """A start that is expected to end by itself; ended at the case's end whatever happened."""
        started = xs.Started([self.args.program], work, self.env)
        self.programs.append(started)
        return started

    def close(self):
        for started in self.programs:
            if started.proc.poll() is None:
                started.proc.send_signal(signal.SIGCONT)
            started.kill()


def main():
    args = xs.arguments(__doc__, "instance")
    cases = xs.Cases()
    with tempfile.TemporaryDirectory(prefix="veltrum-e2e-instance-") as tmp, xs.VersionEndpoint() as endpoint, \
            xs.XSession(Path(tmp) / "x-home") as x:
        for number, (name, case) in enumerate(CASES):
            ctx = Context(args, Path(tmp) / f"case{number}", endpoint, x.display)

            def run_case(ctx=ctx, case=case):
                try:
                    return case(ctx)
                finally:
                    ctx.close()
            cases.run(name, run_case)
            time.sleep(0.2)
    return cases.verdict(of=len(CASES))


if __name__ == "__main__":
    sys.exit(main())
