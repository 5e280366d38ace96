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
        # Not waited out: the program takes keys in the order the X server hands them over.
        xs.activate(self.env, self.window)
        for key in keys:
            xs.run(["xdotool", "key", "--clearmodifiers", key], self.env)

    def wait_for(self, what, colour_test, spot, dx):
        """Waits until the button placed at `spot` shows its colour `dx` pixels from its middle (green: Start
        ready, red: Stop ready)."""
        def shown():
            x, y = self.point(*spot)
            return colour_test(xs.pixel(self.env, x + dx, y))
        if not xs.wait_until(shown, 15, 0.1):
            raise RuntimeError(f"{what} did not show within 15 s")

    def park_pointer(self):
        """Move the pointer off the window so no hover colour shows in the picture."""
        xs.run(["xdotool", "mousemove", "--sync", "5", "5"], self.env)

    def shot(self, path, unlike=None):
        """The picture once the window has settled (and, with `unlike`, once it differs from those pixels)."""
        self.park_pointer()
        # The clock ticks every second: a picture waits a little for the window to settle, not for a still one.
        self.pixels = xs.settled_shot(self.env, self.window, path, 2, unlike)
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
        # The project list reload and today's total land through posted calls: the picture settles after them.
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
        # The selector is filled once the project list load's posts have landed and the picture has settled.
        app.shot(out / "ready.png")
        app.click(*app.point(*SELECTOR))
        app.keys(CHOSEN[0].lower(), "Return")
        app.wait_for("a ready Start button", xs.is_green, START, -50)
        app.shot(out / "ready.png")

        app.click(*app.point(*START))
        app.wait_for("a ready Stop button", xs.is_red, STOP, 8 - 55)
        # A few seconds of counting: three new pictures of the session's counter.
        left, top = app.point(0.03, 0.05)
        counter = ["import", "-window", "root", "-crop", f"{round(0.3 * xs.CLIENT_WIDTH)}x"
                   f"{round(0.4 * xs.CLIENT_HEIGHT)}+{left}+{top}", "ppm:-"]
        for _ in range(3):
            seen = subprocess.run(counter, env=env, stdout=subprocess.PIPE, timeout=30).stdout
            xs.wait_until(lambda: subprocess.run(counter, env=env, stdout=subprocess.PIPE, timeout=30).stdout != seen,
                          15, 0.05)
        app.shot(out / "running.png")

        try:
            app.click(*app.point(*STOP))
            app.wait_for("a ready Start button after Stop", xs.is_green, START, -50)
            before = app.pixels
            # File > Language > Spanish: "&Fitxer", "&Idioma", "C&astellà" in the Catalan menus. The menu acts on
            # the press of the last key and its release goes to the focused widget: with the focus in the selector,
            # the type-ahead would take that "a" and choose another project. Tab moves the focus to Start first.
            app.keys("Tab", "alt+f", "i", "a")
            app.shot(out / "spanish.png", unlike=before)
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

    version = xs.program_version(program)
    with tempfile.TemporaryDirectory(prefix="veltrum-shots-") as tmp, xs.VersionEndpoint(version) as endpoint, \
            xs.XSession(Path(tmp) / "x-home") as x:
        for name, scene in (("fresh", no_project), ("projects", with_projects)):
            root = Path(tmp) / name
            workdir = xs.prepare_workdir(root / "work", REPO, endpoint.url)
            env = dict(xs.clean_environment(root / "home"), DISPLAY=x.display)
            scene(program, workdir, env, out)
    return 0


if __name__ == "__main__":
    sys.exit(main())
