#!/usr/bin/python3
"""The Windows program as a Windows user gets it: the installer and the installed program under Wine, on a private
X server with openbox, driven by xdotool.

Usage: test_windows.py --setup Veltrum-<version>-setup.exe --source REPO_DIR --wine-run tests/windows/wine-run
                       --prefix WINE_PREFIX [--shots FOLDER] [--hold-file hold_file.exe]

The run, in a fresh Wine prefix (a fresh Windows user):
  1. a silent install (/S): the program under %LOCALAPPDATA%\\Programs\\Veltrum, the Start-menu entry, and the
     working folder %USERPROFILE%\\Veltrum prepared (config.ini with this year as any_actual, lang/, img/);
  2. the first start through the Start-menu shortcut: the database appears in the working folder, the log in
     %LOCALAPPDATA%\\Veltrum\\file.log; the shortcut started again brings the minimised window back and ends with
     status 0;
  3. a project added in the project list window, Start and Stop, the rows read back by sqlite3;
  4. the project hours window: an XLSX, a PDF and an HTML report saved through Windows' own save dialog into a
     folder whose name holds non-ASCII letters, read back by openpyxl, pdftotext and as bytes (CR LF line ends);
     then the XLSX again while another program holds the old file open: the error box, the old file whole;
  5. the database exported to an archive and imported back (a project added between is gone again);
  6. Escape ends the program;
  7. a second install over the first keeps config.ini and the database, and refreshes lang/;
  8. the uninstaller removes the program and its shortcut and leaves the working folder, the database and the log.
Screenshots of the main window and of each review window go to FOLDER.
"""

import argparse
import datetime
import os
import shutil
import subprocess
import sys
import tempfile
import time
import traceback
import zipfile
from pathlib import Path

import openpyxl

HERE = Path(__file__).resolve().parent
sys.path.insert(0, str(HERE.parent / "e2e"))
import xsession as xs  # noqa: E402
import test_day as day  # noqa: E402
import test_review as review  # noqa: E402
from test_review import CaseFailed, check  # noqa: E402

INSTALL_DEADLINE = 180
WINDOW_DEADLINE = 90
STEP_DEADLINE = 30
# A folder whose name a narrow, ANSI-code-page path would garble.
REPORT_FOLDER = "Informes d'hores Núria"
USER_NAME = "Núria"


def windows_path(path):
    """The Windows name Wine gives a Unix path (drive Z: is the Unix root)."""
    return "Z:" + str(path).replace("/", "\\")


class Windows:
    """The Wine prefix as a Windows user's machine: where things are, and programs started in it."""

    def __init__(self, wine_run, prefix, env):
        self.wine_run = str(wine_run)
        self.prefix = Path(prefix)
        self.env = dict(env, VELTRUM_WINEPREFIX=str(prefix))
        self.env.pop("QT_QPA_PLATFORM", None)

    def run(self, args, timeout=INSTALL_DEADLINE):
        return subprocess.run([self.wine_run, *args], env=self.env, stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                              text=True, timeout=timeout)

    def start(self, args, cwd=None):
        return subprocess.Popen([self.wine_run, *args], env=self.env, cwd=cwd, stdin=subprocess.DEVNULL,
                                stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)

    def wait_idle(self):
        """Waits until every Windows program in the prefix has ended (the uninstaller runs a copy of itself)."""
        subprocess.run(["wineserver", "--wait"], env=self.env, timeout=INSTALL_DEADLINE)

    @property
    def profile(self):
        users = self.prefix / "drive_c" / "users"
        found = [u for u in users.iterdir() if u.name != "Public" and (u / "AppData").is_dir()]
        check(len(found) == 1, f"the Wine prefix has users {[u.name for u in users.iterdir()]}")
        return found[0]

    @property
    def program_folder(self):
        return self.profile / "AppData" / "Local" / "Programs" / "Veltrum"

    @property
    def work(self):
        return self.profile / "Veltrum"

    @property
    def log(self):
        return self.profile / "AppData" / "Local" / "Veltrum" / "file.log"

    @property
    def shortcut(self):
        return self.profile / "AppData" / "Roaming" / "Microsoft" / "Windows" / "Start Menu" / "Programs" / \
            "Veltrum.lnk"


