"""What the end-to-end runs of veltrum share: a private X server with a window manager, a prepared user folder,
a local version endpoint, and small helpers around xdotool, xwininfo and the sqlite3 command-line client.

Everything here is standard library only and is run by /usr/bin/python3. Nothing touches the real user's folders:
each run gets a temporary working directory and a temporary HOME with its own XDG folders, and the only network
address the program is given is 127.0.0.1.
"""

import argparse
import contextlib
import ctypes
import datetime
import http.server
import os
import re
import select
import shutil
import signal
import subprocess
import sys
import tempfile
import threading
import time
import traceback
from pathlib import Path

MAIN_TITLE = "Veltrum - Quennet"
MAIN_TITLE_RE = "^Veltrum - Quennet$"
CLIENT_WIDTH = 511
CLIENT_HEIGHT = 258
TABLE_STATEMENTS = (
    "CREATE TABLE IF NOT EXISTS `temps`(`id` integer PRIMARY KEY, `dia` text, `projecte` text, `temps` text);"
    "CREATE TABLE IF NOT EXISTS `tempdia`(`id` integer PRIMARY KEY, `dia` text, `temps` text);"
    "CREATE TABLE IF NOT EXISTS `projectes`(`id` integer PRIMARY KEY, `nom` text);"
)
SETTING_KEYS = ("debug", "urlact", "urlver", "segons_autoestop", "language", "any_actual")
CURRENT_VERSION = "3.0.5"


class CaseFailed(Exception):
    """A check of an end-to-end case that did not hold; the case's runner reports its message without a stack."""


def check(condition, message):
    if not condition:
        raise CaseFailed(message)


def wait_until(predicate, timeout, interval=0.05):
    """Poll `predicate` until it gives a true value or the deadline passes; returns its last value."""
    end = time.monotonic() + timeout
    while True:
        value = predicate()
        if value or time.monotonic() >= end:
            return value
        time.sleep(interval)


def run(args, env, timeout=20):
    return subprocess.run(args, env=env, stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True,
                          timeout=timeout)


def stop_process(proc, grace=3.0):
    """End a process that we started ourselves, politely first."""
    if proc is None or proc.poll() is not None:
        return
    proc.terminate()
    try:
        proc.wait(timeout=grace)
    except subprocess.TimeoutExpired:
        proc.kill()
        proc.wait()


def end_on_signals():
    """Turn SIGTERM/SIGHUP (ctest's time-out, a closed terminal) into SystemExit so that `finally` blocks and
    context managers still end the X server and the window manager."""
    def handler(signum, _frame):
        raise SystemExit(128 + signum)
    for sig in (signal.SIGTERM, signal.SIGHUP):
        signal.signal(sig, handler)


def day_text(date):
    """A date as the program stores it: day/month/year without leading zeros."""
    return f"{date.day}/{date.month}/{date.year}"


class VersionEndpoint:
    """A local HTTP server that answers every GET with the program's own version, so the new-version check has
    an answer without leaving the machine."""

    def __init__(self, answer=CURRENT_VERSION):
        answer_bytes = answer.encode("ascii")

        class Handler(http.server.BaseHTTPRequestHandler):
            def do_GET(self):
                self.send_response(200)
                self.send_header("Content-Type", "text/plain")
                self.send_header("Content-Length", str(len(answer_bytes)))
                self.end_headers()
                self.wfile.write(answer_bytes)

            def log_message(self, *_args):
                pass

        self.server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Handler)
        self.url = f"http://127.0.0.1:{self.server.server_address[1]}/version"
        self.thread = threading.Thread(target=self.server.serve_forever, daemon=True)

    def __enter__(self):
        self.thread.start()
        return self

    def __exit__(self, *exc):
        self.server.shutdown()
        self.server.server_close()


