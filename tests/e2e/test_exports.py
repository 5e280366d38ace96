#!/usr/bin/python3
"""The three project hours reports of the real veltrum program, saved through the real Qt save dialog under a
private X server with openbox and driven by xdotool.

Usage: test_exports.py --program PATH/TO/veltrum --source REPO_DIR [--shots FOLDER]

One project with sessions over two months, whose name holds "&", "<", ">" and "</script>": the project hours
window is opened from the menu with the keyboard, the project chosen, and each export button pressed. A file name
without extension is typed into the save dialog; the dialog adds the extension, and the file is read back by tools
of its own: openpyxl for the spreadsheet, `pdftotext -bbox` for the PDF, plain text for the HTML page. Then:
saving over an existing file asks first (No keeps the old file, Yes replaces it), and a save into a folder that
cannot be written shows an error box and leaves no file behind; a report saved over one of the program's own
files (the database, the settings, a text table, a new name in the database folder) is refused with its box
whatever the dialog asked, for each of the three reports. Last, a report and an archive export are each killed
half-way beside files of the user's of every shape their temporaries could be taken for: at the next start the
temporaries are gone and every file of the user's is still there. The screenshots are kept in FOLDER (default:
BUILD_DIR/screenshots/exports, beside the program).
"""

import os
import signal
import subprocess
import sys
import time
import xml.etree.ElementTree as ET
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent))
import xsession as xs  # noqa: E402
from xsession import CaseFailed, check  # noqa: E402

WINDOW_DEADLINE = 60
STEP_DEADLINE = 15
# Qt's own words, in the program's language (Catalan in these settings): the save dialog's title, and the Yes
# button of its "already exists" question ("&Sí").
SAVE_TITLE_RE = "^Desa com a$"
YES_KEY = "alt+s"
ERROR_TITLE_RE = "^Error$"
OWN_TITLE_RE = "^Error en exportar$"  # the box that refuses the program's own files
SECONDARY = (600, 450)  # client area of the project hours window below its menu bar

PROJECT = "Disseny & Web <v2> </script>"
PROJECT_HTML = "Disseny &amp; Web &lt;v2&gt; &lt;/script&gt;"
# (day, project, duration) in storage order; the other project's session is never listed.
SESSIONS = (
    ("2/4/2025", PROJECT, "01:30:00"),
    ("13/3/2025", PROJECT, "02:15:00"),
    ("14/3/2025", "Altre", "03:00:00"),
    ("30/4/2025", PROJECT, "25:00:00"),
    ("31/3/2025", PROJECT, "00:45:00"),
)
LISTED = [row for row in SESSIONS if row[1] == PROJECT]
TOTAL = "1 day, 5:30:00"  # 1:30 + 2:15 + 25:00 + 0:45
PDF_TITLE = "Informe d'hores del projecte"
PDF_ROW_WORD = "hores"
PDF_DESCENT = 2.83  # DejaVu Sans at 12 points: its font box reaches 0.2358 em below the baseline

# The export buttons inside Frame1, as fractions of the area below the menu bar: the frame, then a button's left
# edge and top inside the frame; the buttons are 50 x 25 px.
FRAME1 = (0.017, 0.111, 0.342, 0.611)
BUTTONS = {"excel": 0.05, "pdf": 0.35, "html": 0.65}
BUTTON_Y = 0.7


def quoted(text):
    return "'" + text.replace("'", "''") + "'"


class Session(xs.Session):
    """The program with the exports' deadlines, counting the Returns the file name's completion list took."""

    def __init__(self, program, workdir, env, shots):
        super().__init__(program, workdir, env, shots, WINDOW_DEADLINE, STEP_DEADLINE)
        self.retries = 0  # Returns the file name's completion list took for itself


# ---- the windows


def open_project_hours(s):
    """Management > Hours per project from the keyboard, then the one project chosen with Down."""
    s.keys(s.main, "alt+g", "h")
    hours = s.new_window({s.main})
    info = xs.window_info(s.env, hours)
    check(info.get("width") == SECONDARY[0], f"project hours window {info}")
    menubar = info["height"] - SECONDARY[1]
    check(0 < menubar < 60, f"project hours window {info} (expected {SECONDARY[1]} + a menu bar)")
    s.keys(hours, "Down")
    return hours, (info["x"], info["y"] + menubar)


