#!/usr/bin/python3
"""One working day with the real veltrum program: its own Xvfb with openbox, a private session bus with a
notification server of our own, and xdotool for the user's keyboard and mouse.

Usage: test_day.py --program PATH/TO/veltrum --source REPO_DIR --notifier PATH/TO/veltrum_fake_notifier
                   [--shots FOLDER]

The day: a project chosen by typing its initial, Start and Stop; a second session left alone until it stops by
itself; a project added and one deleted in the project list window; the daily and project hours windows filtered to
this month, with the selection total and the full total; the three reports saved through the real save dialog; the
database saved to an archive and put back from it through the real save and open dialogs; the switch to Spanish; a
last session; Escape. After each step the test reads what the program wrote with tools of its own: sqlite3 for the
database, openpyxl for the spreadsheet, pdftotext for the PDF, zipfile for the archive, the recorded D-Bus calls for
the notifications, xclip for the text a mouse selected in a total box. Pictures go to FOLDER (default:
BUILD_DIR/screenshots/day).
"""

import datetime
import json
import re
import subprocess
import sys
import time
import zipfile
from pathlib import Path

import openpyxl

sys.path.insert(0, str(Path(__file__).resolve().parent))
import xsession as xs  # noqa: E402
from xsession import CaseFailed, Day, check, seconds, sum_text  # noqa: E402

AUTO_STOP = 5            # seconds without pointer movement before a session stops by itself
STEP_DEADLINE = Day.STEP_DEADLINE
AUTO_STOP_DEADLINE = 40
MONTHS = ("Gener", "Febrer", "Març", "Abril", "Maig", "Juny", "Juliol", "Agost", "Setembre", "Octubre", "Novembre",
          "Desembre")
# Records of an earlier year: one in this month (listed by a month filter, which compares no year) and one in the
# next month (never listed with this month's filter).
OLD_SAME_MONTH = "25:00:00"
OLD_OTHER_MONTH = "02:00:00"


def hours_text(total):
    """A sum of durations with the hours not reduced to days, two digits at least."""
    return f"{total // 3600:02d}:{total % 3600 // 60:02d}:{total % 60:02d}"


def seed(workdir):
    today = datetime.date.today()
    same = f"3/{today.month}/{today.year - 1}"
    other = f"14/{today.month % 12 + 1}/{today.year - 1}"
    db = Path(workdir) / "bd" / "veltrumbd.db"
    db.parent.mkdir()
    xs.sqlite(db, xs.TABLE_STATEMENTS +
              "INSERT INTO projectes(nom) VALUES ('Beta'), ('Alfa');"
              f"INSERT INTO temps(dia, projecte, temps) VALUES ('{same}', 'Beta', '{OLD_SAME_MONTH}'),"
              f" ('{other}', 'Beta', '{OLD_OTHER_MONTH}'), ('{same}', 'Alfa', '{OLD_OTHER_MONTH}');"
              f"INSERT INTO tempdia(dia, temps) VALUES ('{same}', '{OLD_SAME_MONTH}'), ('{other}', '{OLD_OTHER_MONTH}');")
    return same


