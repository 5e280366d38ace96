#!/usr/bin/python3
"""Installation of veltrum: `cmake --install` into a temporary tree, the installed `veltrum` command run under a
private X server with openbox and a temporary HOME, and the Debian package built by cpack.

Usage: test_install.py --build BUILD_DIR --source REPO_DIR --cmake CMAKE --cpack CPACK

- The installed tree holds exactly the expected files: the launcher, the program with img/ beside it, the shipped
  data, a valid .desktop file and the theme icons, each icon the same pixels as the matching image of veltrum.ico.
- The launcher prepares ~/Veltrum on first use (config.ini as installed with this year, lang/, img/) and starts
  the program there: the main window shows with its icon, the database and the log are where the README says,
  and Escape saves today's total into the working folder's database.
- A later run, given the folder as a relative argument, keeps the user's config.ini and database and lays lang/
  and img/ anew; a folder that cannot be made is refused with one line on stderr.
- The .deb holds the same files under /usr (the program stripped) and names the package, version, maintainer
  and the shared libraries it needs. Nothing is installed on the machine.
"""

import datetime
import os
import re
import shutil
import subprocess
import sys
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent))
import xsession as xs  # noqa: E402
from xsession import check  # noqa: E402

from PIL import Image  # noqa: E402

WINDOW_DEADLINE = 30
EXIT_DEADLINE = 15
ICON_SIZES = (16, 24, 32, 48, 64, 128, 256)
DATA_FILES = ("config.ini", "img/icon2024.png", "img/veltrum.ico", "lang/ca_ES.json", "lang/es_ES.json")
# Every file of an installation under its prefix.
INSTALLED = sorted([
    "bin/veltrum",
    "libexec/veltrum/img/icon2024.png",
    "libexec/veltrum/img/veltrum.ico",
    "libexec/veltrum/launch",
    "libexec/veltrum/translations/qtbase_ca.qm",
    "libexec/veltrum/translations/qtbase_es.qm",
    "libexec/veltrum/version",
    "libexec/veltrum/veltrum",
    "libexec/veltrum/veltrum-archive.so",
    "libexec/veltrum/veltrum-instance.so",
    "libexec/veltrum/veltrum-version-check",
    "libexec/veltrum/veltrum-xlsx.so",
    "share/applications/veltrum.desktop",
    *[f"share/icons/hicolor/{n}x{n}/apps/veltrum.png" for n in ICON_SIZES],
    *[f"share/veltrum/{name}" for name in DATA_FILES],
])
EXECUTABLES = {"bin/veltrum", "libexec/veltrum/launch", "libexec/veltrum/veltrum", "libexec/veltrum/veltrum-version-check"}
# The program and what it starts or loads beside it: stripped in the package.
BINARIES = {"libexec/veltrum/veltrum", "libexec/veltrum/veltrum-archive.so", "libexec/veltrum/veltrum-instance.so",
            "libexec/veltrum/veltrum-version-check",
            "libexec/veltrum/veltrum-xlsx.so"}
LIBRARY_PACKAGES = ("libc6", "libcurl4", "libqt6core6", "libqt6dbus6", "libqt6gui6", "libqt6widgets6",
                    "libsqlite3-0", "libstdc++6", "libzip4")
LOCAL_PAGE = "http://127.0.0.1:9/"


def files_under(root):
    """Every file and link below `root`, as paths relative to it."""
    root = Path(root)
    return sorted(str(p.relative_to(root)) for p in root.rglob("*") if p.is_file() or p.is_symlink())


def same_bytes(a, b):
    return Path(a).read_bytes() == Path(b).read_bytes()


def run_checked(args, what, env=None, timeout=240):
    result = subprocess.run(args, env=env, stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True,
                            timeout=timeout)
    check(result.returncode == 0, f"{what} failed with status {result.returncode}:\n{result.stdout}\n{result.stderr}")
    return result


def desktop_entry(path):
    """The keys of the [Desktop Entry] group."""
    entry, group = {}, None
    for line in Path(path).read_text(encoding="utf-8").splitlines():
        if line.startswith("["):
            group = line.strip()
        elif group == "[Desktop Entry]" and "=" in line and not line.startswith("#"):
            key, value = line.split("=", 1)
            entry[key.strip()] = value.strip()
    return entry