def button_point(origin, which):
    fx, fy, fw, fh = (FRAME1[0] * SECONDARY[0], FRAME1[1] * SECONDARY[1],
                      FRAME1[2] * SECONDARY[0], FRAME1[3] * SECONDARY[1])
    return (round(origin[0] + fx + BUTTONS[which] * fw + 25), round(origin[1] + fy + BUTTON_Y * fh + 12))


def open_save_dialog(s, hours, origin, which):
    s.click(hours, *button_point(origin, which))
    dialog = s.new_window(title_re=SAVE_TITLE_RE)
    check(xs.activate(s.env, dialog), "the save dialog could not be made active")
    return dialog


def press_save(s, dialog, known):
    """Return in the save dialog. The file name's completion list may be open and take the first Return for
    itself, so a dialog still open with nothing new on screen gets one more Return: harmless if the first one
    was taken after all, since a dialog under a question takes no keys and a closed one none at all. Gives the
    new window (a question or an error box) or None once the dialog closed."""
    def outcome():
        if dialog not in s.windows("."):
            return "closed"
        return [w for w in s.windows(SAVE_TITLE_RE) + s.windows(ERROR_TITLE_RE) if w not in known and w != dialog]

    s.keys(dialog, "Return")
    seen = xs.wait_until(outcome, 5, 0.1)
    if not seen and xs.activate(s.env, dialog):
        s.retries += 1
        xs.run(["xdotool", "key", "--clearmodifiers", "Return"], s.env)
        seen = xs.wait_until(outcome, STEP_DEADLINE, 0.1)
    if seen == "closed":
        return None
    check(seen, "the save dialog neither closed nor asked anything after Return")
    check(len(seen) == 1, f"more than one new window after Return: {seen}")
    return seen[0]


def save_as(s, hours, origin, which, typed, shot=None):
    """Press an export button, type `typed` into the save dialog and press Return; the dialog must close."""
    dialog = open_save_dialog(s, hours, origin, which)
    s.type(dialog, typed)
    if shot:
        s.shot(dialog, shot)
    other = press_save(s, dialog, {dialog})
    check(other is None, f"the save dialog for {typed!r} showed a window of its own ({other})")
    check(s.gone(dialog), "the save dialog did not close")


def wait_file(path):
    check(xs.wait_until(lambda: path.is_file(), STEP_DEADLINE, 0.1), f"{path} was not written "
          f"(folder holds {sorted(p.name for p in path.parent.iterdir())})")


# ---- the independent readers


def check_xlsx(path):
    result = subprocess.run(
        ["/usr/bin/python3", "-c",
         "import json, sys, openpyxl\n"
         "book = openpyxl.load_workbook(sys.argv[1])\n"
         "sheet = book.worksheets[0]\n"
         "print(json.dumps({'sheets': len(book.worksheets), 'rows': [list(r) for r in "
         "sheet.iter_rows(values_only=True)]}))\n",
         str(path)], stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True, timeout=60)
    check(result.returncode == 0, f"openpyxl could not read {path.name}: {result.stderr.strip()}")
    import json
    book = json.loads(result.stdout)
    check(book["sheets"] == 1, f"{path.name}: {book['sheets']} worksheets")
    rows = [[("" if v is None else v) for v in row] for row in book["rows"]]
    want = [["Data", "Projecte", "Temps"]] + [list(r) for r in LISTED] + [["", "Total", TOTAL]]
    check(rows == want, f"{path.name} rows:\n{rows}\nexpected:\n{want}")


def pdf_lines(path):
    result = subprocess.run(["pdftotext", "-bbox", str(path), "-"], stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                            timeout=60)
    check(result.returncode == 0, f"pdftotext could not read {path.name}: {result.stderr.decode(errors='replace')}")
    root = ET.fromstring(result.stdout)
    ns = {"x": "http://www.w3.org/1999/xhtml"}
    pages = root.findall(".//x:page", ns)
    lines = []  # (page, x, baseline from the bottom, text)
    for number, page in enumerate(pages):
        check((float(page.get("width")), float(page.get("height"))) == (612.0, 792.0),
              f"{path.name} page {number} is {page.get('width')} x {page.get('height')}")
        for word in page.findall("x:word", ns):
            top, bottom, left = float(word.get("yMin")), float(word.get("yMax")), float(word.get("xMin"))
            if lines and lines[-1][0] == number and abs(lines[-1][4] - top) < 0.01:
                lines[-1][3] += " " + word.text
            else:
                lines.append([number, left, 792.0 - (bottom - PDF_DESCENT), word.text, top])
    return len(pages), [tuple(line[:4]) for line in lines]


