#!/usr/bin/python3
"""Correcting recorded time, the first start's way to the project list and the tray icon, in the real veltrum
program under a private X server with openbox and an XEmbed tray (trayer), driven by xdotool.

Usage: test_correction.py --program PATH/TO/veltrum --source REPO_DIR [--shots FOLDER]

From an empty database: the main window offers the project list instead of an empty selector, and Return opens it;
two projects are added. A session is started from the tray icon's menu under the wrong project while another
program has the keyboard (which it keeps), and stopped from the same menu. The correction window, opened from the
Management menu with the keyboard, moves the session to the right project with a shorter duration, an hour is added
by hand, undone with Ctrl+Z and redone with Ctrl+Shift+Z. A click on the tray icon brings the minimised main window
back, and the exit stores the corrected total. The database is checked with the sqlite3 tool after each step.
"""

import datetime
import subprocess
import sys
import time
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent))
import xsession as xs  # noqa: E402
from xsession import Session, check, count  # noqa: E402

STEP_DEADLINE = 10


def focused(env):
    return xs.run(["xdotool", "getwindowfocus"], env).stdout.strip()


def tray_icon(env):
    """The program's icon window inside the tray: the visible window of the program's class that is not a titled
    window of its own."""
    found = [int(w) for w in xs.run(["xdotool", "search", "--onlyvisible", "--class", "veltrum"], env).stdout.split()]
    mains = set(xs.visible_windows(env))
    icons = [w for w in found if w not in mains and xs.window_info(env, w).get("width", 99) < 64]
    return icons[0] if icons else None


def tray_geometry(env, icon):
    info = xs.window_info(env, icon)
    return info["x"] + info["width"] // 2, info["y"] + info["height"] // 2


def tray_menu(session, icon, entry_keys):
    """Opens the tray icon's menu with a right click and picks an entry with the keyboard."""
    x, y = tray_geometry(session.env, icon)
    xs.run(["xdotool", "mousemove", str(x), str(y)], session.env)
    time.sleep(0.3)
    xs.run(["xdotool", "click", "3"], session.env)
    time.sleep(0.8)
    for key in entry_keys:
        xs.run(["xdotool", "key", key], session.env)
        time.sleep(0.3)