# --- the installed tree ----------------------------------------------------------------------------------------

def check_tree(prefix, source, build):
    """The layout of an installation under `prefix`; returns a short account."""
    found = files_under(prefix)
    check(found == INSTALLED, f"installed files differ:\n  missing {sorted(set(INSTALLED) - set(found))}\n"
                              f"  unexpected {sorted(set(found) - set(INSTALLED))}")
    for name in INSTALLED:
        mode = (prefix / name).stat().st_mode & 0o777
        want = 0o755 if name in EXECUTABLES else 0o644
        check(mode == want, f"{name}: mode {mode:o} (expected {want:o})")

    check((prefix / "bin/veltrum").read_bytes().startswith(b"#!/bin/sh\n"), "bin/veltrum is not a sh script")
    check((prefix / "libexec/veltrum/veltrum").read_bytes()[:4] == b"\x7fELF", "libexec/veltrum/veltrum is not ELF")
    check(same_bytes(prefix / "libexec/veltrum/launch", source / "packaging/launch"),
          "libexec/veltrum/launch differs from packaging/launch")
    check(same_bytes(prefix / "libexec/veltrum/version", build / "version"),
          "libexec/veltrum/version differs from the build's version")
    for name in ("img/veltrum.ico", "img/icon2024.png"):
        check(same_bytes(prefix / "libexec/veltrum" / name, source / "data" / name),
              f"libexec/veltrum/{name} differs from data/{name}")
    for name in DATA_FILES:
        check(same_bytes(prefix / "share/veltrum" / name, source / "data" / name),
              f"share/veltrum/{name} differs from data/{name}")

    desktop = prefix / "share/applications/veltrum.desktop"
    result = subprocess.run(["desktop-file-validate", str(desktop)], stdout=subprocess.PIPE,
                            stderr=subprocess.STDOUT, text=True, timeout=30)
    complaints = [line for line in result.stdout.splitlines() if ": error:" in line or ": warning:" in line]
    check(result.returncode == 0 and not complaints,
          f"desktop-file-validate: status {result.returncode}, {result.stdout.strip()!r}")
    entry = desktop_entry(desktop)
    for key, want in (("Type", "Application"), ("Name", "Veltrum"), ("Exec", "veltrum"), ("Icon", "veltrum"),
                      ("Terminal", "false")):
        check(entry.get(key) == want, f"veltrum.desktop: {key}={entry.get(key)!r} (expected {want!r})")
    categories = entry.get("Categories", "").split(";")
    check({"Office", "Utility"} <= set(categories), f"veltrum.desktop: Categories {entry.get('Categories')!r}")

    ico = Image.open(source / "data/img/veltrum.ico")
    for n in ICON_SIZES:
        png_path = prefix / f"share/icons/hicolor/{n}x{n}/apps/veltrum.png"
        with Image.open(png_path) as png:
            check(png.format == "PNG" and png.size == (n, n), f"{png_path.name} {n}: {png.format} {png.size}")
            frame = ico.ico.getimage((n, n)).convert("RGBA")
            check(png.convert("RGBA").tobytes() == frame.tobytes(),
                  f"the {n} px icon differs from the {n} px image of veltrum.ico")
    return f"{len(found)} files, .desktop valid, {len(ICON_SIZES)} icons"


# --- the installed command -------------------------------------------------------------------------------------

class Launch(xs.Started):
    """One run of the installed command; the launcher replaces itself by the program, so this is its process."""

    def __init__(self, command, args, cwd, env):
        self.years = {datetime.date.today().year}
        self.days = {xs.day_text(datetime.date.today())}
        super().__init__([command, *args], cwd, env, WINDOW_DEADLINE)

    def finish(self, timeout):
        status = super().finish(timeout)
        if status is not None:
            self.years.add(datetime.date.today().year)
            self.days.add(xs.day_text(datetime.date.today()))
        return status

    def escape(self, window):
        # On a loaded machine a key sent just as the window takes the focus can be lost: press it again while the
        # program still runs (a second Escape during the exit does nothing more).
        status = None
        for attempt in range(3):
            if not xs.activate(self.env, window) and self.proc.poll() is None:
                check(attempt > 0, f"window {window} could not be made the active window")
            xs.press_key(self.env, "Escape")
            status = self.finish(EXIT_DEADLINE / 3)
            if status is not None:
                break
        check(status is not None, f"still running {EXIT_DEADLINE} s after Escape")
        check(status == 0, f"exit status {status} after Escape (stderr {self.stderr.strip()!r})")