def check_pdf(path):
    pages, lines = pdf_lines(path)
    check(pages == 1, f"{path.name}: {pages} pages")
    want = [(PDF_TITLE, 750.0)]
    want += [(f"{dia} - {project} - {temps} {PDF_ROW_WORD}", 700.0 - 20 * k)
             for k, (dia, project, temps) in enumerate(LISTED)]
    want.append((f"TOTAL: {TOTAL}", 680.0 - 20 * len(LISTED)))
    check([line[3] for line in lines] == [text for text, _ in want],
          f"{path.name} lines:\n{[line[3] for line in lines]}\nexpected:\n{[text for text, _ in want]}")
    for (page, x, y, text), (_, want_y) in zip(lines, want):
        check(abs(x - 100.0) < 0.5, f"{path.name}: {text!r} starts at x = {x} (expected 100)")
        check(abs(y - want_y) < 0.1, f"{path.name}: {text!r} stands at y = {y:.2f} (expected {want_y})")


def check_html(path, source):
    version = (source / "src" / "review" / "plotly_version.txt").read_text(encoding="ascii").strip()
    data = path.read_bytes()
    check(not data.startswith(b"\xef\xbb\xbf"), f"{path.name} starts with a byte-order mark")
    page = data.decode("utf-8")
    lead = "\t\t\t"
    head = ("\n"
            f"{lead}{' ' * 12}<html>\n"
            f"{lead}{' ' * 12}<head>\n"
            f"{lead}{' ' * 16}<title>Informe d'hores del projecte {PROJECT_HTML}</title>\n"
            f"{lead}{' ' * 16}<style>\n"
            f"{lead}{' ' * 20}body {{ font-family: Arial, sans-serif; }}\n"
            f"{lead}{' ' * 20}h1, h2 {{ text-align: center; }}\n"
            f"{lead}{' ' * 16}</style>\n"
            f"{lead}{' ' * 12}</head>\n"
            f"{lead}{' ' * 12}<body>\n"
            f"{lead}{' ' * 12}"
            f"<h1>Informe d'hores del projecte {PROJECT_HTML}</h1>"
            f"<h2>Total: {TOTAL}</h2>")
    check(page.startswith(head), f"{path.name} does not start with the head block and headings:\n{page[:900]!r}")
    check(page.endswith("</body></html>"), f"{path.name} ends with {page[-60:]!r}")
    fragment = page[len(head):-len("</body></html>")]
    address = f"https://cdn.plot.ly/plotly-{version}.min.js"
    check(f'<script src="{address}"></script>' in fragment,
          f"{path.name}: the chart script is not loaded from {address}:\n{fragment[:400]!r}")
    check(fragment.count("<script") == 2 and fragment.count("</script>") == 2,
          f"{path.name}: the chart fragment holds {fragment.count('<script')} script openings and "
          f"{fragment.count('</script>')} closings (expected 2 and 2): a name broke out of its script")
    check(PROJECT not in page and "<v2>" not in page, f"{path.name} holds the project name unescaped")
    check("Plotly.newPlot(" in fragment, f"{path.name}: the fragment draws no chart")
    for dia, _, temps in LISTED:
        check(f'"{dia}"' in fragment and f'"{temps}"' in fragment, f"{path.name}: the chart lacks {dia} {temps}")
    check('"14/3/2025"' not in fragment, f"{path.name}: the chart shows the other project's session")


# ---- the cases


def three_exports(s, hours, origin, out, source):
    steps = []
    # The first name goes to the dialog's own start folder, the working folder; the others to a folder named by
    # its full path.
    save_as(s, hours, origin, "excel", "informe-hores", shot="save-dialog-excel.png")
    xlsx = s.workdir / "informe-hores.xlsx"
    wait_file(xlsx)
    check(not (s.workdir / "informe-hores").exists(), "a file without extension was written beside the report")
    check_xlsx(xlsx)
    steps.append(f"Excel: {xlsx.name} in the working folder, header, {len(LISTED)} rows and the total row")

    save_as(s, hours, origin, "pdf", str(out / "informe"))
    pdf = out / "informe.pdf"
    wait_file(pdf)
    check_pdf(pdf)
    steps.append("PDF: one Letter page, every line at x = 100, title 750, rows from 700 down by 20, TOTAL at "
                 f"{680 - 20 * len(LISTED)}")

    save_as(s, hours, origin, "html", str(out / "informe"))
    html = out / "informe.html"
    wait_file(html)
    check_html(html, source)
    steps.append("HTML: head block and headings with the name escaped, the pinned chart script, no script "
                 "broken by the name")
    check(sorted(p.name for p in out.iterdir()) == ["informe.html", "informe.pdf"],
          f"the reports folder holds {sorted(p.name for p in out.iterdir())}")
    return steps