def autorepeat_off(display):
    """A key that a busy machine holds down between xdotool's press and release must not repeat: a repeated
    Escape would reach the next window to take the focus (and end a program that was not meant to end). Checks
    that the server took it."""
    x11 = ctypes.CDLL("libX11.so.6")
    x11.XOpenDisplay.restype = ctypes.c_void_p
    x11.XOpenDisplay.argtypes = [ctypes.c_char_p]
    x11.XAutoRepeatOff.argtypes = [ctypes.c_void_p]
    x11.XSync.argtypes = [ctypes.c_void_p, ctypes.c_int]
    x11.XCloseDisplay.argtypes = [ctypes.c_void_p]

    class KeyboardState(ctypes.Structure):
        _fields_ = [("key_click_percent", ctypes.c_int), ("bell_percent", ctypes.c_int),
                    ("bell_pitch", ctypes.c_uint), ("bell_duration", ctypes.c_uint),
                    ("led_mask", ctypes.c_ulong), ("global_auto_repeat", ctypes.c_int),
                    ("auto_repeats", ctypes.c_char * 32)]

    x11.XGetKeyboardControl.argtypes = [ctypes.c_void_p, ctypes.POINTER(KeyboardState)]
    dpy = x11.XOpenDisplay(display.encode("ascii"))
    if not dpy:
        raise RuntimeError(f"cannot open display {display}")
    try:
        x11.XAutoRepeatOff(dpy)
        x11.XSync(dpy, 0)
        state = KeyboardState()
        x11.XGetKeyboardControl(dpy, ctypes.byref(state))
        if state.global_auto_repeat != 0:
            raise RuntimeError(f"autorepeat still on for {display}")
    finally:
        x11.XCloseDisplay(dpy)


class XSession:
    """Xvfb on a display number it picks itself, with openbox; both are ended on exit, whatever happened.

    The server chooses the number (-displayfd): it takes the first one whose lock and every listening socket it
    gets, so sessions started at the same time, here or by other test runs on the machine, never share one."""

    def __init__(self, home):
        self.home = Path(home)
        self.xvfb = None
        self.wm = None
        self.display = None
        self.env = None

    def _start_server(self, base_env, timeout=15):
        read_end, write_end = os.pipe()
        try:
            # -noreset: by default the server resets when its last client leaves, and a client connecting
            # meanwhile (openbox just after a probe such as xprop) is turned away.
            self.xvfb = subprocess.Popen(["Xvfb", "-displayfd", str(write_end), "-screen", "0", "1280x800x24",
                                          "-nolisten", "tcp", "-noreset"], pass_fds=(write_end,),
                                         stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, env=base_env)
        finally:
            os.close(write_end)
        # The server writes the number, then a newline, once it accepts connections.
        answer = b""
        deadline = time.monotonic() + timeout
        try:
            while not answer.endswith(b"\n"):
                left = deadline - time.monotonic()
                if left <= 0 or not select.select([read_end], [], [], left)[0]:
                    break
                chunk = os.read(read_end, 32)
                if not chunk:
                    break  # the server ended without a display
                answer += chunk
        finally:
            os.close(read_end)
        number = answer.strip().decode("ascii", "replace")
        if not answer.endswith(b"\n") or not number.isdigit():
            raise RuntimeError(f"Xvfb gave no display within {timeout} s (status {self.xvfb.poll()}, "
                               f"answer {answer!r})")
        self.display = f":{number}"
        self.env = dict(base_env, DISPLAY=self.display)

    def __enter__(self):
        base_env = clean_environment(self.home)
        try:
            self._start_server(base_env)
            wm_log = self.home / "openbox.log"
            with open(wm_log, "w") as log:
                self.wm = subprocess.Popen(["openbox", "--sm-disable"], env=self.env,
                                           stdout=log, stderr=subprocess.STDOUT)

            # openbox is ready once it has announced itself on the root window.
            def announced():
                return "window id" in run(["xprop", "-root", "_NET_SUPPORTING_WM_CHECK"], self.env).stdout

            wait_until(lambda: self.wm.poll() is not None or announced(), 15, 0.1)
            if self.wm.poll() is not None or not announced():
                raise RuntimeError(f"openbox did not start on {self.display} (status {self.wm.poll()}, "
                                   f"output {wm_log.read_text(errors='replace').strip()!r})")
            autorepeat_off(self.display)
        except BaseException:
            self.close()
            raise
        return self

    def close(self):
        stop_process(self.wm)
        stop_process(self.xvfb)
        self.wm = self.xvfb = None

    def __exit__(self, *exc):
        self.close()


