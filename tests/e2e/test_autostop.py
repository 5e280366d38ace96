#!/usr/bin/python3
"""The automatic stop of the real veltrum program under a private X server with openbox.

Usage: test_autostop.py --program PATH/TO/veltrum --source REPO_DIR [--shots FOLDER]

A session is started with a real click; the user then types in another program (xev) without touching the mouse:
typing is activity, so the session goes on. Once the typing stops as well, after the configured seconds the session
stops by itself and is recorded. Bringing the window to the front for that must keep the same native window (the
same X11 window id: no flicker, no new task-bar entry) and must not take the keyboard: the other program stays the
active one, what is typed there (Escape included) stays there, and Veltrum goes on. Escape in Veltrum must still
end the program with the exit save.

Then the same stop on a full disk (a small tmpfs over the database folder, where one can be mounted): neither the
session nor its checkpoint can be written, and the error box that says so comes in front without the keyboard
either; once answered, Escape still ends the program.
A screenshot of the stopped window is kept in FOLDER (default: BUILD_DIR/screenshots/autostop, beside the program).
"""

import subprocess
import sys
import time
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent))
import xsession as xs  # noqa: E402

THRESHOLD = 3          # seconds without input
TYPING = 3 * THRESHOLD  # seconds of typing without the mouse
WINDOW_DEADLINE = 30
STOP_DEADLINE = 30
EXIT_DEADLINE = 15


def fail(message):
    raise xs.CaseFailed(message)


def stacking(env):
    """The client windows from the bottom of the stack to its top, as the window manager tells them."""
    out = xs.run(["xprop", "-root", "_NET_CLIENT_LIST_STACKING"], env).stdout
    return [int(w, 16) for w in out.split("#", 1)[1].split(",")] if "#" in out else []


def start_and_choose(env, proc, fail_at):
    """The main window once it shows, with its one project chosen by its initial; gives the window and the points
    of Start (sx, sy) and of Stop (tx)."""
    windows = xs.wait_until(lambda: proc.poll() is not None or xs.visible_windows(env), WINDOW_DEADLINE, 0.1)
    if windows is True or not windows:
        fail_at(f"no main window within {WINDOW_DEADLINE} s")
    window = windows[0]
    if not xs.activate(env, window):
        fail_at(f"window {window} could not be activated")
    info = xs.window_info(env, window)
    menu = info["height"] - xs.CLIENT_HEIGHT
    sx = info["x"] + round(0.52 * xs.CLIENT_WIDTH) + 55
    sy = info["y"] + menu + round(0.545 * xs.CLIENT_HEIGHT) + 20
    tx = info["x"] + round(0.75 * xs.CLIENT_WIDTH) + 8
    cx = info["x"] + round(0.059 * xs.CLIENT_WIDTH) + 100
    cy = info["y"] + menu + round(0.576 * xs.CLIENT_HEIGHT) + 15

    def choose():
        # A click gives the selector the keyboard (and opens its list); a disabled one ignores it.
        xs.run(["xdotool", "mousemove", "--sync", str(cx), str(cy), "click", "1"], env)
        xs.run(["xdotool", "type", "--window", str(window), "a"], env)
        xs.run(["xdotool", "key", "--window", str(window), "Return"], env)  # closes the open list
        return xs.wait_until(lambda: xs.is_green(xs.pixel(env, sx - 50, sy)), 2, 0.1)
    if not xs.wait_until(choose, 20, 0.1):
        fail_at("typing the project's initial never made Start ready")
    return window, sx, sy, tx


def fill(folder):
    """Takes every byte left on the file system of `folder`."""
    with open(Path(folder) / "filler", "wb", buffering=0) as out:
        for size in (65536, 4096, 1):
            try:
                while True:
                    out.write(b"x" * size)
            except OSError:
                pass


