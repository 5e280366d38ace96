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


def program_version(program):
    """The program's version: the file `version` that the build and an installation put beside the program."""
    return (Path(program).parent / "version").read_text(encoding="ascii").strip()


class VersionEndpoint:
    """A local HTTP server that answers every GET with `answer`, the program's own version (program_version), so
    the new-version check has an answer without leaving the machine."""

    def __init__(self, answer):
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

    def rows_shown(self, window, name, box, want, what):
        """Waits until the window's table paints `want` rows, for as long as a step may take; gives the file."""
        deadline = time.monotonic() + self.step_deadline
        while True:
            path = self.shot(window, name)
            try:
                check_rows(path, box, want, what)
                return path
            except CaseFailed:
                if time.monotonic() > deadline:
                    raise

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


# --- pictures: screen pixels, the buttons' colours, the rows a table paints ---------------------------------

def pixel(env, x, y):
    """The colour of one screen pixel as (r, g, b), 0-255."""
    out = subprocess.run(["import", "-window", "root", "-crop", f"1x1+{x}+{y}", "-depth", "8", "txt:-"], env=env,
                         stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True, timeout=20).stdout
    for line in out.splitlines():
        if line.startswith("0,0:"):
            values = line.split("(", 1)[1].split(")", 1)[0].split(",")
            return tuple(int(float(v)) for v in values[:3])
    return (0, 0, 0)


def is_green(rgb):
    r, g, b = rgb
    return g > 150 and r < 80 and b < 140


def is_red(rgb):
    r, g, b = rgb
    return r > 180 and g < 120 and b < 120


SECONDARY = (600, 450)           # client area of a secondary window below its menu bar
DARK_FIELD = (0x3e, 0x44, 0x51)  # the tables' field once a project list window was opened
ACCENT = (0x40, 0x72, 0x9c)

# Where each table view sits in its window, as fractions (x, y, w, h) of the area below the menu bar: the frame,
# then the table inside the frame.
PROJECT_LIST_TABLE = ((0.45, 0.15, 0.5, 0.7), None)  # the table fills the frame, 10 px inside, above the button
TOTAL_BUTTON_Y = 0.8
HOURS_TABLE = ((0.383, 0.044, 0.592, 0.922124), (0.028, 0.024, 0.93, 0.812164))


def table_box(picture_menubar, placement, size=SECONDARY):
    """The table view's rectangle in a window picture, from the layout fractions."""
    frame, inner = placement
    fx, fy, fw, fh = (round(frame[0] * size[0]), round(frame[1] * size[1]),
                      round(frame[2] * size[0]), round(frame[3] * size[1]))
    if inner is None:
        left, top, width, height = fx + 10, fy + 10, fw - 20, fh - 60
    else:
        left, top = fx + round(inner[0] * fw), fy + round(inner[1] * fh)
        # The total button stands over the table's lower edge: count above it.
        width, height = round(inner[2] * fw), round(TOTAL_BUTTON_Y * fh) - round(inner[1] * fh) - 2
    return left, top + picture_menubar, left + width, top + picture_menubar + height


def close_to(colour, want, tolerance=6):
    return all(abs(a - b) <= tolerance for a, b in zip(colour, want))


def painted_rows(picture, box):
    """Counts the rows a dark table view paints: bands of lines below the heading that hold more than the field's
    colour. Also returns whether the field has the dark colour and the accent text colour shows."""
    from PIL import Image  # only the runs that read pictures need it
    image = Image.open(picture).convert("RGB")
    left, top, right, bottom = box
    # Stay clear of the frame's border and of a vertical scroll bar.
    xs_ = range(left + 4, right - 20)
    field_x = right - 24
    y = top + 2
    while y < bottom and not close_to(image.getpixel((field_x, y)), DARK_FIELD):
        y += 1
    check(y < bottom - 10, f"no dark table field found in {picture.name} within {box}")
    rows, in_row, accent = 0, False, False
    for line in range(y, bottom - 4):
        pixels = [image.getpixel((x, line)) for x in xs_]
        busy = any(not close_to(p, DARK_FIELD, 12) for p in pixels)
        accent = accent or any(close_to(p, ACCENT, 20) for p in pixels)
        if busy and not in_row:
            rows += 1
        in_row = busy
    return rows, accent