def clean_environment(home):
    """The environment for everything we start: a temporary HOME with its own XDG folders, no proxy, no real
    session bus (notifications then fail quietly, as they may), the X11 platform plugin."""
    home = Path(home)
    env = {k: v for k, v in os.environ.items()
           if k.lower() not in ("http_proxy", "https_proxy", "all_proxy", "ftp_proxy", "no_proxy")
           and not k.startswith(("QT_", "XDG_", "DBUS_", "WAYLAND_")) and k != "DISPLAY"}
    runtime = home / "runtime"
    for sub in ("", ".local/share", ".config", ".cache"):
        (home / sub).mkdir(parents=True, exist_ok=True)
    runtime.mkdir(mode=0o700, exist_ok=True)
    env.update({
        "HOME": str(home),
        "XDG_DATA_HOME": str(home / ".local/share"),
        "XDG_CONFIG_HOME": str(home / ".config"),
        "XDG_CACHE_HOME": str(home / ".cache"),
        "XDG_RUNTIME_DIR": str(runtime),
        "DBUS_SESSION_BUS_ADDRESS": f"unix:path={runtime}/no-session-bus",
        "NO_PROXY": "127.0.0.1,localhost",
        "no_proxy": "127.0.0.1,localhost",
        "QT_QPA_PLATFORM": "xcb",
        "LANG": "C.UTF-8",
        "LC_ALL": "C.UTF-8",
    })
    return env


def settings_text(source_dir, overrides=None, drop=()):
    """The installed config.ini with some values replaced (by key) and some keys left out."""
    overrides = dict(overrides or {})
    lines = []
    for line in (Path(source_dir) / "data" / "config.ini").read_text(encoding="utf-8").splitlines():
        match = re.match(r"\s*([^=:\s]+)\s*[=:]", line)
        key = match.group(1).lower() if match and not line.lstrip().startswith(("#", ";", "[")) else None
        if key in drop:
            overrides.pop(key, None)
            continue
        if key in overrides:
            line = f"{key} = {overrides.pop(key)}"
        lines.append(line)
    if overrides:
        raise ValueError(f"keys not in the installed config.ini: {sorted(overrides)}")
    return "\n".join(lines) + "\n"


def prepare_workdir(workdir, source_dir, version_url, config=True, overrides=None, drop=(), languages=None):
    """A working directory laid out like a user's: config.ini, lang/ and img/ (bd/ is the program's to create).

    `config` False leaves config.ini out; `languages` lists the text tables to copy (all by default)."""
    workdir = Path(workdir)
    source = Path(source_dir) / "data"
    workdir.mkdir(parents=True, exist_ok=True)
    shutil.copytree(source / "img", workdir / "img")
    (workdir / "lang").mkdir()
    for table in sorted((source / "lang").glob("*.json")):
        if languages is None or table.stem in languages:
            shutil.copy2(table, workdir / "lang" / table.name)
    if config:
        values = {"any_actual": str(datetime.date.today().year), "urlver": version_url,
                  "urlact": "http://127.0.0.1:9/"}
        values.update(overrides or {})
        (workdir / "config.ini").write_text(settings_text(source_dir, values, drop), encoding="ascii")
    return workdir


def visible_windows(env, title_re=MAIN_TITLE_RE):
    # A window destroyed while xdotool walks the tree (a completion list or a menu closing) fails the search with
    # an X error on stderr, although the windows asked for are there: such a search is made again. Finding nothing
    # fails it with nothing on stderr.
    for _ in range(10):
        result = run(["xdotool", "search", "--onlyvisible", "--name", title_re], env)
        if result.returncode == 0 or not result.stderr.strip():
            break
    return [int(w) for w in result.stdout.split()] if result.returncode == 0 else []


def window_info(env, window):
    """xwininfo's view of a window: absolute position and size of its client area."""
    out = run(["xwininfo", "-id", str(window)], env).stdout
    info = {}
    for key, label in (("x", "Absolute upper-left X"), ("y", "Absolute upper-left Y"),
                       ("width", "Width"), ("height", "Height")):
        match = re.search(rf"^\s*{label}:\s*(-?\d+)", out, re.MULTILINE)
        if match:
            info[key] = int(match.group(1))
    return info


def window_pixels(env, window):
    """The window's picture as the screen shows it now, as PPM bytes: equal pictures give equal bytes."""
    result = subprocess.run(["import", "-window", str(window), "ppm:-"], env=env, stdout=subprocess.PIPE,
                            stderr=subprocess.PIPE, timeout=60)
    if result.returncode != 0:
        raise RuntimeError(f"import -window {window}: {result.stderr.decode(errors='replace').strip()}")
    return result.stdout