def overwrite(s, hours, origin, out):
    """An existing file: the dialog asks, in Catalan; No keeps it as it was, Yes replaces it."""
    target = out / "anterior.pdf"
    old = b"the previous report, not a PDF\n"
    target.write_bytes(old)
    os.utime(target, (1_600_000_000, 1_600_000_000))
    dialog = open_save_dialog(s, hours, origin, "pdf")
    s.type(dialog, str(out / "anterior"))
    question = press_save(s, dialog, {dialog})
    check(question is not None, "saving over an existing file asked nothing")
    s.shot(question, "overwrite-question.png")
    s.keys(question, "alt+n")
    check(s.gone(question), "the question did not close on No")
    check(dialog in s.windows(SAVE_TITLE_RE), "the save dialog closed after No")
    time.sleep(0.5)  # a write after No would land now; the checks below would see it
    check(target.read_bytes() == old and target.stat().st_mtime == 1_600_000_000,
          "the existing file changed after No")
    steps = ["existing file: the dialog asked, No kept the old file"]

    question = press_save(s, dialog, {dialog})
    check(question is not None, "the second Return over the existing file asked nothing")
    s.keys(question, YES_KEY)
    check(s.gone(question), "the question did not close on Yes")
    check(s.gone(dialog), "the save dialog did not close after Yes")
    check(xs.wait_until(lambda: target.read_bytes().startswith(b"%PDF"), STEP_DEADLINE, 0.1),
          "the existing file was not replaced after Yes")
    check_pdf(target)
    steps.append("existing file: Yes replaced it with the report")
    return steps


def unwritable(s, hours, origin, out):
    """A folder nothing can be created in: an error box, and no file behind."""
    locked = out / "tancada"
    locked.mkdir()
    try:
        check(subprocess.run(["chattr", "+i", str(locked)]).returncode == 0, "chattr +i failed")
        probe = locked / "probe"
        try:
            probe.touch()
            probe.unlink()
            raise CaseFailed(f"{locked} can still be written after chattr +i")
        except PermissionError:
            pass
        before = sorted(p.name for p in out.iterdir())
        dialog = open_save_dialog(s, hours, origin, "html")
        s.type(dialog, str(locked / "informe"))
        box = press_save(s, dialog, {dialog})
        if box is None:  # the dialog closes first, the box follows
            box = s.new_window(title_re=ERROR_TITLE_RE)
        check(box in s.windows(ERROR_TITLE_RE), f"no error box for {locked} (got {box})")
        check(s.gone(dialog), "the save dialog stayed open behind the error box")
        s.shot(box, "unwritable-error.png")
        s.keys(box, "Return")
        check(s.gone(box), "the error box did not close")
        check(list(locked.iterdir()) == [], f"{locked} holds {list(locked.iterdir())}")
        check(sorted(p.name for p in out.iterdir()) == before,
              f"the reports folder changed: {before} -> {sorted(p.name for p in out.iterdir())}")
        check(hours in s.windows(xs.MAIN_TITLE_RE), "the project hours window closed after the failed save")
    finally:
        subprocess.run(["chattr", "-i", str(locked)])
    return ["unwritable folder: an error box, no file left behind, the window still open"]