def check_rows(picture, box, want, what):
    rows, accent = painted_rows(picture, box)
    check(rows == want, f"{what}: {rows} rows painted in {picture.name} (expected {want})")
    check(want == 0 or accent, f"{what}: no text in the accent colour in {picture.name}")


def count(session, statement):
    return int(session.sql(statement)[0][0])


# --- a working day's session ---------------------------------------------------------------------------------

def seconds(duration):
    h, m, s = (int(part) for part in duration.split(":"))
    return h * 3600 + m * 60 + s


def sum_text(total):
    """A sum of durations as the review windows write it: whole days first from 24 hours on."""
    days, rest = divmod(total, 86400)
    clock = f"{rest // 3600}:{rest % 3600 // 60:02d}:{rest % 60:02d}"
    if days == 0:
        return clock
    return f"{days} {'day' if days == 1 else 'days'}, {clock}"


class Day(Session):
    """The running program of a working day and the person in front of it, with a bus of its own (PrivateBus)."""

    STEP_DEADLINE = 15
    DIALOG_DEADLINE = 20

    def __init__(self, program, workdir, env, shots, bus):
        super().__init__(program, workdir, env, shots)
        self.bus = bus
        self.today = day_text(datetime.date.today())
        self.steps = []

    # --- what is on the screen ----------------------------------------------------------------------------------

    def main_point(self, rx, ry, w=0, h=0):
        info = window_info(self.env, self.main)
        menubar = info["height"] - CLIENT_HEIGHT
        return (round(info["x"] + rx * CLIENT_WIDTH + w / 2),
                round(info["y"] + menubar + ry * CLIENT_HEIGHT + h / 2))

    def start_ready(self):
        x, y = self.main_point(0.52, 0.545, 110, 40)
        return is_green(pixel(self.env, x - 50, y))

    def stop_ready(self):
        x, y = self.main_point(0.75, 0.545, 0, 40)
        return is_red(pixel(self.env, x + 8, y))

    def own_windows(self):
        result = run(["xdotool", "search", "--onlyvisible", "--pid", str(self.proc.pid)], self.env)
        return [int(w) for w in result.stdout.split()] if result.returncode == 0 else []

    def dialog(self, known):
        """The file dialog that opened: a visible window of the program, not one of `known`, that has a title
        other than the program's."""
        def found():
            for w in self.own_windows():
                if w in known:
                    continue
                name = run(["xdotool", "getwindowname", str(w)], self.env).stdout.strip()
                if name and name != MAIN_TITLE:
                    return w
            return None
        window = wait_until(found, self.DIALOG_DEADLINE, 0.1)
        check(window, "no file dialog opened")
        return window

    def save_through_dialog(self, known, name, picture):
        """Types `name` into the real file dialog's name field (its text replaced) and presses Return."""
        window = self.dialog(known)
        check(activate(self.env, window), "the file dialog could not be made active")
        time.sleep(0.3)
        self.keys(window, "ctrl+a")
        self.type(window, name)
        self.shot(window, picture)
        self.keys(window, "Return")
        check(self.gone(window), f"the file dialog stayed open after Return on {name!r}")

    def read_total_box(self, window, placement_frame=None):
        """The total box's text, selected by dragging the mouse across it and read from the X selection."""
        left, top, _ = self.area(window, SECONDARY)
        fx, fy, fw, fh = placement_frame or HOURS_TABLE[0]
        y = round(top + (fy + fh * (0.892 + 0.041)) * SECONDARY[1])
        x0 = round(left + (fx + fw * 0.06) * SECONDARY[0]) + 1
        x1 = round(left + (fx + fw * 0.93) * SECONDARY[0])
        check(activate(self.env, window), f"window {window} could not be made active")
        for args in (["mousemove", str(x0), str(y)], ["mousedown", "1"], ["mousemove", str(x0 + 20), str(y)],
                     ["mousemove", str(x1), str(y)], ["mouseup", "1"]):
            run(["xdotool", *args], self.env)
            time.sleep(0.05)
        return wait_until(lambda: primary_selection(self.env).strip(), self.STEP_DEADLINE, 0.2).strip()

    def wait_total(self, window, want, what):
        seen = wait_until(lambda: (self.read_total_box(window) == want) or None, self.STEP_DEADLINE, 0.3)
        check(seen, f"{what}: the total box reads {self.read_total_box(window)!r} (expected {want!r})")

    # --- what the program wrote ---------------------------------------------------------------------------------

    def sql(self, statement):
        """Rows through the sqlite3 client, waiting out a moment's lock by the program."""
        result = subprocess.run(["sqlite3", "-batch", "-cmd", ".timeout 5000", "-separator", "\t", str(self.db),
                                 statement], stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True, timeout=30)
        check(result.returncode == 0, f"sqlite3 {self.db}: {result.stderr.strip()}")
        return [line.split("\t") for line in result.stdout.splitlines()]

    def today_sessions(self):
        return self.sql(f"SELECT projecte, temps FROM temps WHERE dia = '{self.today}' ORDER BY id")

    def dump(self, db):
        result = subprocess.run(["sqlite3", "-batch", "-cmd", ".timeout 5000", str(db), ".dump"],
                                stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True, timeout=30)
        check(result.returncode == 0, f"sqlite3 .dump {db}: {result.stderr.strip()}")
        check("INSERT INTO" in result.stdout, f"{db} holds no rows")
        return result.stdout

    def summaries(self):
        return [n["summary"] for n in self.bus.notifications()]

    def wait_notifications(self, count):
        got = wait_until(lambda: len(self.bus.notifications()) >= count, self.STEP_DEADLINE, 0.1)
        check(got, f"{len(self.bus.notifications())} notifications (expected {count}): {self.summaries()}")
        return self.bus.notifications()

    # --- the user's gestures ------------------------------------------------------------------------------------

    def choose_by_typing(self, letter):
        """Clicks the selector (its list opens), types the project's initial and Return: Start turns ready."""
        def choose():
            self.click(self.main, *self.main_point(0.059, 0.576, 0.405 * CLIENT_WIDTH, 0.12 * CLIENT_HEIGHT))
            self.keys(self.main, letter, "Return")
            return wait_until(self.start_ready, 2, 0.1)
        check(wait_until(choose, 30, 0.2), f"typing {letter!r} in the selector never made Start ready")

    def press_start(self):
        self.click(self.main, *self.main_point(0.52, 0.545, 110, 40))
        check(wait_until(self.stop_ready, self.STEP_DEADLINE, 0.1), "the session did not start at the click on Start")
        # The pointer comes to rest on a spot of its own and a tick of the clock sees it there (the clock and the
        # counters change): a session left alone rests from now on, whatever the pointer did between two ticks.
        x, y = self.main_point(0.5, 0.9)
        run(["xdotool", "mousemove", str(x), str(y)], self.env)
        left, top = self.main_point(0.03, 0.05)
        counter = ["import", "-window", "root", "-crop", f"{round(0.94 * CLIENT_WIDTH)}x"
                   f"{round(0.4 * CLIENT_HEIGHT)}+{left}+{top}", "ppm:-"]
        seen = subprocess.run(counter, env=self.env, stdout=subprocess.PIPE, timeout=30).stdout
        check(wait_until(lambda: subprocess.run(counter, env=self.env, stdout=subprocess.PIPE,
                                                   timeout=30).stdout != seen, self.STEP_DEADLINE, 0.1),
              "the session's counter did not move after Start")

    def press_stop(self):
        self.click(self.main, *self.main_point(0.75, 0.545, 110, 40))
        check(wait_until(self.start_ready, self.STEP_DEADLINE, 0.1), "Start did not turn ready after Stop")