def working_day(d, seeded_day):
    month = MONTHS[datetime.date.today().month - 1]
    ca = json.loads((Path(d.workdir) / "lang" / "ca_ES.json").read_text(encoding="utf-8"))

    # 1. A project chosen by typing its initial; Start and Stop with the mouse.
    d.shot(d.main, "01-started.png")
    d.choose_by_typing("b")
    d.shot(d.main, "02-beta-chosen.png")
    d.press_start()
    started = time.monotonic()
    xs.wait_until(lambda: time.monotonic() - started > 2.5 and d.stop_ready(), 10, 0.2)
    d.shot(d.main, "03-beta-running.png")
    d.press_stop()
    check(xs.wait_until(lambda: len(d.today_sessions()) == 1, STEP_DEADLINE), f"temps {d.today_sessions()}")
    (project, first), = d.today_sessions()
    check(project == "Beta" and 2 <= seconds(first) < AUTO_STOP + 30, f"the first session is {project} {first}")
    daily = d.sql(f"SELECT temps FROM tempdia WHERE dia = '{d.today}'")
    check(daily == [[first]], f"tempdia of today after the first Stop: {daily} (expected [[{first!r}]])")
    notes = d.wait_notifications(2)
    check([n["summary"] for n in notes] == ["Comptador en marxa", "Comptador aturat"], f"notifications {notes}")
    check("Beta" in notes[0]["body"] and "Beta" in notes[1]["body"], f"notification bodies {notes}")
    check(notes[0]["expire_timeout"] == 8000 and notes[0]["app_name"] == "Veltrum", f"the Start notification {notes[0]}")
    d.steps.append(f"Beta chosen by its initial, timed {first} by Start and Stop; two notifications")

    # 2. A session left alone: the pointer rests and the session stops by itself.
    d.choose_by_typing("a")
    d.press_start()
    rows = xs.wait_until(lambda: len(d.today_sessions()) == 2 and d.today_sessions(), AUTO_STOP_DEADLINE, 0.2)
    check(rows, f"no automatic stop within {AUTO_STOP_DEADLINE} s of rest: temps {d.today_sessions()}")
    project, second = rows[1]
    check(project == "Alfa" and AUTO_STOP - 2 <= seconds(second) <= AUTO_STOP + 15,
          f"the automatic stop recorded {project} {second} (threshold {AUTO_STOP} s)")
    check(xs.wait_until(d.start_ready, STEP_DEADLINE, 0.1), "Start is not ready after the automatic stop")
    subprocess.run(["import", "-window", "root", str(d.shots / "04-auto-stopped.png")], env=d.env, timeout=30,
                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    daily = d.sql(f"SELECT temps FROM tempdia WHERE dia = '{d.today}' ORDER BY id")
    # The day keeps one total, replaced at every Stop.
    check(daily == [[hours_text(seconds(first) + seconds(second))]], f"tempdia of today: {daily}")
    # The next movement of the pointer tells why the timer is no longer running.
    d.click(d.main, *d.main_point(0.15, 0.2))
    notes = d.wait_notifications(5)
    check([n["summary"] for n in notes[2:5]] == ["Comptador en marxa", "Comptador aturat", "Comptador aturat"]
          and "Alfa" in notes[3]["body"] and notes[4]["body"] == ca["not_stop_text2"], f"notifications {notes[2:]}")
    d.steps.append(f"Alfa stopped by itself after {second}; the inactivity notice came at the next movement")

    # 3. The project list: add two projects by typing, delete the one sorted first from the keyboard.
    d.keys(d.main, "alt+g", "p")
    listw = d.new_window({d.main})
    for name in ("Gamma", "0 esborrany"):
        d.type(listw, name)
        d.keys(listw, "Return")
        check(xs.wait_until(lambda: [name] in d.sql("SELECT nom FROM projectes"), STEP_DEADLINE),
              f"{name!r} was not added: {d.sql('SELECT nom FROM projectes')}")
    d.shot(listw, "05-projects-added.png")
    d.keys(listw, "Tab", "Tab", "space")
    d.keys(listw, "Tab", "space")
    want = [["Alfa"], ["Beta"], ["Gamma"]]
    check(xs.wait_until(lambda: d.sql("SELECT nom FROM projectes ORDER BY nom") == want, STEP_DEADLINE),
          f"projectes after the delete: {d.sql('SELECT id, nom FROM projectes')}")
    _, _, menubar = d.area(listw, xs.SECONDARY)
    xs.check_rows(d.shot(listw, "06-project-deleted.png"), xs.table_box(menubar, xs.PROJECT_LIST_TABLE),
                      3, "the project list after the delete")
    notes = d.wait_notifications(8)
    check([n["summary"] for n in notes[5:8]] == ["Projecte afegit", "Projecte afegit", "Projecte eliminat"]
          and "Gamma" in notes[5]["body"] and "4" in notes[7]["body"], f"notifications {notes[5:]}")
    d.keys(listw, "alt+f", "s")
    check(d.gone(listw), "the project list window did not close from its File menu")
    d.steps.append("Gamma and '0 esborrany' added, '0 esborrany' deleted from the keyboard")

    # 4. Hours per day for this month: the selection total of the first row, then the full total.
    d.keys(d.main, "alt+g", "o")
    hours = d.new_window({d.main})
    d.type(hours, month)
    d.keys(hours, "Return")
    listed = [r for r in d.sql("SELECT dia, temps FROM tempdia ORDER BY id") if r[0].split("/")[1] ==
              str(datetime.date.today().month)]
    check(len(listed) == 2 and listed[0] == [seeded_day, OLD_SAME_MONTH], f"tempdia of this month: {listed}")
    _, _, menubar = d.area(hours, xs.SECONDARY)
    xs.check_rows(d.shot(hours, "07-daily-month.png"), xs.table_box(menubar, xs.HOURS_TABLE), 2,
                      f"the days of {month}")
    d.keys(hours, "Tab", "space")
    d.wait_total(hours, "TOTAL: 25:00:00", "the daily selection total of the first row")
    # Reading the box gave it the focus; the total button comes before it.
    d.keys(hours, "shift+Tab", "space")
    full = sum(seconds(t) for _, t in listed)
    d.wait_total(hours, f"TOTAL: {sum_text(full)}", "the daily full total")
    check(sum_text(full).startswith("1 day, 1:00:"), f"the daily full total {sum_text(full)}")
    d.shot(hours, "08-daily-total.png")
    d.keys(hours, "alt+f", "e")
    check(d.gone(hours), "the daily hours window did not close from File > Exit")
    d.steps.append(f"hours per day in {month}: 2 rows, TOTAL: 25:00:00 for the first, TOTAL: {sum_text(full)} in all")

    # 5. Hours per project: Beta (the second name), this month; both totals; the three reports.
    d.keys(d.main, "alt+g", "h")
    hours = d.new_window({d.main})
    d.keys(hours, "Down", "Down")
    d.keys(hours, "Tab")
    d.type(hours, month)
    d.keys(hours, "Return")
    listed = [[seeded_day, "Beta", OLD_SAME_MONTH], [d.today, "Beta", first]]
    left, top, menubar = d.area(hours, xs.SECONDARY)
    xs.check_rows(d.shot(hours, "09-project-month.png"), xs.table_box(menubar, xs.HOURS_TABLE), 2,
                      f"Beta in {month}")
    d.keys(hours, "Tab", "Tab", "Tab", "Tab", "space")
    d.wait_total(hours, "TOTAL: 1 day, 1:00:00", "the project selection total of the first row")
    d.keys(hours, "shift+Tab", "space")
    report_total = sum_text(seconds(OLD_SAME_MONTH) + seconds(first))
    d.wait_total(hours, f"TOTAL: {report_total}", "the project full total")
    d.shot(hours, "10-project-total.png")

    frame = (left + 0.017 * 600, top + 0.111 * 450, 0.342 * 600, 0.611 * 450)
    reports = {}
    for number, (button, suffix) in enumerate(((0.05, "xlsx"), (0.35, "pdf"), (0.65, "html"))):
        known = set(d.own_windows())
        d.click(hours, round(frame[0] + button * frame[2] + 25), round(frame[1] + 0.7 * frame[3] + 12))
        d.save_through_dialog(known, "informe_dia", f"{11 + number}-save-{suffix}.png")
        path = d.workdir / f"informe_dia.{suffix}"
        check(xs.wait_until(path.exists, STEP_DEADLINE), f"{path.name} was not written (folder: "
              f"{sorted(p.name for p in d.workdir.iterdir())})")
        reports[suffix] = path

    sheet = openpyxl.load_workbook(reports["xlsx"]).active
    cells = [[c if c is not None else "" for c in row] for row in sheet.iter_rows(values_only=True)]
    check(cells == [["Data", "Projecte", "Temps"], *listed, ["", "Total", report_total]],
          f"the spreadsheet holds {cells}")
    text = subprocess.run(["pdftotext", "-layout", str(reports["pdf"]), "-"], stdout=subprocess.PIPE, text=True,
                          timeout=30).stdout
    lines = [line.strip() for line in text.splitlines() if line.strip()]
    check(lines == ["Informe d'hores del projecte", *[f"{a} - {b} - {c} hores" for a, b, c in listed],
                    f"TOTAL: {report_total}"], f"the PDF reads {lines}")
    page = reports["html"].read_text(encoding="utf-8")
    check("<h1>Informe d'hores del projecte Beta</h1>" in page and f"<h2>Total: {report_total}</h2>" in page
          and "<title>Informe d'hores del projecte Beta</title>" in page and page.endswith("</body></html>"),
          f"the page's headings: {re.findall(r'<h[12]>.*?</h[12]>', page)}")
    d.keys(hours, "alt+f", "e")
    check(d.gone(hours), "the project hours window did not close from File > Exit")
    d.steps.append(f"hours of Beta in {month}: TOTAL: {report_total}; spreadsheet, PDF and page agree")

    # 6. The database to an archive (Database > Export), a change, and the archive back (Database > Restore).
    known = set(d.own_windows())
    d.keys(d.main, "alt+b", "e")
    d.save_through_dialog(known, "copia_dia", "14-save-archive.png")
    archive = d.workdir / "copia_dia.zip"
    check(xs.wait_until(archive.exists, STEP_DEADLINE), "copia_dia.zip was not written")
    # The archive holds a copy of the database taken through the engine: the same content, read back with sqlite3.
    saved = d.dump(d.db)
    with zipfile.ZipFile(archive) as z:
        check(z.namelist() == ["veltrumbd.db"] and z.testzip() is None, f"the archive holds {z.namelist()}")
        check(z.getinfo("veltrumbd.db").compress_type == zipfile.ZIP_DEFLATED, "the member is not deflated")
        member = d.workdir.parent / "member.db"
        member.write_bytes(z.read("veltrumbd.db"))
    check(d.dump(member) == saved, "the archive's database differs from the live one")
    notes = d.wait_notifications(9)
    check(notes[8]["summary"] == ca["not_export_titol"], f"notification {notes[8:]}")

    d.keys(d.main, "alt+g", "p")
    listw = d.new_window({d.main})
    d.type(listw, "Delta")
    d.keys(listw, "Return")
    check(xs.wait_until(lambda: [["Delta"]] == d.sql("SELECT nom FROM projectes WHERE nom = 'Delta'"), STEP_DEADLINE),
          "Delta was not added")
    d.keys(listw, "alt+f", "s")
    check(d.gone(listw), "the project list window did not close")

    replaced = d.dump(d.db)
    known = set(d.own_windows())
    d.keys(d.main, "alt+b", "r")
    d.save_through_dialog(known, "copia_dia.zip", "15-open-archive.png")
    check(xs.wait_until(lambda: d.dump(d.db) == saved, STEP_DEADLINE),
          f"the live database is not the archived one: projectes {d.sql('SELECT nom FROM projectes')}")
    check(not (d.workdir / "temp_restore").exists(), "temp_restore is left after the import")
    notes = d.wait_notifications(11)
    check([n["summary"] for n in notes[9:11]] == ["Projecte afegit", ca["not_import_titol"]],
          f"notifications {notes[9:]}")
    # The database the import replaced (with Delta) is kept in Backup as an archive the import takes back; a box
    # over the main window names it.
    kept = sorted((d.workdir / "Backup").glob("veltrumbd_*.zip"))
    check(len(kept) == 1 and sorted(p.name for p in (d.workdir / "Backup").iterdir()) == [kept[0].name],
          f"Backup holds {sorted(p.name for p in (d.workdir / 'Backup').iterdir())}")
    with zipfile.ZipFile(kept[0]) as z:
        check(z.namelist() == ["veltrumbd.db"] and z.testzip() is None, f"{kept[0].name} holds {z.namelist()}")
        member = d.workdir.parent / "kept.db"
        member.write_bytes(z.read("veltrumbd.db"))
    check(d.dump(member) == replaced, f"{kept[0].name} does not hold the replaced database")
    box = d.dialog(known)
    d.shot(box, "15b-kept-archive-named.png")
    check(xs.activate(d.env, box), "the box naming the kept archive could not be made active")
    d.keys(box, "Return")
    check(xs.wait_until(lambda: box not in d.own_windows(), STEP_DEADLINE, 0.1), "the box stayed open after Return")
    d.steps.append(f"database saved to copia_dia.zip and put back from it (Delta gone again; kept as {kept[0].name})")

    # 7. File > Language > Castellà: the main window relabelled, config.ini rewritten; the next notifications keep
    #    the language the program started with.
    d.keys(d.main, "alt+f", "i", "a")
    config = d.workdir / "config.ini"
    check(xs.wait_until(lambda: re.search(r"^language\s*=\s*es_ES\s*$", config.read_text(encoding="utf-8"),
                                          re.MULTILINE), STEP_DEADLINE), f"config.ini: {config.read_text()!r}")
    d.shot(d.main, "16-spanish.png")
    d.choose_by_typing("g")
    d.press_start()
    d.press_stop()
    check(xs.wait_until(lambda: len(d.today_sessions()) == 3, STEP_DEADLINE), f"temps {d.today_sessions()}")
    notes = d.wait_notifications(13)
    check([n["summary"] for n in notes[11:13]] == ["Comptador en marxa", "Comptador aturat"]
          and "Gamma" in notes[11]["body"], f"notifications after the switch {notes[11:]}")
    d.steps.append("switched to Spanish (config.ini language = es_ES); Gamma timed, notifications still Catalan")

    # 8. Escape: the exit save leaves the day's total in today's one row.
    d.keys(d.main, "Escape")
    try:
        status = d.proc.wait(timeout=15)
    except subprocess.TimeoutExpired:
        raise CaseFailed("still running 15 s after Escape")
    check(status == 0, f"exit status {status} after Escape")
    total = hours_text(sum(seconds(t) for _, t in d.today_sessions()))
    daily = d.sql(f"SELECT temps FROM tempdia WHERE dia = '{d.today}'")
    check(daily == [[total]], f"tempdia of today after Escape: {daily} (expected one row of {total})")
    check(d.sql("SELECT count(*) FROM tempdia")[0][0] == "3", f"tempdia: {d.sql('SELECT * FROM tempdia')}")
    d.steps.append(f"Escape: exit status 0, today's tempdia row holds {total}")
    return d.steps


def run(r):
    bus = r.enter(xs.PrivateBus(r.tmp / "bus-home", r.args.notifier))
    workdir = r.prepare(overrides={"segons_autoestop": str(AUTO_STOP)})
    seeded_day = seed(workdir)
    r.env["DBUS_SESSION_BUS_ADDRESS"] = bus.address
    r.on_failure = failure_record
    r.session = Day(r.args.program, workdir, r.env, r.args.shots, bus)
    return working_day(r.session, seeded_day)


def failure_record(r):
    """The whole screen and the notifications sent so far."""
    subprocess.run(["import", "-window", "root", str(r.args.shots / "failure.png")], env=r.env, timeout=30)
    print(f"notifications: {r.session.summaries()}", file=sys.stderr)


if __name__ == "__main__":
    sys.exit(xs.main(__doc__, "day", [xs.Case("a working day", run)],
                     lambda parser: parser.add_argument("--notifier", required=True, type=Path)))