def icon_sizes(env, window):
    """The sizes of the window's icon images; Qt's own stand-in is a single 48 px image."""
    out = xs.run(["xprop", "-id", str(window), "_NET_WM_ICON"], env).stdout
    return {int(w) for w, h in re.findall(r"Icon \((\d+) x (\d+)\)", out) if w == h}


def check_laid_anew(work, prefix):
    """lang/ and img/ of the working folder are exact copies of the installed ones, and nothing is left over."""
    entries = sorted(p.name for p in work.iterdir())
    check(entries == ["bd", "config.ini", "img", "lang"], f"{work} holds {entries}")
    for folder in ("lang", "img"):
        want = files_under(prefix / "share/veltrum" / folder)
        got = files_under(work / folder)
        check(got == want, f"{work / folder} holds {got} (expected {want})")
        for name in want:
            check(same_bytes(work / folder / name, prefix / "share/veltrum" / folder / name),
                  f"{work / folder / name} differs from the installed copy")


def first_use(prefix, source, home, env, urls):
    work = home / "Veltrum"
    # Started from elsewhere: the command itself moves into the working folder.
    launch = Launch(prefix / "bin/veltrum", [], home, env)
    try:
        window = launch.main_window()
        # The icon is handed to the window system just after the window's first frame.
        xs.wait_until(lambda: {16, 24, 32} <= icon_sizes(env, window), 10, 0.1)
        sizes = icon_sizes(env, window)
        check({16, 24, 32} <= sizes, f"the main window's icon has the sizes {sorted(sizes)}, not those of "
                                     "veltrum.ico (img/ beside the program not found?)")
        db = work / "bd/veltrumbd.db"
        want = ["projectes", "tempdia", "temps"]
        check(xs.wait_until(lambda: xs.table_names(db) == want, 20, 0.1),
              f"{db}: tables {xs.table_names(db)} (expected {want})")
        log = home / ".local/share/Veltrum/file.log"
        check(xs.wait_until(lambda: log.is_file() and "Ruta base de dades: bd/veltrumbd.db" in log.read_text(),
                            10, 0.1), f"{log} holds no database path line")
        launch.escape(window)
    finally:
        launch.kill()

    config = (work / "config.ini").read_text(encoding="ascii")
    expected = {xs.settings_text(source, dict(urls, any_actual=str(year))) for year in launch.years}
    check(config in expected, f"{work}/config.ini after first use:\n{config}\n(expected one of {expected})")
    check_laid_anew(work, prefix)
    rows = xs.sqlite(db, "SELECT dia, temps FROM tempdia ORDER BY id")
    check(len(rows) == 1 and rows[0][0] in launch.days and rows[0][1] == "00:00:00",
          f"tempdia after Escape: {rows} (expected one row of today with 00:00:00)")
    return f"config.ini with {sorted(launch.years)}, tempdia {rows}"


def later_run(prefix, _source, home, env, _urls):
    work = home / "Veltrum"
    # The user's own changes: a setting and a project, and damage to what the program ships.
    config = (work / "config.ini").read_text(encoding="ascii")
    check("segons_autoestop = 300\n" in config, "config.ini has no segons_autoestop = 300 to change")
    config = config.replace("segons_autoestop = 300\n", "segons_autoestop = 0\n")
    (work / "config.ini").write_text(config, encoding="ascii")
    xs.sqlite(work / "bd/veltrumbd.db", "INSERT INTO projectes(nom) VALUES ('Kept')")
    (work / "lang/es_ES.json").unlink()
    (work / "lang/ca_ES.json").write_text("not json", encoding="ascii")
    (work / "img/stray.png").write_bytes(b"stray")

    launch = Launch(prefix / "bin/veltrum", ["Veltrum"], home, env)
    try:
        window = launch.main_window()
        launch.escape(window)
    finally:
        launch.kill()

    check((work / "config.ini").read_text(encoding="ascii") == config, f"{work}/config.ini was not kept")
    check_laid_anew(work, prefix)
    projects = xs.sqlite(work / "bd/veltrumbd.db", "SELECT nom FROM projectes")
    check(projects == [["Kept"]], f"projectes after the later run: {projects} (expected [['Kept']])")
    return "config.ini and bd/ kept, lang/ and img/ laid anew"


