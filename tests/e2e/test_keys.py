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

import re
import subprocess
import sys
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent))
import xsession as xs  # noqa: E402
from xsession import CaseFailed, Program, check  # noqa: E402

LOAD_DEADLINE = Program.LOAD_DEADLINE
STEP_DEADLINE = Program.STEP_DEADLINE
EXIT_DEADLINE = Program.EXIT_DEADLINE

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


def started(case):
    """The case's body: the program started on the selector's projects, and ended whatever the case saw."""
    def body(r):
        app = None
        try:
            workdir = r.prepare()
            xs.selector_database(workdir)
            shots = r.args.shots / f"case{r.number:02d}"
            shots.mkdir(parents=True, exist_ok=True)
            app = Program(r.args.program, workdir, r.env, shots)
            if not getattr(case, "at_start", False):
                app.wait_projects_offered()
            return case(app)
        finally:
            if app is not None:
                app.kill()
    return body


if __name__ == "__main__":
    sys.exit(xs.main(__doc__, "keys", [xs.Case(name, started(case)) for name, case in CASES]))