def settled_shot(env, window, path, timeout=10, unlike=None):
    """Saves the window's picture (PNG) once it has settled: two captures in a row alike, and, when `unlike` is
    given (the pixels of an earlier picture), unlike it. Gives the pixels. Waits at most `timeout` seconds and
    then saves what it last saw."""
    previous = window_pixels(env, window)
    end = time.monotonic() + timeout
    while True:
        time.sleep(0.05)
        current = window_pixels(env, window)
        if (current == previous and current != unlike) or time.monotonic() >= end:
            break
        previous = current
    result = subprocess.run(["convert", "ppm:-", str(path)], input=current, env=env, stdout=subprocess.PIPE,
                            stderr=subprocess.PIPE, timeout=60)
    if result.returncode != 0:
        raise RuntimeError(f"convert to {path}: {result.stderr.decode(errors='replace').strip()}")
    return current


def activate(env, window):
    run(["xdotool", "windowactivate", "--sync", str(window)], env)
    run(["xdotool", "windowfocus", "--sync", str(window)], env)
    return wait_until(lambda: run(["xdotool", "getactivewindow"], env).stdout.strip() == str(window), 5)


def press_key(env, key):
    """A key pressed and let go through the X server's test extension, for the window that has the keyboard (make
    it the active window first). Not `xdotool key --window W`: xdotool then presses through the test extension as
    well when W has the focus, and when W is gone by the release (the program ended on the press) xdotool ends on
    the X error before letting the key go. The key then stays down, and the server's auto-repeat types it into the
    next window that takes the keyboard: an Escape left down ends the next program started."""
    return run(["xdotool", "key", key], env)


def keys_down(env):
    """The keycodes the X server holds down right now (none once every key pressed was let go)."""
    import ctypes
    x11 = ctypes.CDLL("libX11.so.6")
    x11.XOpenDisplay.restype = ctypes.c_void_p
    x11.XOpenDisplay.argtypes = [ctypes.c_char_p]
    x11.XQueryKeymap.argtypes = [ctypes.c_void_p, ctypes.c_char * 32]
    x11.XCloseDisplay.argtypes = [ctypes.c_void_p]
    dpy = x11.XOpenDisplay(env["DISPLAY"].encode("ascii"))
    if not dpy:
        raise RuntimeError(f"cannot open display {env['DISPLAY']}")
    try:
        bits = (ctypes.c_char * 32)()
        x11.XQueryKeymap(dpy, bits)
        return [8 * i + b for i, byte in enumerate(bits.raw) for b in range(8) if byte & (1 << b)]
    finally:
        x11.XCloseDisplay(dpy)


def sqlite(db, sql):
    """Rows of a query through the sqlite3 command-line client, each row a list of texts."""
    # The program may hold the file for a moment (a Stop, the start-up reads): wait for it as the program would.
    result = subprocess.run(["sqlite3", "-batch", "-cmd", ".timeout 10000", "-separator", "\t", str(db), sql],
                            stdout=subprocess.PIPE,
                            stderr=subprocess.PIPE, text=True, timeout=20)
    if result.returncode != 0:
        raise RuntimeError(f"sqlite3 {db}: {result.stderr.strip()}")
    return [line.split("\t") for line in result.stdout.splitlines()]


def table_names(db):
    if not Path(db).exists():
        return []
    try:
        return [row[0] for row in sqlite(db, "SELECT name FROM sqlite_master WHERE type='table' ORDER BY name")]
    except RuntimeError:
        return []  # the program may hold the file locked for a moment while it creates the tables


