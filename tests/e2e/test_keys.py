#!/usr/bin/python3
"""The project selector typed at with real key events: the real veltrum under a private X server with openbox,
driven by xdotool.

Usage: test_keys.py --program PATH/TO/veltrum --source REPO_DIR [--shots DIR]

Each case starts the program in a fresh working directory whose database was made beforehand with sqlite3: the
three tables and the projects Alba, Alfa, Beta, Bosc and Cel. The choice a case makes is checked through what the
program does with it: Start, pressed from the keyboard, runs a session, Stop records it, and the `temps` row names
the project. Cases:
- overlapping letters (b down, e down, b up, e up) choose Bosc;
- Shift let go before its letter (Shift down, a down, Shift up, a up) chooses Alfa;
- Escape with the selector's list open closes the list and the program goes on; Escape with the list closed ends
  it with the exit save;
- the release of a menu mnemonic (Alt+F, I, A: File > Language > Castellà) chooses nothing: the next a typed in
  the selector is still the first a after the list load, Alfa;
- after the rollover command's box (with a session running, answered No), Escape ends the program at once and the
  exit records the session;
- a letter typed at start, without Tab or a click first, reaches the selector once the list has arrived: the first
  b chooses Bosc.
Pictures of the main window go to DIR (default: BUILD_DIR/screenshots/keys, beside the program).
"""

import datetime
import re
import subprocess
import sys
import tempfile
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent))
import xsession as xs  # noqa: E402
from xsession import CaseFailed, check  # noqa: E402

PROJECTS = ("Alba", "Alfa", "Beta", "Bosc", "Cel")
WINDOW_DEADLINE = 30   # seconds for the main window to show
LOAD_DEADLINE = 30     # seconds for the selector to offer the stored projects
STEP_DEADLINE = 10     # seconds for one key's visible effect (the list opening or closing, a row written)
EXIT_DEADLINE = 15     # seconds for the process to end after Escape

# The project counter box, as fractions of the 511 x 258 client area below the menu bar: a spot where a click
# does nothing but close an open popup.
NEUTRAL_SPOT = (0.03 + 0.303 / 2, 0.037 + 0.323 / 2)


def prepare_database(workdir):
    db = Path(workdir) / "bd" / "veltrumbd.db"
    db.parent.mkdir()
    values = ", ".join(f"('{name}')" for name in PROJECTS)
    xs.sqlite(db, xs.TABLE_STATEMENTS + f"INSERT INTO projectes(nom) VALUES {values};")
    return db