# --- the project selector from the keyboard --------------------------------------------------------------------

SELECTOR_PROJECTS = ("Alba", "Alfa", "Beta", "Bosc", "Cel")



def selector_database(workdir):
    """The database of the keyboard runs: SELECTOR_PROJECTS and nothing else."""
    db = Path(workdir) / "bd" / "veltrumbd.db"
    db.parent.mkdir()
    values = ", ".join(f"('{name}')" for name in SELECTOR_PROJECTS)
    sqlite(db, TABLE_STATEMENTS + f"INSERT INTO projectes(nom) VALUES {values};")
    return db


class Program:
    """One start of veltrum in a prepared working directory, and the keyboard and mouse of its user; its output is
    not kept, but for the standard error."""

    WINDOW_DEADLINE = 30   # seconds for the main window to show
    LOAD_DEADLINE = 30     # seconds for the selector to offer the stored projects
    STEP_DEADLINE = 10     # seconds for one key's visible effect (the list opening or closing, a row written)
    EXIT_DEADLINE = 15     # seconds for the process to end after Escape
    # The project counter box, as fractions of the 511 x 258 client area below the menu bar: a spot where a click
    # does nothing but close an open popup.
    NEUTRAL_SPOT = (0.03 + 0.303 / 2, 0.037 + 0.323 / 2)

    def __init__(self, program, workdir, env, shots):
        self.env = env
        self.shots = shots
        self.workdir = Path(workdir)
        self.db = self.workdir / "bd" / "veltrumbd.db"
        self.started_day = datetime.date.today()
        self.stderr = ""
        self.proc = self.launch(program, workdir)
        windows = wait_until(lambda: self.proc.poll() is not None or visible_windows(env),
                                self.WINDOW_DEADLINE, 0.1)
        if windows is True or not windows:
            self.kill()
            raise CaseFailed(f"no main window within {self.WINDOW_DEADLINE} s (status {self.proc.returncode}, "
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
        result = run(["xdotool", "search", "--onlyvisible", "--pid", str(self.proc.pid)], self.env)
        ids = [int(w) for w in result.stdout.split()] if result.returncode == 0 else []
        return [w for w in ids if w != self.window]

    def wait_popup(self, open_, what):
        seen = wait_until(lambda: bool(self.popups()) == open_ or not self.running(), self.STEP_DEADLINE)
        check(self.running(), f"the program ended (status {self.proc.returncode}) while waiting for {what}")
        check(seen and bool(self.popups()) == open_, f"{what}: not seen within {self.STEP_DEADLINE} s")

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
        info = window_info(self.env, self.window)
        area = f"{info['width']}x{info['height'] + 40}+{info['x']}+{info['y']}"
        result = run(["import", "-window", "root", "-crop", area, "+repage", str(path)], self.env, timeout=60)
        check(result.returncode == 0, f"screenshot {path}: {result.stderr.strip()}")
        return path

    # --- the user's keyboard and mouse -----------------------------------------------------------------------

    def keys(self, *args):
        """xdotool's key commands (key, keydown, keyup and their keys), sent to the active main window as real
        key events."""
        check(activate(self.env, self.window), f"window {self.window} could not be made the active window")
        result = run(["xdotool", *args], self.env)
        check(result.returncode == 0, f"xdotool {' '.join(args)}: {result.stderr.strip()}")

    def click_neutral_spot(self):
        info = window_info(self.env, self.window)
        top = info["y"] + info["height"] - CLIENT_HEIGHT
        x = round(info["x"] + self.NEUTRAL_SPOT[0] * CLIENT_WIDTH)
        y = round(top + self.NEUTRAL_SPOT[1] * CLIENT_HEIGHT)
        # No --sync: it waits for a movement, and the pointer may already be there from the case before. The
        # motion and the click reach the server in this order anyway.
        run(["xdotool", "mousemove", str(x), str(y), "click", "1"], self.env)

    def wait_projects_offered(self):
        """Waits for the project list load: Tab puts the focus in the selector once it is enabled, and Backspace
        there opens the full list once it has names (choosing nothing). A click beside the list closes it."""
        def list_opens():
            if not self.running():
                return True
            self.keys("key", "Tab", "BackSpace")
            return bool(wait_until(self.popups, 1))

        opened = wait_until(list_opens, self.LOAD_DEADLINE, 0.2)
        check(self.running(), f"the program ended (status {self.proc.returncode}) before its projects showed")
        check(opened, f"the selector offered no list within {self.LOAD_DEADLINE} s")
        self.click_neutral_spot()
        self.wait_popup(False, "the list closing after a click beside it")

    def start_and_stop(self):
        """Start and Stop from the keyboard: Tab to the enabled button, Space to press it. Returns the sessions."""
        before = len(self.sessions())
        self.keys("key", "Tab", "space")
        self.keys("key", "Tab", "space")
        rows = wait_until(lambda: len(self.sessions()) > before and self.sessions(), self.STEP_DEADLINE)
        check(rows, f"no session recorded after Start and Stop from the keyboard (temps {self.sessions()}); "
                    "Start was not enabled, so no project was chosen")
        return rows

    def escape_ends(self):
        self.keys("key", "Escape")
        try:
            _, self.stderr = self.proc.communicate(timeout=self.EXIT_DEADLINE)
        except subprocess.TimeoutExpired:
            raise CaseFailed(f"still running {self.EXIT_DEADLINE} s after Escape with the list closed")
        check(self.proc.returncode == 0, f"exit status {self.proc.returncode} (stderr {self.stderr.strip()!r})")

    def today_texts(self):
        return {day_text(self.started_day), day_text(datetime.date.today())}

    def kill(self):
        if self.proc.poll() is None:
            self.proc.kill()
        try:
            self.stderr = self.proc.communicate(timeout=10)[1] or ""
        except (subprocess.TimeoutExpired, ValueError):
            pass


# --- the entry of a run ---------------------------------------------------------------------------------------
#
# Every end-to-end script declares its cases and ends with `sys.exit(xs.main(__doc__, NAME, CASES, ...))`. A case
# is a name and a body given the case's `Run`; the body gives what it saw hold (a text, or a list of the steps it
# saw hold) and fails with `check` (CaseFailed) or `skip` (CaseSkipped).

class CaseSkipped(Exception):
    """A case that cannot be run on this machine; told as "skip" with the reason, and the run still passes."""


def skip(reason):
    raise CaseSkipped(reason)


class Case:
    """One case of a run: its `name`, its `body(run)`, and the names of the cases it `needs`: those must have
    passed before it, or it is skipped."""

    def __init__(self, name, body, needs=()):
        self.name = name
        self.body = body
        self.needs = tuple(needs)


def arguments(doc, name, more=None, program=True, pictures=True):
    """The command line of an end-to-end run: --source, with `program` --program, with `pictures` --shots for the
    pictures (default screenshots/`name` beside the program, made if need be), and what `more(parser)` adds. Turns
    ctest's time-out into SystemExit (end_on_signals). Gives the arguments, `program` and `shots` resolved; ends
    the run with status 2 when the program is not there."""
    parser = argparse.ArgumentParser(description=doc.splitlines()[0])
    if program:
        parser.add_argument("--program", required=True, type=Path)
    parser.add_argument("--source", required=True, type=Path)
    if pictures:
        parser.add_argument("--shots", type=Path, required=not program)
    if more is not None:
        more(parser)
    args = parser.parse_args()
    end_on_signals()
    args.source = args.source.resolve()
    if program:
        args.program = args.program.resolve()
        if not args.program.is_file():
            print(f"FAIL: program {args.program} not found", file=sys.stderr)
            sys.exit(2)
    if pictures:
        args.shots = (args.shots or args.program.parent / "screenshots" / name).resolve()
        args.shots.mkdir(parents=True, exist_ok=True)
    return args


class Run:
    """What one case of an end-to-end run has: the run's arguments (`args`), the local version endpoint
    (`endpoint`), the X session (`x`), a temporary folder of the case's own (`tmp`) and one the run's cases share
    (`shared`), and the environment for the program (`env`: a HOME in `tmp`, on the X session's display). `number`
    counts the cases from 0.

    The body sets `session` once the program runs; the driver closes it at the end of the case, then calls what the
    body handed to `finally_do`, last first, and leaves what it `enter`ed. `notes` are printed after the case;
    `on_failure` (given the run) replaces the pictures of every visible window taken when the case fails (those
    are taken only once a session runs)."""

    def __init__(self, args, number, shared, endpoint, x, stack):
        self.args = args
        self.number = number
        self.shared = Path(shared)
        self.tmp = self.shared / f"case{number:02d}"
        self.tmp.mkdir()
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
        """A context manager entered for the rest of the case (left after the session is closed)."""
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


def run_case(case, run):
    """Runs one case and tells how it went on lines of its own: "ok" with each step it saw hold, "skip" with the
    reason, or "FAIL" with the check that did not hold (with the stack when it was an error of the test itself),
    after the failure pictures. Gives "ok", "skip" or "FAIL"."""
    try:
        with run._stack:
            try:
                seen = case.body(run)
            except CaseSkipped:
                raise
            except BaseException:
                if run.on_failure is not None or run.session is not None:
                    try:
                        (run.on_failure or Run.failure_pictures)(run)
                    except Exception:  # the pictures are a help; the failure is what is told
                        pass
                raise
            finally:
                run.close()
    except CaseSkipped as reason:
        print(f"skip {case.name}: {reason}")
        return "skip"
    except CaseFailed as failure:
        print(f"FAIL {case.name}: {failure}")
        return "FAIL"
    except Exception:  # a broken case must not hide the others
        print(f"FAIL {case.name}: error in the test itself\n{traceback.format_exc()}")
        return "FAIL"
    finally:
        sys.stdout.flush()
    for step in seen if isinstance(seen, list) else [seen]:
        print(f"ok   {case.name}: {step}")
    for note in run.notes:
        print(note)
    return "ok"


def main(doc, name, cases, more=None, program=True, pictures=True, version=None):
    """The entry of an end-to-end run, for `sys.exit`: `arguments(doc, name, more, program, pictures)`, then, in a
    temporary folder with a version endpoint (answering `version(args)`, by default the program's version) and an
    X session of its own, each of `cases` in turn (run_case). The last line tells the verdict; gives 0 when no case
    failed, 1 otherwise."""
    args = arguments(doc, name, more, program, pictures)
    answer = version(args) if version is not None else program_version(args.program)
    outcome = {}
    with tempfile.TemporaryDirectory(prefix=f"veltrum-e2e-{name}-") as tmp, VersionEndpoint(answer) as endpoint, \
            XSession(Path(tmp) / "x-home") as x:
        for number, case in enumerate(cases):
            missing = [need for need in case.needs if outcome.get(need) != "ok"]
            if missing:
                print(f"skip {case.name}: needs {', '.join(missing)}, which did not pass")
                outcome[case.name] = "skip"
                continue
            run = Run(args, number, tmp, endpoint, x, contextlib.ExitStack())
            outcome[case.name] = run_case(case, run)
    failed = [case for case, told in outcome.items() if told == "FAIL"]
    if pictures:
        print(f"screenshots in {args.shots}")
    if failed:
        print(f"{len(failed)} of {len(cases)} cases failed: {', '.join(failed)}")
        return 1
    print(f"all {len(cases)} cases passed" if "skip" not in outcome.values() else
          f"{sum(told == 'ok' for told in outcome.values())} of {len(cases)} cases passed, the others skipped")
    return 0