def own_files(s, hours, origin):
    """Each report saved over each of the program's own files: the box that refuses them, and every file of the
    program's as it was. An existing file is asked about first by the dialog; the refusal follows the Yes."""
    suffixes = {"excel": ".xlsx", "pdf": ".pdf", "html": ".html"}
    # (what is typed, whether the dialog asks first)
    own = [("bd/veltrumbd.db", True), ("config.ini", True), ("lang/ca_ES.json", True), ("bd/informe", False)]

    def state():
        files = {}
        for folder in ("", "bd", "lang", "Backup"):
            base = s.workdir / folder
            for path in (base.iterdir() if base.is_dir() else ()):
                if path.is_file():
                    files[str(path.relative_to(s.workdir))] = (path.read_bytes(), path.stat().st_mtime_ns)
        return files

    before = state()
    check("config.ini" in before and "bd/veltrumbd.db" in before, f"the program's files: {sorted(before)}")
    shot = True
    for which in ("excel", "pdf", "html"):
        for typed, asked in own:
            dialog = open_save_dialog(s, hours, origin, which)
            s.type(dialog, str(s.workdir / typed))
            other = press_save(s, dialog, {dialog})
            if asked:
                check(other is not None, f"{which} over {typed}: the dialog did not ask about the existing file")
                s.keys(other, YES_KEY)
                check(s.gone(other), f"{which} over {typed}: the question did not close on Yes")
            else:
                check(other is None, f"{which} as {typed}: the dialog showed a window of its own ({other})")
            check(s.gone(dialog), f"{which} over {typed}: the save dialog did not close")
            box = s.new_window(title_re=OWN_TITLE_RE)
            if shot:
                s.shot(box, "own-file-refused.png")
                shot = False
            s.keys(box, "Return")
            check(s.gone(box), f"{which} over {typed}: the box did not close")
            after = state()
            check(after == before, f"{which} over {typed}: the program's files changed: "
                  f"{sorted(set(after) ^ set(before)) or [k for k in after if after[k] != before.get(k)]}")
            check(not (s.workdir / (typed + suffixes[which])).exists(), f"{which}: {typed} was written")
    check(hours in s.windows(xs.MAIN_TITLE_RE), "the project hours window closed after the refusals")
    return [f"own files: {len(own)} of the program's files x 3 reports refused with their box, nothing changed"]


# Files of the user's beside a write's target, of every shape a temporary of it could be taken for.
USER_SHAPES = (".270104", ".20270104", ".backup", ".Ab12Cd", ".a1b2c3d4", ".part-0123abcd", ".part-0123abcd-journal")


def write_user_files(folder, name):
    made = []
    for shape in USER_SHAPES:
        path = folder / (name + shape)
        path.write_bytes(b"the user's own " + shape.encode())
        made.append(path.name)
    # A folder of the part form with a file of the user's in it.
    (folder / (name + ".part-89abcdef")).mkdir()
    (folder / (name + ".part-89abcdef") / "dins.txt").write_bytes(b"the user's own")
    made.append(name + ".part-89abcdef")
    return made


def kill_when(s, seen, what):
    """Kills the program once `seen()` gives something: what the write had made by then."""
    made = xs.wait_until(seen, STEP_DEADLINE, 0.005)
    check(made, f"{what}: no temporary showed to kill it at")
    return made


def check_cleaned(s, folder, expected, what):
    notes = [p for p in os.listdir(s.workdir / "bd") if p.startswith(".pending-write-")]
    check(notes, f"{what}: the killed write left no note ({os.listdir(s.workdir / 'bd')})")
    s.start()
    check(xs.wait_until(lambda: sorted(os.listdir(folder)) == sorted(expected), STEP_DEADLINE, 0.1),
          f"{what}: beside the target after the next start: {sorted(os.listdir(folder))}\nexpected "
          f"{sorted(expected)}")
    check(xs.wait_until(lambda: sorted(os.listdir(s.workdir / "bd")) == ["veltrumbd.db"], STEP_DEADLINE, 0.1),
          f"{what}: bd holds {sorted(os.listdir(s.workdir / 'bd'))}")
    for name in expected:
        path = folder / name
        if path.is_file():
            check(path.read_bytes().startswith(b"the user's"), f"{what}: {name} changed")