class PrivateBus:
    """A session bus of our own (dbus-daemon --session) and, when `notifier` names the test helper, a notification
    server on it that writes every Notify call as a JSON line to `record`. `address` goes into the environment of
    the program under test; `notifications()` gives the calls recorded so far."""

    def __init__(self, home, notifier=None, timeout=15):
        self.home = Path(home)
        self.notifier_program = notifier
        self.timeout = timeout
        self.record = self.home / "notifications.jsonl"
        self.daemon = None
        self.notifier = None
        self.address = None

    # A session bus like the desktop's without its service folders: no service of the machine (an installed
    # notification daemon) is started on demand and takes the name before, or instead of, our server.
    CONFIGURATION = """<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>session</type>
  <keep_umask/>
  <listen>unix:tmpdir={tmpdir}</listen>
  <auth>EXTERNAL</auth>
  <policy context="default">
    <allow send_destination="*" eavesdrop="true"/>
    <allow eavesdrop="true"/>
    <allow own="*"/>
  </policy>
</busconfig>
"""

    def __enter__(self):
        env = clean_environment(self.home)
        try:
            configuration = self.home / "session-bus.conf"
            configuration.write_text(self.CONFIGURATION.format(tmpdir=tempfile.gettempdir()), encoding="utf-8")
            self.daemon = subprocess.Popen(["dbus-daemon", f"--config-file={configuration}", "--nofork",
                                            "--nopidfile", "--print-address=1"], env=env, stdout=subprocess.PIPE,
                                           stderr=subprocess.DEVNULL, text=True)
            ready = select.select([self.daemon.stdout], [], [], self.timeout)[0]
            self.address = self.daemon.stdout.readline().strip() if ready else ""
            if not self.address:
                raise RuntimeError(f"dbus-daemon gave no address (status {self.daemon.poll()})")
            if self.notifier_program:
                self.record.write_text("")
                self.notifier = subprocess.Popen([str(self.notifier_program), str(self.record)],
                                                 env=dict(env, DBUS_SESSION_BUS_ADDRESS=self.address),
                                                 stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
                ready = select.select([self.notifier.stdout], [], [], self.timeout)[0]
                line = self.notifier.stdout.readline().strip() if ready else ""
                if line != "ready":
                    raise RuntimeError(f"the notification server did not start (status {self.notifier.poll()}, "
                                       f"said {line!r})")
        except BaseException:
            self.close()
            raise
        return self

    def notifications(self):
        import json
        if not self.record.exists():
            return []
        return [json.loads(line) for line in self.record.read_text(encoding="utf-8").splitlines() if line.strip()]

    def close(self):
        stop_process(self.notifier)
        stop_process(self.daemon)
        self.notifier = self.daemon = None

    def __exit__(self, *exc):
        self.close()


def primary_selection(env):
    """The text of the X PRIMARY selection (what a mouse selected last), read with xclip."""
    result = run(["xclip", "-o", "-selection", "primary"], env, timeout=10)
    return result.stdout if result.returncode == 0 else ""


class Started:
    """A program started in a folder with its output kept (`stdout`, `stderr`): `finish` waits for its end, `kill`
    ends it, `main_window` waits for its one main window."""

    def __init__(self, command, cwd, env, window_deadline=30):
        self.env = env
        self.window_deadline = window_deadline
        self.proc = subprocess.Popen([str(part) for part in command], cwd=str(cwd), env=env,
                                     stdin=subprocess.DEVNULL, stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                                     text=True)
        self.stdout = self.stderr = ""

    def finish(self, timeout):
        """Waits for the end of the process: its status, or None if it is still running at the deadline."""
        try:
            self.stdout, self.stderr = self.proc.communicate(timeout=timeout)
        except subprocess.TimeoutExpired:
            return None
        return self.proc.returncode

    def kill(self):
        if self.proc.poll() is None:
            self.proc.kill()
        try:
            self.stdout, self.stderr = self.proc.communicate(timeout=10)
        except subprocess.TimeoutExpired:
            pass

    def main_window(self):
        """The one visible main window, once it shows; a start that shows none is killed and fails the case."""
        windows = wait_until(lambda: self.proc.poll() is not None or visible_windows(self.env),
                             self.window_deadline, 0.1)
        if windows is True or not windows:
            self.kill()
            raise CaseFailed(f"no visible window {MAIN_TITLE!r} within {self.window_deadline} s "
                             f"(status {self.proc.returncode}, stderr {self.stderr.strip()!r})")
        check(len(windows) == 1, f"more than one visible window named {MAIN_TITLE!r}: {windows}")
        return windows[0]


class Session:
    """The program running in its working directory under an XSession, with helpers for its windows: keys, typing
    and clicks through xdotool, settled screenshots, and its database through sqlite3.

    `window_deadline` bounds the wait for a window to show, `step_deadline` the wait for one to go or settle."""

    def __init__(self, program, workdir, env, shots, window_deadline=30, step_deadline=10):
        self.env = env
        self.shots = shots
        self.window_deadline = window_deadline
        self.step_deadline = step_deadline
        self.program = program
        self.workdir = Path(workdir)
        self.db = self.workdir / "bd" / "veltrumbd.db"
        self.pixels = None
        self.start()

    def start(self):
        """Starts the program (again, once it was killed) and waits for its main window and its tables."""
        self.proc = subprocess.Popen([str(self.program)], cwd=str(self.workdir), env=self.env,
                                     stdin=subprocess.DEVNULL, stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                                     text=True)
        windows = wait_until(lambda: self.proc.poll() is not None or visible_windows(self.env),
                             self.window_deadline, 0.1)
        check(windows and windows is not True, f"the main window did not show (status {self.proc.poll()})")
        self.main = windows[0]
        # The program's three tables (a database of the test's may hold more).
        tables = wait_until(lambda: {"projectes", "tempdia", "temps"} <= set(table_names(self.db)), 20, 0.1)
        check(tables, f"tables {table_names(self.db)}")

    def sql(self, statement):
        return sqlite(self.db, statement)

    # Keys, text and clicks are not waited out: the X server hands them to the program in order, and the program
    # takes them in order (a menu or a list that opens takes the keys after the one that opened it). Each step
    # waits for what it is there to see instead: a window, a row in the database, a file, a picture.
    def keys(self, window, *keys):
        check(activate(self.env, window), f"window {window} could not be made active")
        for key in keys:
            run(["xdotool", "key", "--clearmodifiers", key], self.env)

    def type(self, window, text):
        check(activate(self.env, window), f"window {window} could not be made active")
        run(["xdotool", "type", "--delay", "40", text], self.env)

    def click(self, window, x, y):
        check(activate(self.env, window), f"window {window} could not be made active")
        run(["xdotool", "mousemove", str(x), str(y)], self.env)
        check(wait_until(lambda: f"x:{x} y:{y} " in run(["xdotool", "getmouselocation"], self.env).stdout, 5),
              f"the pointer did not reach {x},{y}")
        run(["xdotool", "click", "1"], self.env)

    def windows(self, title_re=MAIN_TITLE_RE):
        return visible_windows(self.env, title_re)

    def new_window(self, known=(), title_re=MAIN_TITLE_RE):
        """The one visible window of that title that is not in `known`."""
        found = wait_until(lambda: [w for w in self.windows(title_re) if w not in known], self.window_deadline, 0.1)
        check(found, f"no window {title_re} opened (visible: {self.windows('.')})")
        check(len(found) == 1, f"more than one new window {title_re}: {found}")
        return found[0]

    def gone(self, window):
        return wait_until(lambda: window not in visible_windows(self.env, "."), self.step_deadline, 0.1)

    def area(self, window, size):
        """Screen position (left, top) of the area below the menu bar, checking the client area's size."""
        info = window_info(self.env, window)
        check(info.get("width") == size[0], f"client width {info.get('width')} (expected {size[0]})")
        menubar = info["height"] - size[1]
        check(0 < menubar < 60, f"client height {info['height']} (expected {size[1]} + a menu bar)")
        return info["x"], info["y"] + menubar, menubar

    def shot(self, window, name, unlike=None):
        """The window's picture once it has settled (and, with `unlike`, once it differs from those pixels)."""
        # No --sync: the pointer may already be there, and xdotool would then wait for a move that never comes.
        run(["xdotool", "mousemove", "2", "2"], self.env)
        path = self.shots / name
        self.pixels = settled_shot(self.env, window, path, self.step_deadline, unlike)
        return path

    def close(self):
        if self.proc.poll() is None:
            try:
                # A secondary window may hold the input while it is open: close those first (File > Exit).
                for window in visible_windows(self.env):
                    if window != self.main:
                        self.keys(window, "alt+f", "e")
                self.keys(self.main, "Escape")
                self.proc.wait(timeout=10)
            except Exception:
                pass
        stop_process(self.proc)


# --- the entry of a run ---------------------------------------------------------------------------------------

def arguments(doc, name, more=None, pictures=True):
    """The command line of an end-to-end run: --program and --source, with `pictures` --shots for the pictures
    (default screenshots/`name` beside the program, made if need be), and what `more(parser)` adds. Turns ctest's
    time-out into SystemExit (end_on_signals). Gives the arguments, `program` and `shots` resolved; ends the run
    with status 2 when the program is not there."""
    parser = argparse.ArgumentParser(description=doc.splitlines()[0])
    parser.add_argument("--program", required=True, type=Path)
    parser.add_argument("--source", required=True, type=Path)
    if pictures:
        parser.add_argument("--shots", type=Path)
    if more is not None:
        more(parser)
    args = parser.parse_args()
    end_on_signals()
    args.program = args.program.resolve()
    if not args.program.is_file():
        print(f"FAIL: program {args.program} not found", file=sys.stderr)
        sys.exit(2)
    if pictures:
        args.shots = (args.shots or args.program.parent / "screenshots" / name).resolve()
        args.shots.mkdir(parents=True, exist_ok=True)
    return args


class Cases:
    """Named cases run one after the other, each told on a line of its own as "ok" with what it gives or "FAIL"
    with the check that did not hold; a case broken by an error of the test itself does not hide the others."""

    def __init__(self):
        self.names = []
        self.failures = []

    def run(self, name, case, *case_args):
        """Runs `case(*case_args)`; true when it passed."""
        self.names.append(name)
        try:
            print(f"ok   {name}: {case(*case_args)}")
            return True
        except CaseFailed as failure:
            print(f"FAIL {name}: {failure}")
        except Exception:  # a broken case must not hide the others
            print(f"FAIL {name}: error in the test itself\n{traceback.format_exc()}")
        finally:
            sys.stdout.flush()
        self.failures.append(name)
        return False

    def verdict(self, of=None):
        """The last line, and the run's exit status: `of`, when given, is how many cases there are."""
        total = f" of {of}" if of is not None else ""
        if self.failures:
            print(f"{len(self.failures)}{total} cases failed: {', '.join(self.failures)}")
            return 1
        print(f"all {of} cases passed" if of is not None else "all cases passed")
        return 0


class Run:
    """What one end-to-end run of a session has: its arguments (`args`), a temporary folder (`tmp`), the local
    version endpoint (`endpoint`), the X session (`x`) and the environment for the program (`env`, on that display).

    The run's body sets `session` once the program runs; the driver closes it at the end, then calls what the body
    handed to `finally_do`, last first. `notes` are printed after the steps; `on_failure` (given the run) replaces
    the pictures of every visible window taken when a step fails."""

    def __init__(self, args, tmp, endpoint, x, stack):
        self.args = args
        self.tmp = Path(tmp)
        self.endpoint = endpoint
        self.x = x
        self.env = dict(clean_environment(self.tmp / "home"), DISPLAY=x.display)
        self.session = None
        self.notes = []
        self.on_failure = None
        self._stack = stack
        self._cleanups = []

    def prepare(self, **options):
        """The working directory, laid out by prepare_workdir with these options."""
        return prepare_workdir(self.tmp / "work", self.args.source, self.endpoint.url, **options)

    def folder(self, name):
        path = self.tmp / name
        path.mkdir()
        return path

    def enter(self, context):
        """A context manager entered for the rest of the run (left after the session is closed)."""
        return self._stack.enter_context(context)

    def finally_do(self, action):
        self._cleanups.append(action)

    def failure_pictures(self):
        for window in visible_windows(self.env, "."):
            self.session.shot(window, f"failure-{window}.png")

    def close(self):
        try:
            if self.session is not None:
                self.session.close()
        finally:
            for action in reversed(self._cleanups):
                action()


def run_session(doc, name, body, more=None):
    """The entry of an end-to-end run of one session, for `sys.exit`: `arguments(doc, name, more)`, then, in a
    temporary folder with a version endpoint and an X session of its own, `body(run)` (a `Run`), which gives the
    steps it saw hold. Prints them ("ok: ...") and gives 0; at the first failure takes the pictures, prints
    "FAIL: ..." (with the stack when it was not a check that failed) and gives 1."""
    args = arguments(doc, name, more)
    with tempfile.TemporaryDirectory(prefix=f"veltrum-e2e-{name}-") as tmp, VersionEndpoint() as endpoint, \
            XSession(Path(tmp) / "x-home") as x, contextlib.ExitStack() as stack:
        run = Run(args, tmp, endpoint, x, stack)
        try:
            steps = body(run)
        except Exception as error:  # noqa: BLE001 - every failure is reported the same way
            if run.session is not None:
                try:
                    (run.on_failure or Run.failure_pictures)(run)
                except Exception:
                    pass
            print(f"FAIL: {error}", file=sys.stderr)
            if not isinstance(error, CaseFailed):
                traceback.print_exc()
            return 1
        finally:
            run.close()
    for step in steps:
        print(f"ok: {step}")
    for note in run.notes:
        print(note)
    print(f"screenshots in {args.shots}")
    return 0