def steps_of(s, today):
    steps = []
    env = s.env
    icon = xs.wait_until(lambda: tray_icon(env), STEP_DEADLINE, 0.2)
    check(icon, "no tray icon was embedded in the tray")
    steps.append(f"the tray icon sits in the XEmbed tray (window {icon})")

    # 1. No project yet: the project area's way to the project list has the keyboard; Return opens the list.
    s.shot(s.main, "first-start.png")
    s.keys(s.main, "Return")
    listw = s.new_window({s.main})
    s.type(listw, "Alfa")
    s.keys(listw, "Return")
    s.type(listw, "Beta")
    s.keys(listw, "Return")
    check(xs.wait_until(lambda: count(s, "SELECT count(*) FROM projectes") == 2, STEP_DEADLINE),
          f"projectes: {s.sql('SELECT * FROM projectes')}")
    s.keys(listw, "alt+f", "s")
    check(s.gone(listw), "the project list window did not close")
    steps.append("first start: Return on the way to the project list opened it; two projects added")

    # 2. The wrong project chosen in the selector, started from the tray icon's menu.
    s.shot(s.main, "ready.png")
    info = xs.window_info(env, s.main)
    mb = info["height"] - xs.CLIENT_HEIGHT
    s.click(s.main, round(info["x"] + 0.26 * xs.CLIENT_WIDTH), round(info["y"] + mb + 0.636 * xs.CLIENT_HEIGHT))
    s.keys(s.main, "b", "Return")
    tray_menu(s, icon, ["Down", "Return"])
    # Another program takes the keyboard while the session runs; the tray icon's updates leave it there.
    other = subprocess.Popen(["xmessage", "-name", "other", "-geometry", "+40+40", "another program"], env=env,
                             stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    try:
        found = xs.wait_until(lambda: xs.run(["xdotool", "search", "--onlyvisible", "--class", "Xmessage"],
                                             env).stdout.split(), STEP_DEADLINE, 0.1)
        check(found, "the other program's window did not show")
        check(xs.activate(env, found[0]), "the other program's window could not be made active")
        before = focused(env)
        time.sleep(3.5)
        after = focused(env)
        check(before == after, f"the keyboard focus moved from {before} to {after} while the session ran")
    finally:
        xs.stop_process(other)
    steps.append("a session started from the tray menu; another program kept the keyboard for 3.5 s of ticks")
    # The menu passes over its disabled Start: the first Down reaches Stop.
    tray_menu(s, icon, ["Down", "Return"])
    check(xs.wait_until(lambda: [r[:2] for r in s.sql("SELECT dia, projecte FROM temps")] == [[today, "Beta"]],
                        STEP_DEADLINE), f"temps after the tray's Stop: {s.sql('SELECT * FROM temps')}")
    recorded = s.sql("SELECT temps FROM temps")[0][0]
    h, m, sec = map(int, recorded.split(":"))
    check(3 <= h * 3600 + m * 60 + sec <= 30, f"the session recorded {recorded}")
    check(s.sql("SELECT dia, temps FROM tempdia") == [[today, recorded]], f"tempdia: {s.sql('SELECT * FROM tempdia')}")
    steps.append(f"stopped from the tray menu: Beta {recorded} recorded")

    # 3. Management > Correct the time ("Corregeix el temps" takes its C): the table has the keyboard; Space
    #    chooses the session, Tab goes to its project, "a" picks Alfa, Alt+U to the duration, Return saves.
    s.keys(s.main, "alt+g", "c")
    corr = s.new_window({s.main})
    s.keys(corr, "space", "Tab", "a", "alt+u", "ctrl+a")
    s.type(corr, "0:45:00")
    s.keys(corr, "Return")
    check(xs.wait_until(lambda: s.sql("SELECT dia, projecte, temps FROM temps") == [[today, "Alfa", "00:45:00"]],
                        STEP_DEADLINE), f"temps after the correction: {s.sql('SELECT * FROM temps')}")
    check(s.sql("SELECT temps FROM tempdia") == [["00:45:00"]], f"tempdia: {s.sql('SELECT * FROM tempdia')}")
    steps.append("the wrong session corrected to Alfa, 0:45:00, with the day's total")

    # 4. An hour added by hand: the duration, then Alt+G ("Afegeix una sessió").
    s.keys(corr, "alt+u", "ctrl+a")
    s.type(corr, "1:00:00")
    s.keys(corr, "alt+g")
    check(xs.wait_until(lambda: s.sql("SELECT projecte, temps FROM temps ORDER BY id")
                        == [["Alfa", "00:45:00"], ["Alfa", "01:00:00"]], STEP_DEADLINE),
          f"temps after the add: {s.sql('SELECT * FROM temps')}")
    check(s.sql("SELECT temps FROM tempdia") == [["01:45:00"]], f"tempdia: {s.sql('SELECT * FROM tempdia')}")
    s.shot(corr, "correction.png")
    steps.append("an hour added by hand; the day's total 01:45:00")

    # 5. Undo and redo with their keys.
    s.keys(corr, "ctrl+z")
    check(xs.wait_until(lambda: s.sql("SELECT temps FROM tempdia") == [["00:45:00"]], STEP_DEADLINE),
          f"tempdia after Ctrl+Z: {s.sql('SELECT * FROM tempdia')}")
    check(count(s, "SELECT count(*) FROM temps") == 1, f"temps after Ctrl+Z: {s.sql('SELECT * FROM temps')}")
    s.keys(corr, "ctrl+shift+z")
    check(xs.wait_until(lambda: s.sql("SELECT temps FROM tempdia") == [["01:45:00"]], STEP_DEADLINE),
          f"tempdia after Ctrl+Shift+Z: {s.sql('SELECT * FROM tempdia')}")
    check(count(s, "SELECT count(*) FROM temps") == 2, f"temps after Ctrl+Shift+Z: {s.sql('SELECT * FROM temps')}")
    steps.append("Ctrl+Z took the hour back, Ctrl+Shift+Z put it again")
    s.keys(corr, "alt+f", "s")
    check(s.gone(corr), "the correction window did not close")

    # 6. A click on the tray icon brings the minimised main window back.
    xs.run(["xdotool", "windowminimize", str(s.main)], env)
    check(xs.wait_until(lambda: s.main not in xs.visible_windows(env), STEP_DEADLINE, 0.1),
          "the main window did not minimise")
    x, y = tray_geometry(env, icon)
    xs.run(["xdotool", "mousemove", str(x), str(y)], env)
    time.sleep(0.3)
    xs.run(["xdotool", "click", "1"], env)
    check(xs.wait_until(lambda: s.main in xs.visible_windows(env), STEP_DEADLINE, 0.1),
          "a click on the tray icon did not show the main window")
    steps.append("a click on the tray icon showed the main window")

    # 7. The exit stores the daily counter, which followed the corrections.
    s.keys(s.main, "Escape")
    check(xs.wait_until(lambda: s.proc.poll() is not None, STEP_DEADLINE, 0.1), "the program did not end")
    check(s.sql("SELECT temps FROM tempdia") == [["01:45:00"]], f"tempdia after the exit: {s.sql('SELECT * FROM tempdia')}")
    steps.append("the exit stored the corrected total 01:45:00")
    return steps


def run(r):
    workdir = r.prepare()
    tray = subprocess.Popen(["trayer", "--edge", "top", "--align", "right", "--widthtype", "pixel", "--width",
                             "120", "--height", "28", "--SetDockType", "true"], env=r.env,
                            stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    r.finally_do(lambda: xs.stop_process(tray))
    # The tray is there once it owns the tray selection of the screen.
    check(xs.wait_until(lambda: xs.run(["xdotool", "search", "--name", "^panel$"], r.env).stdout.strip(),
                        STEP_DEADLINE, 0.1), "the tray did not start")
    time.sleep(0.5)
    r.session = Session(r.args.program, workdir, r.env, r.args.shots)
    return steps_of(r.session, xs.day_text(datetime.date.today()))


if __name__ == "__main__":
    sys.exit(xs.main(__doc__, "correction", [xs.Case("correcting recorded time", run)]))