def read_shortcut(path):
    """The target, working folder and icon of a Windows shortcut (.lnk): its link-info block and string data."""
    data = Path(path).read_bytes()
    check(len(data) > 0x4C and data[:4] == b"\x4c\x00\x00\x00", f"{path} is not a shortcut")
    flags = int.from_bytes(data[0x14:0x18], "little")
    pos = 0x4C
    if flags & 0x01:  # an item ID list
        pos += 2 + int.from_bytes(data[pos:pos + 2], "little")
    target = None
    if flags & 0x02:  # link info: the local base path
        info = data[pos:pos + int.from_bytes(data[pos:pos + 4], "little")]
        base = int.from_bytes(info[16:20], "little")
        target = info[base:info.index(b"\0", base)].decode("mbcs" if os.name == "nt" else "latin-1")
        pos += len(info)
    strings = {}
    for bit, name in ((0x04, "name"), (0x08, "relative"), (0x10, "workdir"), (0x20, "arguments"), (0x40, "icon")):
        if flags & bit:
            count = int.from_bytes(data[pos:pos + 2], "little")
            wide = flags & 0x80
            size = count * 2 if wide else count
            raw = data[pos + 2:pos + 2 + size]
            strings[name] = raw.decode("utf-16-le" if wide else "latin-1").rstrip("\0")
            pos += 2 + size
    return target, strings.get("workdir"), strings.get("icon")


def unix_path(prefix, windows):
    """The Unix path of a C: drive path inside the Wine prefix."""
    check(windows[:3].upper() == "C:\\", f"{windows} is not on drive C:")
    return Path(prefix) / "drive_c" / windows[3:].replace("\\", "/")


class WineDay(day.Day):
    """The installed program started from its Start-menu shortcut, and the person in front of it."""

    def __init__(self, win, shots, hold_file=None):
        # Not the parent's start: the program the Start-menu shortcut names, in the working folder it names,
        # started by Windows' `start`; `start /wait` gives back its exit status.
        self.env = win.env
        self.shots = shots
        # Wine is slower than the program on Linux: its own, longer waits.
        self.window_deadline = WINDOW_DEADLINE
        self.step_deadline = STEP_DEADLINE
        self.pixels = None
        self.workdir = win.work
        self.db = self.workdir / "bd" / "veltrumbd.db"
        self.bus = None
        self.hold_file = hold_file
        self.today = xs.day_text(datetime.date.today())
        self.steps = []
        target, workdir, icon = read_shortcut(win.shortcut)
        check(target and unix_path(win.prefix, target) == win.program_folder / "veltrum.exe",
              f"the shortcut starts {target!r}")
        check(workdir and unix_path(win.prefix, workdir) == win.work, f"the shortcut starts in {workdir!r}")
        check(icon and unix_path(win.prefix, icon) == win.program_folder / "img" / "veltrum.ico",
              f"the shortcut's icon is {icon!r}")
        self.proc = win.start(["start", "/wait", "/d", workdir, target])
        windows = xs.wait_until(lambda: self.proc.poll() is not None or xs.visible_windows(self.env),
                                WINDOW_DEADLINE, 0.2)
        check(windows and windows is not True,
              f"the main window did not show (status {self.proc.poll()}, {self.stderr_text()!r})")
        self.main = windows[0]
        tables = xs.wait_until(lambda: xs.table_names(self.db) == ["projectes", "tempdia", "temps"], 30, 0.2)
        check(tables, f"tables {xs.table_names(self.db)} in {self.db}")

    def stderr_text(self):
        if self.proc.poll() is None:
            return ""
        return self.proc.stderr.read()[-2000:]

    def own_windows(self):
        # The program runs in a process of its own under `start`: Wine names its windows' class after it.
        result = xs.run(["xdotool", "search", "--onlyvisible", "--class", "^veltrum\\.exe$"], self.env)
        return [int(w) for w in result.stdout.split()] if result.returncode == 0 else []

    def dialog(self, known):
        """The file dialog that opened: a visible window of the program's that is not one of `known` (Windows'
        own dialog has no title of its own under Wine)."""
        window = xs.wait_until(lambda: next((w for w in self.own_windows() if w not in known), None),
                               day.DIALOG_DEADLINE, 0.2)
        check(window, "no file dialog opened")
        return window

    def save_through_dialog(self, known, name, picture):
        """Windows' save or open dialog: the name field has the focus; its text is replaced by `name`."""
        window = self.dialog(known)
        self.fill_dialog(window, name, picture)
        check(self.gone(window), f"the file dialog stayed open after Return on {name!r}")

    def fill_dialog(self, window, name, picture):
        check(xs.activate(self.env, window), "the file dialog could not be made active")
        time.sleep(1.0)
        self.keys(window, "alt+n")
        self.keys(window, "End", "shift+Home", "Delete")
        if name.isascii():
            self.type(window, name)
        else:
            # xdotool drops now and then a letter it has to map to a spare key first (Wine reads the new key map
            # late): the name goes through the clipboard instead, which Wine shares with X.
            subprocess.run(["xclip", "-selection", "clipboard"], input=name.encode("utf-8"), env=self.env,
                           timeout=10, check=True)
            self.keys(window, "ctrl+v")
        self.shot(window, picture)
        self.keys(window, "Return")

    def gone(self, window):
        return xs.wait_until(lambda: window not in self.own_windows(), STEP_DEADLINE, 0.2)