class Program:
    """One start of veltrum in a prepared working directory, and the keyboard and mouse of its user."""

    def __init__(self, program, workdir, env, shots):
        self.env = env
        self.shots = shots
        self.workdir = Path(workdir)
        self.db = self.workdir / "bd" / "veltrumbd.db"
        self.started_day = datetime.date.today()
        self.stderr = ""
        self.proc = self.launch(program, workdir)
        windows = xs.wait_until(lambda: self.proc.poll() is not None or xs.visible_windows(env),
                                WINDOW_DEADLINE, 0.1)
        if windows is True or not windows:
            self.kill()
            raise CaseFailed(f"no main window within {WINDOW_DEADLINE} s (status {self.proc.returncode}, "
                             f"stderr {self.stderr.strip()!r})")
        self.window = windows[0]

    def launch(self, program, workdir):
        """The program's process, started in its working directory."""
        return subprocess.Popen([str(program)], cwd=str(workdir), env=self.env, stdin=subprocess.DEVNULL,
                                stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, text=True)

    # --- what the program shows ------------------------------------------------------------------------------

    def running(self):
        return self.proc.poll() is None

    def popups(self):
        """The program's visible windows other than the main window: the selector's list or a menu."""
        result = xs.run(["xdotool", "search", "--onlyvisible", "--pid", str(self.proc.pid)], self.env)
        ids = [int(w) for w in result.stdout.split()] if result.returncode == 0 else []
        return [w for w in ids if w != self.window]

    def wait_popup(self, open_, what):
        seen = xs.wait_until(lambda: bool(self.popups()) == open_ or not self.running(), STEP_DEADLINE)
        check(self.running(), f"the program ended (status {self.proc.returncode}) while waiting for {what}")
        check(seen and bool(self.popups()) == open_, f"{what}: not seen within {STEP_DEADLINE} s")

    def query(self, sql):
        """Rows through the sqlite3 client, waiting out a moment's lock by the program."""
        result = subprocess.run(["sqlite3", "-batch", "-cmd", ".timeout 5000", "-separator", "\t", str(self.db), sql],
                                stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True, timeout=30)
        check(result.returncode == 0, f"sqlite3 {self.db}: {result.stderr.strip()}")
        return [line.split("\t") for line in result.stdout.splitlines()]

    def sessions(self):
        return self.query("SELECT dia, projecte FROM temps ORDER BY id")

    def daily_rows(self):
        return self.query("SELECT dia, temps FROM tempdia ORDER BY id")

    def shot(self, name):
        """A picture of the screen around the main window, open lists and menus included (they are windows of
        their own)."""
        path = Path(self.shots) / name
        info = xs.window_info(self.env, self.window)
        area = f"{info['width']}x{info['height'] + 40}+{info['x']}+{info['y']}"
        result = xs.run(["import", "-window", "root", "-crop", area, "+repage", str(path)], self.env, timeout=60)
        check(result.returncode == 0, f"screenshot {path}: {result.stderr.strip()}")
        return path

    # --- the user's keyboard and mouse -----------------------------------------------------------------------

    def keys(self, *args):
        """xdotool's key commands (key, keydown, keyup and their keys), sent to the active main window as real
        key events."""
        check(xs.activate(self.env, self.window), f"window {self.window} could not be made the active window")
        result = xs.run(["xdotool", *args], self.env)
        check(result.returncode == 0, f"xdotool {' '.join(args)}: {result.stderr.strip()}")

    def click_neutral_spot(self):
        info = xs.window_info(self.env, self.window)
        top = info["y"] + info["height"] - xs.CLIENT_HEIGHT
        x = round(info["x"] + NEUTRAL_SPOT[0] * xs.CLIENT_WIDTH)
        y = round(top + NEUTRAL_SPOT[1] * xs.CLIENT_HEIGHT)
        # No --sync: it waits for a movement, and the pointer may already be there from the case before. The
        # motion and the click reach the server in this order anyway.
        xs.run(["xdotool", "mousemove", str(x), str(y), "click", "1"], self.env)

    def wait_projects_offered(self):
        """Waits for the project list load: Tab puts the focus in the selector once it is enabled, and Backspace
        there opens the full list once it has names (choosing nothing). A click beside the list closes it."""
        def list_opens():
            if not self.running():
                return True
            self.keys("key", "Tab", "BackSpace")
            return bool(xs.wait_until(self.popups, 1))

        opened = xs.wait_until(list_opens, LOAD_DEADLINE, 0.2)
        check(self.running(), f"the program ended (status {self.proc.returncode}) before its projects showed")
        check(opened, f"the selector offered no list within {LOAD_DEADLINE} s")
        self.click_neutral_spot()
        self.wait_popup(False, "the list closing after a click beside it")

    def start_and_stop(self):
        """Start and Stop from the keyboard: Tab to the enabled button, Space to press it. Returns the sessions."""
        before = len(self.sessions())
        self.keys("key", "Tab", "space")
        self.keys("key", "Tab", "space")
        rows = xs.wait_until(lambda: len(self.sessions()) > before and self.sessions(), STEP_DEADLINE)
        check(rows, f"no session recorded after Start and Stop from the keyboard (temps {self.sessions()}); "
                    "Start was not enabled, so no project was chosen")
        return rows

    def escape_ends(self):
        self.keys("key", "Escape")
        try:
            _, self.stderr = self.proc.communicate(timeout=EXIT_DEADLINE)
        except subprocess.TimeoutExpired:
            raise CaseFailed(f"still running {EXIT_DEADLINE} s after Escape with the list closed")
        check(self.proc.returncode == 0, f"exit status {self.proc.returncode} (stderr {self.stderr.strip()!r})")

    def today_texts(self):
        return {xs.day_text(self.started_day), xs.day_text(datetime.date.today())}

    def kill(self):
        if self.proc.poll() is None:
            self.proc.kill()
        try:
            self.stderr = self.proc.communicate(timeout=10)[1] or ""
        except (subprocess.TimeoutExpired, ValueError):
            pass


