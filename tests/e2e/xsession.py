"""What the end-to-end runs of veltrum share: a private X server with a window manager, a prepared user folder,
a local version endpoint, and small helpers around xdotool, xwininfo and the sqlite3 command-line client.

Everything here is standard library only and is run by /usr/bin/python3. Nothing touches the real user's folders:
each run gets a temporary working directory and a temporary HOME with its own XDG folders, and the only network
address the program is given is 127.0.0.1.
"""

import datetime
import http.server
import os
import re
import shutil
import signal
import subprocess
import threading
import time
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


class XSession:
    """Xvfb on a free display number in :90-:99 with openbox; both are ended on exit, whatever happened."""

    def __init__(self, home, first=90, last=99):
        self.home = Path(home)
        self.first = first
        self.last = last
        self.xvfb = None
        self.wm = None
        self.display = None
        self.env = None

    def _try_display(self, n, base_env):
        if Path(f"/tmp/.X{n}-lock").exists() or Path(f"/tmp/.X11-unix/X{n}").exists():
            return False
        name = f":{n}"
        xvfb = subprocess.Popen(["Xvfb", name, "-screen", "0", "1280x800x24", "-nolisten", "tcp"],
                                stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, env=base_env)
        env = dict(base_env, DISPLAY=name)
        ready = wait_until(lambda: xvfb.poll() is not None
                           or run(["xdpyinfo"], env).returncode == 0, 15, 0.1)
        if xvfb.poll() is not None or not ready:
            # Another server took the number between our look and its start: try the next one.
            stop_process(xvfb)
            return False
        self.xvfb, self.display, self.env = xvfb, name, env
        return True

    def __enter__(self):
        base_env = clean_environment(self.home)
        for n in range(self.first, self.last + 1):
            if self._try_display(n, base_env):
                break
        else:
            raise RuntimeError(f"no free X display in :{self.first}-:{self.last}")
        try:
            self.wm = subprocess.Popen(["openbox", "--sm-disable"], env=self.env,
                                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
            # openbox is ready once it has announced itself on the root window.
            if not wait_until(lambda: "window id" in run(["xprop", "-root", "_NET_SUPPORTING_WM_CHECK"],
                                                         self.env).stdout, 15, 0.1):
                raise RuntimeError(f"openbox did not start on {self.display}")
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
    result = run(["xdotool", "search", "--onlyvisible", "--name", title_re], env)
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


def activate(env, window):
    run(["xdotool", "windowactivate", "--sync", str(window)], env)
    run(["xdotool", "windowfocus", "--sync", str(window)], env)
    return wait_until(lambda: run(["xdotool", "getactivewindow"], env).stdout.strip() == str(window), 5)


def sqlite(db, sql):
    """Rows of a query through the sqlite3 command-line client, each row a list of texts. Like the program, the
    client waits up to 5 s for a lock the program holds while it writes, instead of failing at once."""
    result = subprocess.run(["sqlite3", "-batch", "-cmd", ".timeout 5000", "-separator", "\t", str(db), sql],
                            stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True, timeout=20)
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