def install(win, setup):
    result = win.run([str(setup), "/S"])
    check(result.returncode == 0, f"the installer ended with {result.returncode}: {result.stderr[-500:]!r}")
    win.wait_idle()


def check_installed(win):
    folder = win.program_folder
    for item in ("veltrum.exe", "Qt6Core.dll", "Qt6Widgets.dll", "platforms/qwindows.dll", "img/veltrum.ico",
                 "data/config.ini", "uninstall.exe"):
        check((folder / item).is_file(), f"{item} is not in the program folder {folder}")
    check(win.shortcut.is_file(), f"no Start-menu entry at {win.shortcut}")
    for item in ("lang/ca_ES.json", "lang/es_ES.json", "img/veltrum.ico"):
        check((win.work / item).is_file(), f"{item} is not in the working folder {win.work}")


def first_settings(win, source):
    config = (win.work / "config.ini").read_text(encoding="utf-8")
    year = datetime.date.today().year
    check(f"any_actual = {year}" in config.splitlines(), f"config.ini after the first install: {config!r}")
    shipped = (Path(source) / "data" / "config.ini").read_text(encoding="utf-8")
    others = [line for line in shipped.splitlines() if not line.startswith("any_actual")]
    check([line for line in config.splitlines() if not line.startswith("any_actual")] == others,
          f"config.ini differs from the shipped one beyond any_actual: {config!r}")


def point_at_local_endpoint(win, url):
    """The version check asks the local endpoint, never the network (the user's own edit of config.ini)."""
    config = win.work / "config.ini"
    lines = config.read_text(encoding="utf-8").splitlines()
    lines = [f"urlver = {url}" if line.startswith("urlver") else
             "urlact = http://127.0.0.1:9/" if line.startswith("urlact") else line for line in lines]
    config.write_text("\r\n".join(lines) + "\r\n", encoding="utf-8")


