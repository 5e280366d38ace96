#!/usr/bin/python3
"""Screenshots of veltrum's main window, taken from the real program under a private X server with openbox.

Usage: /usr/bin/python3 tests/e2e/screenshots.py [BUILD_DIR]

BUILD_DIR (default: the folder "build" of the repository holding this script) must hold the built "veltrum".
The pictures go to BUILD_DIR/screenshots/:
  no-project.png  a fresh database without projects: both buttons disabled
  ready.png       projects stored beforehand, one chosen in the selector with the keyboard: Start enabled
  running.png     a few seconds after Start: Stop enabled, counters running
  spanish.png     after Stop and File > Language > Spanish through the menus' Alt mnemonics

The program runs in a temporary working directory with a temporary HOME; its version check is answered by a
local endpoint. This is a tool, not a test: it prints what it did and exits non-zero only when it could not take
the first picture.
"""

import argparse
import subprocess
import sys
import tempfile
import time
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent))
import xsession as xs  # noqa: E402

REPO = Path(__file__).resolve().parent.parent.parent
PROJECTS = ("Alfa", "Beta", "Gamma")
CHOSEN = "Beta"

# Places on the 511 x 258 client area below the menu bar, as fractions of it (the centre of each widget).
SELECTOR = ((0.059 + 0.464) / 2, (0.576 + 0.696) / 2)
START = (0.52, 0.545, 110, 40)
STOP = (0.75, 0.545, 110, 40)


class Program:
    def __init__(self, program, workdir, env):
        self.env = env
        self.proc = subprocess.Popen([str(program)], cwd=str(workdir), env=env, stdin=subprocess.DEVNULL,
                                     stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, text=True)
        windows = xs.wait_until(lambda: self.proc.poll() is not None or xs.visible_windows(env), 30, 0.1)
        if windows is True or not windows:
            self.close()
            raise RuntimeError(f"the main window did not show (stderr: {self.stderr()!r})")
        self.window = windows[0]
        self.db = Path(workdir) / "bd" / "veltrumbd.db"
        xs.wait_until(lambda: xs.table_names(self.db) == ["projectes", "tempdia", "temps"], 20, 0.1)

    def stderr(self):
        try:
            return self.proc.communicate(timeout=5)[1]
        except subprocess.TimeoutExpired:
            return ""

    def geometry(self):
        info = xs.window_info(self.env, self.window)
        menubar = info["height"] - xs.CLIENT_HEIGHT
        return info["x"], info["y"] + menubar

    def point(self, rel_x, rel_y, width=0, height=0):
        """Screen position of a spot given as fractions of the client area below the menu bar (plus an offset
        in pixels, for the middle of a widget placed by its top-left corner)."""
        left, top = self.geometry()
        return (round(left + rel_x * xs.CLIENT_WIDTH + width / 2),
                round(top + rel_y * xs.CLIENT_HEIGHT + height / 2))

    def click(self, x, y):
        xs.activate(self.env, self.window)
        xs.run(["xdotool", "mousemove", "--sync", str(x), str(y), "click", "1"], self.env)

    def keys(self, *keys):
        xs.activate(self.env, self.window)
        for key in keys:
            xs.run(["xdotool", "key", "--clearmodifiers", key], self.env)
            time.sleep(0.3)

    def park_pointer(self):
        """Move the pointer off the window so no hover colour shows in the picture."""
        xs.run(["xdotool", "mousemove", "--sync", "5", "5"], self.env)

    def shot(self, path):
        self.park_pointer()
        time.sleep(0.8)  # let the last repaint land before the picture is taken
        result = xs.run(["import", "-window", str(self.window), str(path)], self.env, timeout=60)
        if result.returncode != 0:
            raise RuntimeError(f"import failed: {result.stderr.strip()}")
        print(f"saved {path}")

    def close(self):
        if self.proc.poll() is None:
            xs.activate(self.env, self.window)
            xs.run(["xdotool", "key", "Escape"], self.env)
            try:
                self.proc.wait(timeout=10)
            except subprocess.TimeoutExpired:
                pass
        xs.stop_process(self.proc)


def no_project(program, workdir, env, out):
    app = Program(program, workdir, env)
    try:
        time.sleep(1.5)  # the project list reload and today's total land through posted calls
        app.shot(out / "no-project.png")
    finally:
        app.close()


def with_projects(program, workdir, env, out):
    db = Path(workdir) / "bd" / "veltrumbd.db"
    db.parent.mkdir()
    values = ", ".join(f"('{name}')" for name in PROJECTS)
    xs.sqlite(db, xs.TABLE_STATEMENTS + f"INSERT INTO projectes(nom) VALUES {values};")
    app = Program(program, workdir, env)
    try:
        time.sleep(1.5)
        app.click(*app.point(*SELECTOR))
        time.sleep(0.5)
        app.keys(CHOSEN[0].lower(), "Return")
        app.shot(out / "ready.png")

        app.click(*app.point(*START))
        time.sleep(3.2)
        app.shot(out / "running.png")

        try:
            app.click(*app.point(*STOP))
            time.sleep(0.5)
            # File > Language > Spanish: "&Fitxer", "&Idioma", "C&astellà" in the Catalan menus. The menu acts on
            # the press of the last key and its release goes to the focused widget: with the focus in the selector,
            # the type-ahead would take that "a" and choose another project. Tab moves the focus to Start first.
            app.keys("Tab", "alt+f", "i", "a")
            time.sleep(0.5)
            app.shot(out / "spanish.png")
        except Exception as error:  # best effort: the other pictures stay
            print(f"spanish.png not taken: {error}")
    finally:
        app.close()


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("build", nargs="?", type=Path, default=REPO / "build")
    args = parser.parse_args()
    xs.end_on_signals()
    build = args.build.resolve()
    program = build / "veltrum"
    if not program.is_file():
        print(f"{program} not found: build it first", file=sys.stderr)
        return 2
    out = build / "screenshots"
    out.mkdir(exist_ok=True)

    with tempfile.TemporaryDirectory(prefix="veltrum-shots-") as tmp, xs.VersionEndpoint() as endpoint, \
            xs.XSession(Path(tmp) / "x-home") as x:
        for name, scene in (("fresh", no_project), ("projects", with_projects)):
            root = Path(tmp) / name
            workdir = xs.prepare_workdir(root / "work", REPO, endpoint.url)
            env = dict(xs.clean_environment(root / "home"), DISPLAY=x.display)
            scene(program, workdir, env, out)
    return 0


if __name__ == "__main__":
    sys.exit(main())