def folder_refused(prefix, _source, home, env, _urls):
    blocker = home / "a-file"
    blocker.write_text("not a folder\n")
    launch = Launch(prefix / "bin/veltrum", [str(blocker / "Veltrum")], home, env)
    try:
        status = launch.finish(EXIT_DEADLINE)
        check(status is not None, f"still running {EXIT_DEADLINE} s after start")
    finally:
        launch.kill()
    check(status != 0, "status 0 for a working folder that cannot be made")
    lines = [line for line in launch.stderr.splitlines() if line.startswith("veltrum: ")]
    check(len(lines) == 1 and str(blocker / "Veltrum") in lines[0],
          f"stderr does not name the folder in one veltrum line: {launch.stderr!r}")
    check(not xs.visible_windows(env), "a main window showed")
    return f"status {status}, {lines[0]}"


def options_answered(prefix, source, home, env, _urls):
    """--help and --version answer and start nothing; any other option is refused; no folder is made for any."""
    version = xs.program_version(prefix / "libexec/veltrum/veltrum")
    seen = []
    for args, status_wanted, stdout_wanted, stderr_wanted in (
            (["--help"], 0, "Usage: veltrum [FOLDER]", ""),
            (["--version"], 0, f"Veltrum {version}\n", ""),
            (["--verbose"], 2, "", "veltrum: unknown option '--verbose'"),
            (["-x", "Folder"], 2, "", "veltrum: unknown option '-x'")):
        before = sorted(p.name for p in home.iterdir())
        launch = Launch(prefix / "bin/veltrum", args, home, env)
        try:
            status = launch.finish(EXIT_DEADLINE)
        finally:
            launch.kill()
        check(status == status_wanted, f"veltrum {' '.join(args)}: status {status}, expected {status_wanted}")
        check(stdout_wanted in launch.stdout if stdout_wanted else launch.stdout == "",
              f"veltrum {' '.join(args)}: stdout {launch.stdout!r}")
        check(stderr_wanted in launch.stderr if stderr_wanted else launch.stderr == "",
              f"veltrum {' '.join(args)}: stderr {launch.stderr!r}")
        after = sorted(p.name for p in home.iterdir())
        check(after == before, f"veltrum {' '.join(args)} made {sorted(set(after) - set(before))} in {home}")
        check(not xs.visible_windows(env), f"veltrum {' '.join(args)}: a main window showed")
        seen.append(f"{' '.join(args)} -> {status}")
    return ", ".join(seen)


# --- the Debian package ----------------------------------------------------------------------------------------