def tracked_day(d, win, shots_taken):
    # 1. The first start, in the working folder the shortcut names; the log in its Windows place.
    d.shot(d.main, "01-main.png")
    shots_taken.append("01-main.png")
    check(xs.wait_until(lambda: win.log.is_file() and win.log.stat().st_size > 0, STEP_DEADLINE),
          f"no log at {win.log}")
    d.steps.append(f"first start from the shortcut: database in {d.db.parent}, log at {win.log}")

    # 1b. The shortcut started again (a second click on the Start-menu entry): the window already open, minimised
    #     before, comes back; the second start ends with status 0, opens no window and writes nothing.
    target, workdir, _ = read_shortcut(win.shortcut)
    xs.run(["xdotool", "windowminimize", "--sync", str(d.main)], d.env)
    check(xs.wait_until(lambda: d.main not in xs.visible_windows(d.env), STEP_DEADLINE),
          "the main window could not be minimised")
    again = win.start(["start", "/wait", "/d", workdir, target])
    try:
        status = again.wait(timeout=WINDOW_DEADLINE)
    except subprocess.TimeoutExpired:
        xs.stop_process(again)
        raise CaseFailed(f"the second start from the shortcut still ran after {WINDOW_DEADLINE} s")
    check(status == 0, f"the second start from the shortcut ended with status {status}: "
                       f"{again.stderr.read()[-2000:]!r}")
    check(xs.wait_until(lambda: xs.visible_windows(d.env) == [d.main], STEP_DEADLINE),
          f"the main window did not come back (visible: {xs.visible_windows(d.env)})")
    check(d.own_windows() == [d.main], f"the program's windows after the second start: {d.own_windows()}")
    check(d.sql("SELECT * FROM tempdia") == [] and d.sql("SELECT * FROM temps") == [],
          "the second start wrote to the database")
    d.shot(d.main, "01b-after-second-start.png")
    shots_taken.append("01b-after-second-start.png")
    d.steps.append("the shortcut started again: status 0, the minimised window back, nothing written")

    # 2. A project added in the project list window.
    d.keys(d.main, "alt+g", "p")
    listw = d.new_window({d.main})
    d.type(listw, "Gamma")
    d.keys(listw, "Return")
    check(xs.wait_until(lambda: [["Gamma"]] == d.sql("SELECT nom FROM projectes"), STEP_DEADLINE),
          f"Gamma was not added: {d.sql('SELECT nom FROM projectes')}")
    d.shot(listw, "02-project-list.png")
    shots_taken.append("02-project-list.png")
    d.keys(listw, "alt+f", "s")
    check(d.gone(listw), "the project list window did not close from its File menu")
    d.steps.append("Gamma added in the project list window")

    # 3. Start and Stop.
    d.choose_by_typing("g")
    d.press_start()
    started = time.monotonic()
    xs.wait_until(lambda: time.monotonic() - started > 2.5, 5, 0.2)
    d.shot(d.main, "03-running.png")
    shots_taken.append("03-running.png")
    d.press_stop()
    check(xs.wait_until(lambda: len(d.today_sessions()) == 1, STEP_DEADLINE), f"temps {d.today_sessions()}")
    (project, first), = d.today_sessions()
    check(project == "Gamma" and 2 <= day.seconds(first) < 60, f"the session is {project} {first}")
    daily = d.sql(f"SELECT temps FROM tempdia WHERE dia = '{d.today}'")
    check(daily == [[first]], f"tempdia of today after Stop: {daily} (expected [[{first!r}]])")
    log = win.log.read_bytes()
    check(b" - veltrum - " in log, f"the log holds {log[-300:]!r}")
    d.steps.append(f"Gamma timed {first} by Start and Stop; temps and tempdia read back by sqlite3")

    # 4. The daily hours window (a picture), then the project hours window and two reports into a folder whose
    #    name holds non-ASCII letters.
    d.keys(d.main, "alt+g", "o")
    daily_window = d.new_window({d.main})
    d.shot(daily_window, "04-daily-hours.png")
    shots_taken.append("04-daily-hours.png")
    d.keys(daily_window, "alt+f", "e")
    check(d.gone(daily_window), "the daily hours window did not close from File > Exit")

    reports_dir = win.profile / REPORT_FOLDER
    reports_dir.mkdir()
    d.keys(d.main, "alt+g", "h")
    hours = d.new_window({d.main})
    d.keys(hours, "Down")
    time.sleep(1)
    d.shot(hours, "05-project-hours.png")
    shots_taken.append("05-project-hours.png")
    left, top, _ = d.area(hours, review.SECONDARY)
    frame = (left + 0.017 * 600, top + 0.111 * 450, 0.342 * 600, 0.611 * 450)
    reports = {}
    for number, (button, suffix) in enumerate(((0.05, "xlsx"), (0.35, "pdf"), (0.65, "html"))):
        known = set(d.own_windows())
        d.click(hours, round(frame[0] + button * frame[2] + 25), round(frame[1] + 0.7 * frame[3] + 12))
        target = f"C:\\users\\{win.profile.name}\\{REPORT_FOLDER}\\informe.{suffix}"
        d.save_through_dialog(known, target, f"{6 + number:02d}-save-{suffix}.png")
        path = reports_dir / f"informe.{suffix}"
        check(xs.wait_until(path.exists, STEP_DEADLINE),
              f"{path} was not written (folder: {sorted(p.name for p in reports_dir.iterdir())})")
        reports[suffix] = path
    listed = [[d.today, "Gamma", first]]
    total = day.sum_text(day.seconds(first))
    sheet = openpyxl.load_workbook(reports["xlsx"]).active
    cells = [[c if c is not None else "" for c in row] for row in sheet.iter_rows(values_only=True)]
    check(cells == [["Data", "Projecte", "Temps"], *listed, ["", "Total", total]], f"the spreadsheet holds {cells}")
    text = subprocess.run(["pdftotext", "-layout", str(reports["pdf"]), "-"], stdout=subprocess.PIPE, text=True,
                          timeout=30).stdout
    lines = [line.strip() for line in text.splitlines() if line.strip()]
    check(lines == ["Informe d'hores del projecte", *[f"{a} - {b} - {c} hores" for a, b, c in listed],
                    f"TOTAL: {total}"], f"the PDF reads {lines}")
    page = reports["html"].read_bytes()
    check(b"<h1>Informe d'hores del projecte Gamma</h1>" in page, f"the page reads {page[:300]!r}")
    check(b"\r\n" in page and page.count(b"\n") == page.count(b"\r\n"),
          f"the page's lines do not all end with CR LF: {page[:200]!r}")
    d.steps.append(f"XLSX, PDF and HTML saved into {REPORT_FOLDER!r} through Windows' save dialog, read back; "
                   "the page's lines end with CR LF")

    # A report whose file another program holds open: Windows refuses to replace it; the error box shows and
    # the old file stays whole.
    if d.hold_file:
        old = reports["xlsx"].read_bytes()
        holder = subprocess.Popen([str(win.wine_run), str(d.hold_file), windows_path(reports["xlsx"])], env=win.env,
                                  stdin=subprocess.PIPE, stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
        try:
            check(holder.stdout.readline().strip() == "held", f"hold_file did not hold {reports['xlsx']}")
            known = set(d.own_windows())
            d.click(hours, round(frame[0] + 0.05 * frame[2] + 25), round(frame[1] + 0.7 * frame[3] + 12))
            dialog = d.dialog(known)
            d.fill_dialog(dialog, f"C:\\users\\{win.profile.name}\\{REPORT_FOLDER}\\informe.xlsx",
                          "09-save-held-xlsx.png")
            # Windows' dialog asks before replacing an existing file: Yes.
            ask = xs.wait_until(lambda: next((w for w in d.own_windows() if w not in known | {dialog}), None),
                                STEP_DEADLINE, 0.2)
            check(ask, "no question before replacing informe.xlsx")
            d.shot(ask, "10-replace-question.png")
            d.keys(ask, "alt+y")
            check(d.gone(ask) and d.gone(dialog), "the replace question or the dialog stayed open")
            error = xs.wait_until(lambda: next((w for w in d.own_windows() if w not in known and w != hours), None),
                                  STEP_DEADLINE, 0.2)
            check(error, "no error box for a report whose file is held open")
            d.shot(error, "11-held-error.png")
            d.keys(error, "Return")
            check(d.gone(error), "the error box stayed open")
        finally:
            holder.stdin.close()
            holder.wait(timeout=60)
        check(reports["xlsx"].read_bytes() == old, "the held report was changed")
        left_over = sorted(p.name for p in reports_dir.iterdir() if p.name not in ("informe.xlsx", "informe.pdf",
                                                                                   "informe.html"))
        check(not left_over, f"files left beside the held report: {left_over}")
        d.steps.append("a report over a file held open by another program: error box, old file whole, nothing left")

    d.keys(hours, "alt+f", "e")
    check(d.gone(hours), "the project hours window did not close from File > Exit")

    # 5. The database to an archive, a change, and the archive back.
    known = set(d.own_windows())
    d.keys(d.main, "alt+b", "e")
    archive_name = f"C:\\users\\{win.profile.name}\\{REPORT_FOLDER}\\copia"
    d.save_through_dialog(known, archive_name, "12-save-archive.png")
    archive = reports_dir / "copia.zip"
    check(xs.wait_until(archive.exists, STEP_DEADLINE),
          f"copia.zip was not written (folder: {sorted(p.name for p in reports_dir.iterdir())})")
    saved = d.dump(d.db)
    with zipfile.ZipFile(archive) as z:
        check(z.namelist() == ["veltrumbd.db"] and z.testzip() is None, f"the archive holds {z.namelist()}")
    d.keys(d.main, "alt+g", "p")
    listw = d.new_window({d.main})
    d.type(listw, "Delta")
    d.keys(listw, "Return")
    check(xs.wait_until(lambda: [["Delta"]] == d.sql("SELECT nom FROM projectes WHERE nom = 'Delta'"),
                        STEP_DEADLINE), "Delta was not added")
    d.keys(listw, "alt+f", "s")
    check(d.gone(listw), "the project list window did not close")
    known = set(d.own_windows())
    d.keys(d.main, "alt+b", "r")
    d.save_through_dialog(known, archive_name + ".zip", "13-open-archive.png")
    check(xs.wait_until(lambda: d.dump(d.db) == saved, STEP_DEADLINE),
          f"the live database is not the archived one: projectes {d.sql('SELECT nom FROM projectes')}")
    # The database the import replaced is kept in Backup as an archive, named in a box over the main window.
    kept = sorted((d.workdir / "Backup").glob("veltrumbd_*.zip"))
    check(len(kept) == 1, f"Backup holds {sorted(p.name for p in (d.workdir / 'Backup').iterdir())}")
    box = d.dialog(known)
    d.shot(box, "13b-kept-archive-named.png")
    check(xs.activate(d.env, box), "the box naming the kept archive could not be made active")
    d.keys(box, "Return")
    check(xs.wait_until(lambda: box not in d.own_windows(), STEP_DEADLINE, 0.1), "the box stayed open after Return")
    d.steps.append(f"database exported to copia.zip and imported back (Delta gone again; kept as {kept[0].name})")

    # 6. Escape.
    d.keys(d.main, "Escape")
    try:
        status = d.proc.wait(timeout=30)
    except subprocess.TimeoutExpired:
        raise CaseFailed("still running 30 s after Escape")
    check(status == 0, f"exit status {status} after Escape")
    check(not xs.visible_windows(d.env), "the main window is still shown after Escape")
    d.steps.append("Escape: exit status 0")


def reinstall_and_uninstall(win, setup, steps):
    config_before = (win.work / "config.ini").read_bytes()
    db = win.work / "bd" / "veltrumbd.db"
    rows_before = xs.sqlite(db, "SELECT * FROM temps ORDER BY id")
    table = win.work / "lang" / "ca_ES.json"
    shipped = table.read_bytes()
    table.write_bytes(b"{}")
    (win.work / "lang" / "stale.json").write_text("{}")

    install(win, setup)
    check_installed(win)
    check((win.work / "config.ini").read_bytes() == config_before, "the second install changed config.ini")
    check(xs.sqlite(db, "SELECT * FROM temps ORDER BY id") == rows_before, "the second install changed the database")
    check(table.read_bytes() == shipped and not (win.work / "lang" / "stale.json").exists(),
          "the second install did not refresh lang/")
    steps.append("second install: config.ini and the database kept, lang/ refreshed")

    result = win.run([windows_path(win.program_folder / "uninstall.exe"), "/S"])
    check(result.returncode == 0, f"the uninstaller ended with {result.returncode}")
    win.wait_idle()
    check(xs.wait_until(lambda: not (win.program_folder / "veltrum.exe").exists(), STEP_DEADLINE),
          f"the uninstaller left {sorted(p.name for p in win.program_folder.glob('*'))}")
    check(not win.shortcut.exists(), "the uninstaller left the Start-menu entry")
    check((win.work / "config.ini").read_bytes() == config_before and db.is_file() and win.log.is_file(),
          "the uninstaller removed the working folder, the database or the log")
    check(xs.sqlite(db, "SELECT * FROM temps ORDER BY id") == rows_before, "the database changed at uninstall")
    steps.append("uninstall: program and shortcut gone; working folder, database and log kept")


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--setup", required=True, type=Path)
    parser.add_argument("--source", required=True, type=Path)
    parser.add_argument("--wine-run", required=True, type=Path)
    parser.add_argument("--prefix", required=True, type=Path)
    parser.add_argument("--shots", type=Path)
    parser.add_argument("--hold-file", type=Path, help="tests/hold_file.exe of the Windows build")
    args = parser.parse_args()
    xs.end_on_signals()
    setup = args.setup.resolve()
    if not setup.is_file():
        print(f"FAIL: installer {setup} not found", file=sys.stderr)
        return 2
    shots = (args.shots or setup.parent / "screenshots").resolve()
    shots.mkdir(parents=True, exist_ok=True)
    for old in shots.glob("*.png"):
        old.unlink()
    shutil.rmtree(args.prefix, ignore_errors=True)

    steps = []
    shots_taken = []
    with tempfile.TemporaryDirectory(prefix="veltrum-windows-") as tmp, xs.VersionEndpoint() as endpoint, \
            xs.XSession(Path(tmp) / "x-home") as x:
        # A Windows user whose name a narrow path in the ANSI code page would garble: the working folder, the
        # database, the log and the reports all live under C:\\users\\Núria.
        env = dict(xs.clean_environment(Path(tmp) / "home"), DISPLAY=x.display, USER=USER_NAME, LOGNAME=USER_NAME)
        win = Windows(args.wine_run, args.prefix.resolve(), env)
        d = None
        try:
            install(win, setup)
            check_installed(win)
            first_settings(win, args.source)
            steps.append(f"silent install into {win.program_folder}; working folder {win.work} prepared")
            point_at_local_endpoint(win, endpoint.url)
            d = WineDay(win, shots, args.hold_file)
            tracked_day(d, win, shots_taken)
            steps.extend(d.steps)
            reinstall_and_uninstall(win, setup, steps)
        except Exception as error:  # noqa: BLE001 - every failure is reported the same way
            if d is not None:
                steps.extend(d.steps)
            try:
                subprocess.run(["import", "-window", "root", str(shots / "failure.png")], env=env, timeout=30)
            except Exception:
                pass
            for step in steps:
                print(f"ok: {step}")
            print(f"FAIL: {error}", file=sys.stderr)
            if not isinstance(error, CaseFailed):
                traceback.print_exc()
            return 1
        finally:
            if d is not None and d.proc.poll() is None:
                xs.stop_process(d.proc)
            subprocess.run(["wineserver", "-k"], env=win.env, timeout=60)
    for step in steps:
        print(f"ok: {step}")
    print(f"screenshots in {shots}: {', '.join(shots_taken)}")
    return 0


if __name__ == "__main__":
    sys.exit(main())