def killed_report(s, hours, folder):
    """A PDF of many rows over an earlier report of the user's, the program killed while it writes."""
    target = folder / "informe.pdf"
    target.write_bytes(b"the user's earlier report")
    s.keys(hours, "alt+f", "e")
    check(s.gone(hours), "the project hours window did not close")
    many = 120000
    s.sql("INSERT INTO projectes(nom) VALUES('Zeta llarg');"
          "WITH RECURSIVE n(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM n WHERE x < %d) "
          "INSERT INTO temps(dia, projecte, temps) SELECT '5/1/2025', 'Zeta llarg', '00:01:00' FROM n;" % many)
    s.keys(s.main, "alt+g", "h")
    hours = s.new_window({s.main})
    s.keys(hours, "Down", "Down")
    info = xs.window_info(s.env, hours)
    origin = (info["x"], info["y"] + info["height"] - SECONDARY[1])
    dialog = open_save_dialog(s, hours, origin, "pdf")
    s.type(dialog, str(target))
    question = press_save(s, dialog, {dialog})
    check(question is not None, "saving over the earlier report asked nothing")
    s.keys(question, YES_KEY)
    parts = kill_when(s, lambda: [p for p in os.listdir(folder) if p.startswith("informe.pdf.part-")],
                      "the report")
    users = write_user_files(folder, "informe.pdf")
    s.proc.send_signal(signal.SIGKILL)
    s.proc.wait()
    check(target.read_bytes() == b"the user's earlier report", "the earlier report changed before the kill ended")
    check(all((folder / p).exists() for p in parts), f"the report's temporary {parts} was gone at the kill")
    check_cleaned(s, folder, users + ["informe.pdf"], "the killed report")
    check(target.read_bytes() == b"the user's earlier report", "the earlier report changed")
    check((folder / "informe.pdf.part-89abcdef" / "dins.txt").is_file(), "the user's folder lost its file")
    return [f"killed report: its part file {parts[0]} removed at the next start; "
            f"{len(users)} files of the user's beside it kept"]


def killed_export(s, folder):
    """The archive export of a large database over an earlier archive of the user's, the program killed while
    the ZIP library writes."""
    target = folder / "Veltrum_backup.zip"
    target.write_bytes(b"the user's earlier archive")
    s.sql("CREATE TABLE IF NOT EXISTS pes(b blob); WITH RECURSIVE n(x) AS (SELECT 1 UNION ALL "
          "SELECT x + 1 FROM n WHERE x < 80) INSERT INTO pes SELECT randomblob(1000000) FROM n;")
    s.keys(s.main, "alt+b", "e")
    dialog = s.new_window(title_re=SAVE_TITLE_RE)
    check(xs.activate(s.env, dialog), "the export's save dialog could not be made active")
    s.type(dialog, str(target))
    question = press_save(s, dialog, {dialog})
    check(question is not None, "saving over the earlier archive asked nothing")
    s.keys(question, YES_KEY)

    def writing():
        # The ZIP library's own temporary, inside the folder the export writes in.
        return [f"{d}/{f}" for d in os.listdir(folder) if d.startswith("Veltrum_backup.zip.part-")
                and (folder / d).is_dir() for f in os.listdir(folder / d)]

    made = kill_when(s, writing, "the export")
    users = write_user_files(folder, "Veltrum_backup.zip")
    s.proc.send_signal(signal.SIGKILL)
    s.proc.wait()
    check(target.read_bytes() == b"the user's earlier archive", "the earlier archive changed before the kill ended")
    check([p for p in os.listdir(s.workdir / "bd") if ".part-" in p], "no copy of the database after the kill")
    check_cleaned(s, folder, users + ["Veltrum_backup.zip"], "the killed export")
    check(target.read_bytes() == b"the user's earlier archive", "the earlier archive changed")
    check((folder / "Veltrum_backup.zip.part-89abcdef" / "dins.txt").is_file(), "the user's folder lost its file")
    return [f"killed export: {made[0]} and its folder removed at the next start; "
            f"{len(users)} files of the user's beside it kept"]


def run(r):
    workdir = r.prepare()
    out = r.folder("informes")
    s = r.session = Session(r.args.program, workdir, r.env, r.args.shots)
    s.sql(f"INSERT INTO projectes(nom) VALUES ({quoted(PROJECT)});"
          "INSERT INTO temps(dia, projecte, temps) VALUES " +
          ", ".join(f"({quoted(d)}, {quoted(p)}, {quoted(t)})" for d, p, t in SESSIONS) + ";")
    hours, origin = open_project_hours(s)
    s.shot(hours, "project-hours.png")
    steps = three_exports(s, hours, origin, out, r.args.source.resolve())
    steps += overwrite(s, hours, origin, out)
    steps += unwritable(s, hours, origin, out)
    steps += own_files(s, hours, origin)
    check(s.proc.poll() is None, "the program ended during the exports")
    steps += killed_report(s, hours, r.folder("killed-report"))
    steps += killed_export(s, r.folder("killed-export"))
    r.notes.append(f"the completion list took {s.retries} Return(s) for itself")
    return steps


if __name__ == "__main__":
    sys.exit(xs.main(__doc__, "exports", [xs.Case("the reports and the export", run)]))