# --- the cases -------------------------------------------------------------------------------------------------

def chosen_by(key_steps, project, picture):
    """Types `key_steps` into the selector (its list closed), closes the list the typing opened, and checks that
    Start and Stop then record `project`."""
    def case(app):
        app.keys(*key_steps)
        app.wait_popup(True, "the list opening as the letters are typed")
        app.keys("key", "Escape")
        app.wait_popup(False, "the list closing on Escape")
        shot = app.shot(picture)
        rows = app.start_and_stop()
        check(rows[-1][1] == project, f"the session was recorded under {rows[-1][1]!r} (expected {project!r})")
        app.escape_ends()
        return f"temps {rows}, picture {shot}"
    return case


def escape_in_open_list(app):
    app.keys("key", "Tab", "b")
    app.wait_popup(True, "the list opening on b")
    app.shot("keys-list-open.png")
    app.keys("key", "Escape")
    app.wait_popup(False, "the list closing on Escape")
    # The program takes the next key as usual (Backspace takes the buffer back to b and opens the list again):
    # Escape ended nothing and saved nothing.
    app.keys("key", "BackSpace")
    app.wait_popup(True, "the list opening again on Backspace after Escape")
    check(app.running(), f"the program ended (status {app.proc.returncode}) on Escape in the open list")
    check(app.daily_rows() == [], f"tempdia {app.daily_rows()} after Escape in the open list (expected no row)")
    app.keys("key", "Escape")
    app.wait_popup(False, "the list closing on the second Escape")
    check(app.running(), f"the program ended (status {app.proc.returncode}) on Escape in the open list")

    app.escape_ends()
    rows = app.daily_rows()
    check(len(rows) == 1 and rows[0][0] in app.today_texts() and rows[0][1] == "00:00:00",
          f"tempdia after Escape with the list closed: {rows} (expected one row [today, 00:00:00])")
    return f"still running after Escape in the open list; exit save {rows}"


def mnemonic_release(app):
    config = app.workdir / "config.ini"
    app.keys("key", "Tab")
    # The press of a chooses Castellà and closes the menus; its release reaches the selector.
    app.keys("key", "alt+f", "i", "a")
    check(xs.wait_until(lambda: re.search(r"^language\s*=\s*es_ES\s*$", config.read_text(encoding="utf-8"),
                                          re.MULTILINE), STEP_DEADLINE),
          f"File > Language > Castellà did not run: {config.read_text(encoding='utf-8')!r}")
    app.wait_popup(False, "the menus closing")
    check(app.sessions() == [], f"temps {app.sessions()} before any Start")
    # Had the mnemonic's release chosen Alfa, this a would step on to Alba.
    return chosen_by(("key", "a"), "Alfa", "keys-after-mnemonic.png")(app)