def box_on_a_full_disk(r):
    """The automatic stop on a full disk: the error box comes in front of the other program without the keyboard.
    Skipped when no tmpfs can be mounted here."""
    args, env, tmp = r.args, r.env, r.tmp

    def fail_at(message):
        fail(f"on a full disk: {message}")

    workdir = r.prepare(overrides={"segons_autoestop": str(THRESHOLD)})
    folder = workdir / "bd"
    folder.mkdir()
    if subprocess.run(["mount", "-t", "tmpfs", "-o", "size=512k", "tmpfs", str(folder)],
                      stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL).returncode != 0:
        xs.skip("no tmpfs can be mounted here")
    try:
        db = folder / "veltrumbd.db"
        xs.sqlite(db, xs.TABLE_STATEMENTS + "INSERT INTO projectes(nom) VALUES('Alfa');")
        proc = subprocess.Popen([str(args.program)], cwd=str(workdir), env=env, stdin=subprocess.DEVNULL,
                                stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
        try:
            window, sx, sy, tx = start_and_choose(env, proc, fail_at)
            fill(folder)
            if xs.run(["xdotool", "mousemove", "--sync", str(sx), str(sy), "click", "1"], env).returncode:
                fail_at("Start could not be clicked")
            if not xs.wait_until(lambda: xs.is_red(xs.pixel(env, tx, sy)), 10, 0.1):
                fail_at("the session did not start at the click on Start")

            typed = Path(tmp) / "xev.txt"
            with open(typed, "w") as out:
                other_proc = subprocess.Popen(["xev", "-name", "veltrum-e2e-other", "-geometry",
                                               "300x200+850+450", "-event", "keyboard"], env=env,
                                              stdin=subprocess.DEVNULL, stdout=out, stderr=subprocess.DEVNULL)
            try:
                others = xs.wait_until(lambda: xs.visible_windows(env, "^veltrum-e2e-other$"), 10, 0.1)
                if not others:
                    fail_at("the other program's window did not show")
                other = others[0]
                if not xs.activate(env, other):
                    fail_at(f"the other program's window {other} could not be activated")
                # Nothing more from the user: the session stops by itself, and nothing can be written.
                boxes = xs.wait_until(lambda: xs.visible_windows(env, "^Temps no desat$"), STOP_DEADLINE, 0.2)
                if not boxes:
                    fail_at(f"no box \"Temps no desat\" {STOP_DEADLINE} s after the input stopped; "
                            f"still running: {proc.poll() is None}")
                box = boxes[0]
                time.sleep(1.0)
                active = xs.run(["xdotool", "getactivewindow"], env).stdout.strip()
                if active != str(other):
                    fail_at(f"the box {box} took the keyboard: {active} is the active window (the other "
                            f"program's is {other})")
                order = stacking(env)
                if box not in order or other not in order or order.index(box) < order.index(other):
                    fail_at(f"the box {box} is not in front of {other}: {order}")
                before = typed.read_text(errors="replace").count(", Escape)")
                xs.run(["xdotool", "key", "Escape"], env)
                if not xs.wait_until(lambda: typed.read_text(errors="replace").count(", Escape)") > before,
                                     5, 0.1):
                    fail_at("an Escape typed in the other program did not reach it")
                time.sleep(0.5)
                if proc.poll() is not None or box not in xs.visible_windows(env, "^Temps no desat$"):
                    fail_at("an Escape typed in the other program closed the box or ended Veltrum")
            finally:
                xs.stop_process(other_proc)
            subprocess.run(["import", "-window", "root", str(args.shots / "autostop-full-disk.png")], env=env,
                           stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, timeout=20)

            # The user comes back: the box is answered, the disk has room again, and Escape exits.
            (folder / "filler").unlink()
            if not xs.activate(env, box):
                fail_at(f"the box {box} could not be activated")
            xs.press_key(env, "Return")
            if not xs.wait_until(lambda: not xs.visible_windows(env, "^Temps no desat$"), 10, 0.1):
                fail_at("the box did not close on Return")
            if not xs.activate(env, window):
                fail_at(f"window {window} could not be activated after the box")
            xs.press_key(env, "Escape")
            try:
                status = proc.wait(timeout=EXIT_DEADLINE)
            except subprocess.TimeoutExpired:
                fail_at(f"still running {EXIT_DEADLINE} s after Escape")
            if status != 0:
                fail_at(f"exit status {status} after Escape")
        finally:
            xs.stop_process(proc)
    finally:
        subprocess.run(["umount", "-l", str(folder)], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    return f"on a full disk the box {box} came in front of {other} without the keyboard"


def stops_by_itself(r):
    """Typing in another program keeps the session; then it stops by itself, in front without the keyboard."""
    program, shots, env, tmp = r.args.program, r.args.shots, r.env, r.tmp

    workdir = r.prepare(overrides={"segons_autoestop": str(THRESHOLD)})
    db = workdir / "bd" / "veltrumbd.db"
    db.parent.mkdir()
    xs.sqlite(db, xs.TABLE_STATEMENTS + "INSERT INTO projectes(nom) VALUES('Alfa');")
    proc = subprocess.Popen([str(program)], cwd=str(workdir), env=env, stdin=subprocess.DEVNULL,
                            stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
    try:
        windows = xs.wait_until(lambda: proc.poll() is not None or xs.visible_windows(env), WINDOW_DEADLINE, 0.1)
        if windows is True or not windows:
            fail(f"no main window within {WINDOW_DEADLINE} s")
        window = windows[0]
        if not xs.activate(env, window):
            fail(f"window {window} could not be activated")

        # Choose the one project by its initial (once the project list has arrived), then press Start with the
        # pointer. The buttons' colours tell the states apart: Start turns green when a project is chosen, Stop
        # turns red while the session runs.
        info = xs.window_info(env, window)
        menu = info["height"] - xs.CLIENT_HEIGHT
        sx = info["x"] + round(0.52 * xs.CLIENT_WIDTH) + 55
        sy = info["y"] + menu + round(0.545 * xs.CLIENT_HEIGHT) + 20
        tx = info["x"] + round(0.75 * xs.CLIENT_WIDTH) + 8

        cx = info["x"] + round(0.059 * xs.CLIENT_WIDTH) + 100
        cy = info["y"] + menu + round(0.576 * xs.CLIENT_HEIGHT) + 15

        def choose():
            # A click gives the selector the keyboard (and opens its list); a disabled one ignores it.
            xs.run(["xdotool", "mousemove", "--sync", str(cx), str(cy), "click", "1"], env)
            xs.run(["xdotool", "type", "--window", str(window), "a"], env)
            xs.run(["xdotool", "key", "--window", str(window), "Return"], env)  # closes the open list
            return xs.wait_until(lambda: xs.is_green(xs.pixel(env, sx - 50, sy)), 2, 0.1)
        if not xs.wait_until(choose, 20, 0.1):
            fail("typing the project's initial never made Start ready")
        if xs.run(["xdotool", "mousemove", "--sync", str(sx), str(sy), "click", "1"], env).returncode:
            fail("Start could not be clicked")
        if not xs.wait_until(lambda: xs.is_red(xs.pixel(env, tx, sy)), 10, 0.1):
            fail("the session did not start at the click on Start")

        # Another program takes the keyboard, and the user types there without touching the mouse.
        typed = Path(tmp) / "xev.txt"
        with open(typed, "w") as out:
            other_proc = subprocess.Popen(["xev", "-name", "veltrum-e2e-other", "-geometry", "300x200+850+450",
                                           "-event", "keyboard"], env=env, stdin=subprocess.DEVNULL,
                                          stdout=out, stderr=subprocess.DEVNULL)
        try:
            others = xs.wait_until(lambda: xs.visible_windows(env, "^veltrum-e2e-other$"), 10, 0.1)
            if not others:
                fail("the other program's window did not show")
            other = others[0]
            if not xs.activate(env, other):
                fail(f"the other program's window {other} could not be activated")
            end = time.monotonic() + TYPING
            while time.monotonic() < end:
                xs.run(["xdotool", "key", "x"], env)
                time.sleep(0.3)
            rows = xs.sqlite(db, "SELECT projecte FROM temps")
            if rows or not xs.is_red(xs.pixel(env, tx, sy)):
                fail(f"typing for {TYPING} s (threshold {THRESHOLD} s) did not keep the session running: "
                     f"temps {rows}")

            # Then nothing at all: the session stops by itself and is recorded.
            rows = xs.wait_until(lambda: xs.sqlite(db, "SELECT projecte FROM temps"), STOP_DEADLINE, 0.2)
            if rows != [["Alfa"]]:
                fail(f"no session recorded {STOP_DEADLINE} s after the input stopped: {rows}; "
                     f"still running: {proc.poll() is None}")
            time.sleep(0.5)
            # In front, without the keyboard: the other program is still the active one and keeps what is typed.
            active = xs.run(["xdotool", "getactivewindow"], env).stdout.strip()
            if active != str(other):
                fail(f"the automatic stop made {active} the active window (the other program's is {other})")
            order = stacking(env)
            if window not in order or other not in order or order.index(window) < order.index(other):
                fail(f"the main window {window} is not in front of {other} after the automatic stop: {order}")
            before = typed.read_text(errors="replace").count(", Escape)")
            xs.run(["xdotool", "key", "Escape"], env)
            if not xs.wait_until(lambda: typed.read_text(errors="replace").count(", Escape)") > before, 5, 0.1):
                fail("an Escape typed in the other program did not reach it")
            time.sleep(0.5)
            if proc.poll() is not None:
                fail(f"an Escape typed in the other program ended Veltrum (status {proc.returncode})")
        finally:
            xs.stop_process(other_proc)
        after = xs.visible_windows(env)
        subprocess.run(["import", "-window", "root", str(shots / "autostop.png")], env=env,
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, timeout=20)
        if after != [window]:
            fail(f"the main window was {window} before the automatic stop and is {after} after it")

        if not xs.activate(env, window):
            fail(f"window {window} could not be activated after the automatic stop")
        xs.press_key(env, "Escape")
        try:
            status = proc.wait(timeout=EXIT_DEADLINE)
        except subprocess.TimeoutExpired:
            fail(f"still running {EXIT_DEADLINE} s after Escape")
        if status != 0:
            fail(f"exit status {status} after Escape")
        totals = xs.sqlite(db, "SELECT count(*) FROM tempdia")
        if totals != [["1"]]:
            fail(f"tempdia after Escape: {totals}")
    finally:
        xs.stop_process(proc)
    return (f"typing kept the session, then it stopped; window {window} kept its id and came in front without the "
            f"keyboard; Escape exits")


if __name__ == "__main__":
    sys.exit(xs.main(__doc__, "autostop", [xs.Case("automatic stop", stops_by_itself),
                                           xs.Case("automatic stop on a full disk", box_on_a_full_disk)]))