def check_package(cpack, build, out, install_prefix):
    run_checked([cpack, "-G", "DEB", "--config", str(build / "CPackConfig.cmake"), "-B", str(out)], "cpack")
    debs = sorted(out.glob("*.deb"))
    arch = run_checked(["dpkg", "--print-architecture"], "dpkg --print-architecture").stdout.strip()
    version = xs.program_version(build / "veltrum")
    check([d.name for d in debs] == [f"veltrum_{version}_{arch}.deb"], f"cpack made {[d.name for d in debs]}")
    deb = debs[0]

    def field(name):
        return run_checked(["dpkg-deb", "-f", str(deb), name], f"dpkg-deb -f {name}").stdout.strip()

    check(field("Package") == "veltrum", f"Package: {field('Package')!r}")
    check(field("Version") == version, f"Version: {field('Version')!r}")
    check(field("Architecture") == arch, f"Architecture: {field('Architecture')!r}")
    check("<" in field("Maintainer") and ">" in field("Maintainer"), f"Maintainer: {field('Maintainer')!r}")
    check(field("Description"), "no Description")
    depends = {d.split()[0] for d in field("Depends").split(", ")}
    check(set(LIBRARY_PACKAGES) <= depends,
          f"Depends lacks {sorted(set(LIBRARY_PACKAGES) - depends)}: {field('Depends')!r}")
    info = run_checked(["dpkg-deb", "-I", str(deb)], "dpkg-deb -I").stdout
    check("md5sums" in info, f"dpkg-deb -I shows no md5sums:\n{info}")

    listing = run_checked(["dpkg-deb", "-c", str(deb)], "dpkg-deb -c").stdout.splitlines()
    files = sorted(line.split()[-1][len("./usr/"):] for line in listing if not line.startswith("d"))
    check(all(line.split()[-1].startswith("./usr/") for line in listing), f"files outside /usr:\n{listing}")
    check(files == INSTALLED, f"the package's files differ:\n  missing {sorted(set(INSTALLED) - set(files))}\n"
                              f"  unexpected {sorted(set(files) - set(INSTALLED))}")
    owners = {line.split()[1] for line in listing}
    check(owners == {"root/root"}, f"owners in the package: {owners}")

    unpacked = out / "unpacked"
    run_checked(["dpkg-deb", "-x", str(deb), str(unpacked)], "dpkg-deb -x")
    for name in INSTALLED:
        if name not in BINARIES:
            check(same_bytes(unpacked / "usr" / name, install_prefix / name), f"{name} differs from the install")
    kind = run_checked(["file", "-b", str(unpacked / "usr/libexec/veltrum/veltrum")], "file").stdout
    check("ELF" in kind and ", stripped" in kind, f"the packaged program: {kind.strip()}")
    return f"{deb.name}, {len(files)} files, Depends {field('Depends')}"


def arguments(parser):
    parser.add_argument("--build", required=True, type=Path)
    parser.add_argument("--cmake", required=True)
    parser.add_argument("--cpack", required=True)


def installed(r):
    """The run's installation tree (every case shares it) and its prefix."""
    root = r.shared / "root"
    return root, root / "usr"


def install(r):
    root, prefix = installed(r)
    shutil.rmtree(root, ignore_errors=True)  # the package is compared with a pristine install
    env = dict(os.environ, DESTDIR=str(root))
    run_checked([r.args.cmake, "--install", str(r.args.build.resolve()), "--prefix", "/usr"], "cmake --install", env)
    return check_tree(prefix, r.args.source, r.args.build.resolve())


def installed_command(func, first=False):
    """A case of the installed command on the X session, with a HOME the cases share; the first points the
    installed settings at this machine's endpoint (the test's own copy: it asks nothing else for the version)."""
    def body(r):
        _, prefix = installed(r)
        urls = {"urlact": LOCAL_PAGE, "urlver": r.endpoint.url}
        if first:
            (prefix / "share/veltrum/config.ini").write_text(xs.settings_text(r.args.source, urls), encoding="ascii")
        home = r.shared / "home"
        env = dict(xs.clean_environment(home), DISPLAY=r.x.display)
        return func(prefix, r.args.source, home, env, urls)
    return body


def package(r):
    _, prefix = installed(r)
    return check_package(r.args.cpack, r.args.build.resolve(), r.shared / "package", prefix)


CASES = [
    xs.Case("cmake --install", install),
    xs.Case("first use", installed_command(first_use, first=True), needs=["cmake --install"]),
    xs.Case("later run", installed_command(later_run), needs=["first use"]),
    xs.Case("working folder refused", installed_command(folder_refused), needs=["first use"]),
    xs.Case("options answered", installed_command(options_answered), needs=["first use"]),
    xs.Case("cmake --install again", install, needs=["cmake --install"]),
    xs.Case("cpack", package, needs=["cmake --install again"]),
]


if __name__ == "__main__":
    sys.exit(xs.main(__doc__, "install", CASES, arguments, program=False, pictures=False,
                     version=lambda args: xs.program_version(args.build.resolve() / "veltrum")))
