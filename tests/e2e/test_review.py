#!/usr/bin/python3
"""The review windows of the real veltrum program under a private X server with openbox, driven by xdotool.

Usage: test_review.py --program PATH/TO/veltrum --source REPO_DIR [--shots FOLDER]

A new user's first minutes, from an empty database: open the project list from the Management menu with the
keyboard, add projects by typing a name and Return, delete one from the keyboard, see the main window's selector
offer the new project by timing a session with it, then open each hours window from the menu, choose a project and
a month and total the list. The database is checked with the sqlite3 tool after each step, and the rows each table
view paints are counted on a screenshot. The screenshots are kept in FOLDER (default: BUILD_DIR/screenshots/review,
beside the program).
"""

import datetime
import sys
from pathlib import Path

from PIL import Image

sys.path.insert(0, str(Path(__file__).resolve().parent))
import xsession as xs  # noqa: E402
from xsession import HOURS_TABLE, PROJECT_LIST_TABLE, SECONDARY, Session, check, count, table_box  # noqa: E402

STEP_DEADLINE = 10
def first_minutes(session):
    s = session
    today = datetime.date.today()
    steps = []

    # 1. An empty database.
    check(count(s, "SELECT count(*) FROM projectes") == 0, "the new database holds projects")
    s.shot(s.main, "main-empty.png")

    # Before any project list window: the daily hours window's table has the theme's light field.
    s.keys(s.main, "alt+g", "o")
    daily = s.new_window({s.main})
    _, _, menubar = s.area(daily, SECONDARY)
    left, top, right, bottom = table_box(menubar, HOURS_TABLE)
    field = Image.open(s.shot(daily, "daily-hours-before-project-list.png")).convert("RGB").getpixel((right - 24,
                                                                                                      bottom - 8))
    check(sum(field) > 600, f"the table field before a project list window is {field} (expected a light colour)")
    s.keys(daily, "alt+f", "e")
    check(s.gone(daily), "the daily hours window did not close from File > Exit")
    steps.append(f"daily hours before a project list window: light table field {field}")

    # 2. Management > Projects with the keyboard: Alt+G opens "Gestió", P its first entry.
    s.keys(s.main, "alt+g", "p")
    listw = s.new_window({s.main})
    _, _, menubar = s.area(listw, SECONDARY)
    box = table_box(menubar, PROJECT_LIST_TABLE)
    s.rows_shown(listw, "projects-empty.png", box, 0, "the empty project list")
    steps.append("project list opened from the keyboard")

    # 3. The name entry has the focus: type a name and Return.
    s.type(listw, "Projecte Alfa")
    s.keys(listw, "Return")
    check(xs.wait_until(lambda: s.sql("SELECT id, nom FROM projectes") == [["1", "Projecte Alfa"]], STEP_DEADLINE),
          f"projectes after the first add: {s.sql('SELECT id, nom FROM projectes')}")
    s.type(listw, "Beta")
    s.keys(listw, "Return")
    check(xs.wait_until(lambda: count(s, "SELECT count(*) FROM projectes") == 2, STEP_DEADLINE),
          f"projectes after the second add: {s.sql('SELECT id, nom FROM projectes')}")
    s.rows_shown(listw, "projects-two.png", box, 2, "the list after two adds")
    steps.append("two projects added with Return")

    # 4. Delete Beta (the first row, by name order) from the keyboard: Tab past the add button to the table, Space
    #    selects the current row, Tab to "Eliminar", Space.
    s.keys(listw, "Tab", "Tab", "space")
    s.shot(listw, "projects-selected.png")
    s.keys(listw, "Tab", "space")
    check(xs.wait_until(lambda: s.sql("SELECT id, nom FROM projectes") == [["1", "Projecte Alfa"]], STEP_DEADLINE),
          f"projectes after the delete: {s.sql('SELECT id, nom FROM projectes')}")
    s.rows_shown(listw, "projects-after-delete.png", box, 1, "the list after the delete")
    steps.append("Beta deleted from the keyboard")

    # 5. The main window's selector offers the new project: choose it (open the list, its initial, Return) and
    #    time a short session with it.
    left, top = xs.window_info(s.env, s.main)["x"], xs.window_info(s.env, s.main)["y"]
    mb = xs.window_info(s.env, s.main)["height"] - xs.CLIENT_HEIGHT
    point = lambda rx, ry, w=0, h=0: (round(left + rx * xs.CLIENT_WIDTH + w / 2),  # noqa: E731
                                      round(top + mb + ry * xs.CLIENT_HEIGHT + h / 2))
    s.click(s.main, *point((0.059 + 0.464) / 2, (0.576 + 0.696) / 2))
    s.keys(s.main, "p", "Return")
    s.click(s.main, *point(0.52, 0.545, 110, 40))
    # Running once Stop is red; then the picture changes by itself as the counters tick.
    check(xs.wait_until(lambda: xs.is_red(xs.pixel(s.env, *point(0.75, 0.545, 110, 40))), STEP_DEADLINE),
          "the session did not start at the click on Start")
    s.shot(s.main, "main-running.png")
    s.shot(s.main, "main-running.png", unlike=s.pixels)
    s.click(s.main, *point(0.75, 0.545, 110, 40))
    today_text = xs.day_text(today)
    check(xs.wait_until(lambda: [r[:2] for r in s.sql("SELECT dia, projecte FROM temps")]
                        == [[today_text, "Projecte Alfa"]], STEP_DEADLINE),
          f"temps after the session: {s.sql('SELECT * FROM temps')}")
    check(count(s, "SELECT count(*) FROM tempdia") == 1, f"tempdia: {s.sql('SELECT * FROM tempdia')}")
    steps.append("the main window's selector offered the new project; one session recorded")

    # Older records, several years and months, for the hours windows to filter.
    s.sql("INSERT INTO temps(dia, projecte, temps) VALUES ('13/3/2024', 'Projecte Alfa', '01:00:00'),"
          " ('3/12/2024', 'Projecte Alfa', '02:00:00'), ('1/11/2024', 'Projecte Alfa', '25:00:00'),"
          " ('11/1/2023', 'Projecte Alfa', '04:00:00'), ('2/11/2023', 'Beta', '05:00:00');"
          "INSERT INTO tempdia(dia, temps) VALUES ('13/3/2024', '01:00:00'), ('3/12/2024', '02:00:00'),"
          " ('1/11/2024', '25:00:00'), ('11/1/2023', '04:00:00'), ('1/11/2024', '26:00:00');")
    before = s.sql("SELECT * FROM temps ORDER BY id") + s.sql("SELECT * FROM tempdia ORDER BY id")

    # 6. Management > Hours per project: the project box has the focus; Down chooses the first project, Tab goes to
    #    the month box, a month's name and Return filter, then the total button from the keyboard.
    s.keys(s.main, "alt+g", "h")
    hours = s.new_window({s.main, listw})
    _, _, menubar = s.area(hours, SECONDARY)
    box = table_box(menubar, HOURS_TABLE)
    s.rows_shown(hours, "project-hours-open.png", box, 0, "project hours before a choice")
    s.keys(hours, "Down")
    s.rows_shown(hours, "project-hours-all.png", box,
                 count(s, "SELECT count(*) FROM temps WHERE projecte = 'Projecte Alfa'"), "Projecte Alfa, every month")
    s.keys(hours, "Tab")
    s.type(hours, "Novembre")
    s.keys(hours, "Return")
    november = count(s, "SELECT count(*) FROM temps WHERE projecte = 'Projecte Alfa' AND dia LIKE '%/11/%'")
    s.rows_shown(hours, "project-hours-november.png", box, november, "Projecte Alfa in November")
    s.keys(hours, "Tab", "Tab", "Tab", "Tab", "Tab", "space")
    s.shot(hours, "project-hours-total.png")
    s.keys(hours, "alt+f", "e")
    check(s.gone(hours), "the project hours window did not close from File > Exit")
    steps.append(f"project hours: all months, then November ({november} rows), total")

    # 7. Management > Hours per day ("Hores per &dia" takes its O: H is the entry above): the month box has the
    #    focus.
    s.keys(s.main, "alt+g", "o")
    daily = s.new_window({s.main, listw})
    _, _, menubar = s.area(daily, SECONDARY)
    box = table_box(menubar, HOURS_TABLE)
    s.rows_shown(daily, "daily-hours-all.png", box, count(s, "SELECT count(*) FROM tempdia"), "every day")
    s.type(daily, "Novembre")
    s.keys(daily, "Return")
    rows = s.sql("SELECT dia FROM tempdia")
    november = sum(1 for (dia,) in rows if dia.split("/")[1] == "11")
    s.rows_shown(daily, "daily-hours-november.png", box, november, "the days of November")
    s.keys(daily, "Tab", "Tab", "space")
    s.shot(daily, "daily-hours-total.png")
    s.keys(daily, "alt+f", "e")
    check(s.gone(daily), "the daily hours window did not close from File > Exit")
    steps.append(f"daily hours: every day, then November ({november} rows), total")

    # The hours windows wrote nothing.
    after = s.sql("SELECT * FROM temps ORDER BY id") + s.sql("SELECT * FROM tempdia ORDER BY id")
    check(after == before, f"the hours windows changed the database: {before} -> {after}")

    # The project list window is still open beside the main window; its File > Surt closes it.
    s.keys(listw, "alt+f", "s")
    check(s.gone(listw), "the project list window did not close from its File menu")
    check(s.proc.poll() is None, "the program ended with the project list window")
    return steps


def run(r):
    r.session = Session(r.args.program, r.prepare(), r.env, r.args.shots)
    return first_minutes(r.session)


if __name__ == "__main__":
    sys.exit(xs.main(__doc__, "review", [xs.Case("a new user's first minutes", run)]))