def escape_after_a_box(app):
    """A session runs; the rollover command (Base de dades > Tanca l'any, from the keyboard) asks its question in a
    box; the box is answered No with Escape, so nothing changes and the session goes on. Escape then ends the program
    at once: the main window has the keyboard again, without a click or anything else first, and the exit records the
    session."""
    checkpoint = app.workdir / "bd" / "session.checkpoint"
    app.keys("key", "Tab", "a")
    app.wait_popup(True, "the list opening on a")
    app.keys("key", "Escape")
    app.wait_popup(False, "the list closing on Escape")
    app.keys("key", "Tab", "space")
    check(xs.wait_until(checkpoint.exists, STEP_DEADLINE), "Start from the keyboard started no session")
    app.keys("key", "alt+b", "t")
    app.wait_popup(True, "the rollover's question")
    boxes = 0
    while app.popups() and boxes < 5:
        # Each box is answered No with Escape, sent to whichever window has the keyboard.
        xs.run(["xdotool", "key", "Escape"], app.env)
        boxes += 1
        xs.wait_until(lambda: not app.popups(), 2)
    check(not app.popups() and app.running(), f"the boxes did not close on Escape (running: {app.running()})")
    check(len(app.sessions()) == 0, f"a rollover answered No recorded the running session: temps {app.sessions()}")
    xs.run(["xdotool", "key", "Escape"], app.env)
    try:
        _, app.stderr = app.proc.communicate(timeout=EXIT_DEADLINE)
    except subprocess.TimeoutExpired:
        raise CaseFailed(f"still running {EXIT_DEADLINE} s after Escape following {boxes} box(es): the main window "
                         f"did not get the keyboard back")
    check(app.proc.returncode == 0, f"exit status {app.proc.returncode} (stderr {app.stderr.strip()!r})")
    rows = app.daily_rows()
    check(len(rows) == 1, f"tempdia after the exit: {rows} (expected the exit save)")
    check(len(app.sessions()) == 1, f"the exit did not record the running session: temps {app.sessions()}")
    return f"{boxes} box(es) answered, then Escape ended the program; tempdia {rows}"


def letter_at_start(app):
    """Nothing but the letter b, typed into the main window from its start until the selector's list opens: the
    selector has the keyboard once the project list has arrived, without Tab or a click."""
    def typed_opens():
        if not app.running():
            return True
        app.keys("key", "b")
        return bool(xs.wait_until(app.popups, 1))

    opened = xs.wait_until(typed_opens, LOAD_DEADLINE, 0.2)
    check(app.running(), f"the program ended (status {app.proc.returncode}) while b was typed")
    check(opened, f"b typed for {LOAD_DEADLINE} s never reached the selector: no control had the keyboard")
    app.keys("key", "Escape")
    app.wait_popup(False, "the list closing on Escape")
    shot = app.shot("keys-at-start.png")
    rows = app.start_and_stop()
    check(rows[-1][1] == "Bosc", f"the session was recorded under {rows[-1][1]!r} (expected 'Bosc')")
    app.escape_ends()
    return f"temps {rows}, picture {shot}"


# Cases that begin as the user does at start, before the project list has arrived.
letter_at_start.at_start = True


CASES = [
    ("overlapping letters: b down, e down, b up, e up",
     chosen_by(("keydown", "b", "keydown", "e", "keyup", "b", "keyup", "e"), "Bosc", "keys-overlapping.png")),
    ("Shift let go before its letter: Shift down, a down, Shift up, a up",
     chosen_by(("keydown", "shift", "keydown", "a", "keyup", "shift", "keyup", "a"), "Alfa", "keys-shift.png")),
    ("Escape in the open list, then with the list closed", escape_in_open_list),
    ("release of a menu mnemonic typed from the selector", mnemonic_release),
    ("Escape after the rollover command's box", escape_after_a_box),
    ("a letter typed at start, without Tab", letter_at_start),
]


def main():
    args = xs.arguments(__doc__, "keys")
    cases = xs.Cases()
    with tempfile.TemporaryDirectory(prefix="veltrum-e2e-keys-") as tmp, xs.VersionEndpoint() as endpoint, \
            xs.XSession(Path(tmp) / "x-home") as x:
        for number, (name, case) in enumerate(CASES):
            root = Path(tmp) / f"case{number:02d}"
            shots = args.shots / f"case{number:02d}"
            shots.mkdir(parents=True, exist_ok=True)

            def started_case():
                app = None
                try:
                    workdir = xs.prepare_workdir(root / "work", args.source, endpoint.url)
                    prepare_database(workdir)
                    env = dict(xs.clean_environment(root / "home"), DISPLAY=x.display)
                    app = Program(args.program, workdir, env, shots)
                    if not getattr(case, "at_start", False):
                        app.wait_projects_offered()
                    return case(app)
                finally:
                    if app is not None:
                        app.kill()
            cases.run(name, started_case)
    return cases.verdict(of=len(CASES))


if __name__ == "__main__":
    sys.exit(main())
