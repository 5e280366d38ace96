// The project hours reports read back by independent readers: openpyxl for the spreadsheet, pdftotext for the PDF,
// headless Chromium (with the chart script from the npm package) for the page; the report total; and what a
// failed write leaves behind.

#include "review/reports.h"
#include "test_support.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QXmlStreamReader>

#include <unistd.h>

#include <limits>
#include <optional>

// Checks the report writers by their output on disk: each test writes a report into a temporary
// folder of its own and has another program or a byte comparison say what the file holds. The
// helpers above the test class start those programs with a time limit and turn pdftotext's XML and
// Chromium's dumped DOM into plain structs with positions, bar heights and texts, which the tests
// compare with numbers worked out by hand. The last group of tests writes each kind of report to
// targets that already exist or cannot be written, and then looks at what the folder contains. The
// metatype declaration lets lists of rows travel through Qt Test's data columns.
Q_DECLARE_METATYPE(ReportRow)

namespace {

#ifdef Q_OS_WIN
// The page is expected to use the platform's own line end, so the byte comparisons in html_bytes
// build their text with this constant instead of a fixed "\n".
const QByteArray kEol = QByteArrayLiteral("\r\n");
#else
const QByteArray kEol = QByteArrayLiteral("\n");
#endif

// Outcome of one external program. The defaults describe a failure, so a result that was never
// filled in cannot pass for a successful run.
struct Run {
    bool finished = false;
    int exitCode = -1;
    QByteArray out;
    QByteArray err;
};

// Runs a program to its end and blocks meanwhile, for at most 30 seconds until it starts and 180
// seconds until it finishes. Callers check `finished` as well as the exit code, and use `err` for
// the failure message.
Run run(const QString &program, const QStringList &arguments,
        const QProcessEnvironment &environment = QProcessEnvironment::systemEnvironment())
{
    QProcess process;
    process.setProcessEnvironment(environment);
    process.start(program, arguments);
    Run result;
    result.finished = process.waitForStarted(30000) && process.waitForFinished(180000);
    if (!result.finished) {
        // A program that is still running is killed and then waited for, so that the QProcess is
        // not destroyed around a live child. What it printed until then can still be read below.
        process.kill();
        process.waitForFinished(10000);
    }
    // A crash has no meaningful exit code; -1 makes the callers' comparison with 0 fail for it
    // too.
    result.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    result.out = process.readAllStandardOutput();
    result.err = process.readAllStandardError();
    return result;
}

// A file that cannot be opened reads as empty, the same as an empty file. The tests therefore
// compare the result with content that is not empty, which a missing file cannot match.
QByteArray read_file(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Replaces whatever the file held. A write that takes fewer bytes than given counts as a failure.
bool write_file(const QString &path, const QByteArray &content)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(content) == content.size();
}

QStringList entries(const QString &folder)
{
    // Hidden and system entries are included so that a temporary file left behind by a writer
    // shows up, whatever its name. Sorting by name gives the comparisons a fixed order.
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
}

// Rows of one project, a day of March each, one hour each.
QList<ReportRow> hour_rows(int count, const QString &project)
{
    QList<ReportRow> rows;
    for (int k = 0; k < count; ++k) {
        // The day wraps after 31, so row 31 (k = 30) is 31/3/2024 and row 32 is 1/3/2024 again.
        // Longer reports thus repeat days, but each text stays a real date.
        rows.append({QStringLiteral("%1/3/2024").arg(k % 31 + 1), project, QStringLiteral("01:00:00")});
    }
    return rows;
}

// Folders on the build's own disk, where making a folder read-only also holds for root.
QString scratch_base()
{
    // The folder may already be there from an earlier run; mkpath accepts that. QTemporaryDir
    // replaces the six X characters with random ones, so each test gets its own folder below this
    // base.
    const QString base = QStringLiteral(VELTRUM_BINARY_DIR "/tests/scratch");
    QDir().mkpath(base);
    return base + QStringLiteral("/reports-XXXXXX");
}

// Makes a folder refuse new entries for as long as it lives: its write permission off, or for root (whom
// permissions do not stop) the immutable attribute.
class UnwritableFolder
{
  public:
    // Locks the folder at once and then proves the lock by trying to create a file. A failure is
    // not thrown but kept in why(), which the test has to check before it relies on the folder
    // being locked.
    explicit UnwritableFolder(const QString &path)
        : m_path(path)
        , m_root(geteuid() == 0)
    {
        if (m_root) {
            // Needs the chattr program and a file system that supports the attribute; where either
            // is absent, why() carries the reason.
            const Run chattr = run(QStringLiteral("chattr"), {QStringLiteral("+i"), m_path});
            m_applied = chattr.finished && chattr.exitCode == 0;
            if (!m_applied) {
                m_why = QStringLiteral("chattr +i failed: ") + QString::fromLocal8Bit(chattr.err);
                return;
            }
        } else {
            // Read and execute stay on, so files already in the folder can still be listed and
            // opened; only creating, renaming and removing entries is refused.
            m_applied = QFile::setPermissions(m_path, QFile::ReadOwner | QFile::ExeOwner);
            if (!m_applied) {
                m_why = QStringLiteral("cannot take the write permission away");
                return;
            }
        }
        // A permission call can succeed without having any effect on the file system in use, so
        // creating a file is what decides. NewOnly keeps the probe from opening a file that is
        // already there. If the probe does get created it is removed again, and m_applied stays
        // true so that the destructor still undoes the lock.
        QFile probe(QDir(m_path).filePath(QStringLiteral("probe")));
        if (probe.open(QIODevice::WriteOnly | QIODevice::NewOnly)) {
            probe.close();
            probe.remove();
            m_why = QStringLiteral("the folder still takes new files");
        }
    }
    // Has to run before the QTemporaryDir that owns the folder is destroyed, as a locked folder
    // cannot be emptied. Declaring this object after the QTemporaryDir, or in an inner block,
    // gives that order.
    ~UnwritableFolder()
    {
        if (!m_applied) {
            return;
        }
        if (m_root) {
            run(QStringLiteral("chattr"), {QStringLiteral("-i"), m_path});
        } else {
            // Sets the owner's full rights instead of restoring remembered ones. This suits a
            // folder made by QTemporaryDir, which is private to its owner from the start.
            QFile::setPermissions(m_path, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        }
    }
    // A copy would unlock the folder when it is destroyed, while the original still counts on the
    // lock.
    UnwritableFolder(const UnwritableFolder &) = delete;
    UnwritableFolder &operator=(const UnwritableFolder &) = delete;

    // Empty when the folder refuses new files.
    QString why() const { return m_why; }

  private:
    QString m_path;
    bool m_root;
    // Whether there is a lock to undo. It stays false when chattr or the permission change failed,
    // and the destructor then leaves the folder alone.
    bool m_applied = false;
    QString m_why;
};

// ---- PDF as pdftotext reads it

struct PdfLine {
    // One printed line in points, pieced together from pdftotext's words: x comes from the first
    // word and right from the last one.
    int page = 0; // from 1
    double x = 0;
    double top = 0;    // of the font box, from the page's top
    double bottom = 0; // of the font box, from the page's top
    double right = 0;
    QString text;
};

struct PdfText {
    // Page sizes in points, in document order; a line's page number minus one is its index here.
    QList<QSizeF> pages;
    QList<PdfLine> lines;
};

// Words of one line share their box's top; a line's text is its words joined by single spaces.
std::optional<PdfText> read_pdf(const QString &path, QString *error)
{
    // With -bbox pdftotext prints XHTML in which each page element has its size and each word
    // element its box; the final "-" sends it to standard output instead of a file next to the
    // PDF.
    const Run pdftotext = run(QStringLiteral("pdftotext"), {QStringLiteral("-bbox"), path, QStringLiteral("-")});
    if (!pdftotext.finished || pdftotext.exitCode != 0) {
        *error = QStringLiteral("pdftotext failed: ") + QString::fromLocal8Bit(pdftotext.err);
        return std::nullopt;
    }
    PdfText text;
    QXmlStreamReader xml(pdftotext.out);
    while (!xml.atEnd()) {
        if (xml.readNext() != QXmlStreamReader::StartElement) {
            continue;
        }
        // The attributes belong to the current start element, so their numbers are taken before
        // readElementText moves the reader on to the word's end tag.
        const QXmlStreamAttributes a = xml.attributes();
        if (xml.name() == u"page") {
            text.pages.append(
                QSizeF(a.value(QLatin1String("width")).toDouble(), a.value(QLatin1String("height")).toDouble()));
        } else if (xml.name() == u"word") {
            const double top = a.value(QLatin1String("yMin")).toDouble();
            const double bottom = a.value(QLatin1String("yMax")).toDouble();
            const double x = a.value(QLatin1String("xMin")).toDouble();
            const double right = a.value(QLatin1String("xMax")).toDouble();
            const QString word = xml.readElementText();
            // A page element is read before the words inside it, so the number of pages seen so
            // far is the current page's number, counted from 1.
            const int page = int(text.pages.size());
            // Only the latest line is considered, which relies on the words of a line coming one
            // after another. The page has to match too, because the first row of every page sits
            // at the same height. Lines are 20 points apart, so a tolerance of 0.01 cannot merge
            // two of them.
            if (!text.lines.isEmpty() && text.lines.last().page == page && qAbs(text.lines.last().top - top) < 0.01) {
                text.lines.last().text += QLatin1Char(' ') + word;
                text.lines.last().right = right;
            } else {
                text.lines.append({page, x, top, bottom, right, word});
            }
        }
    }
    // The loop also ends on malformed XML, since atEnd() is true after an error as well; without
    // this check a truncated output would be taken for a shorter document.
    if (xml.hasError()) {
        *error = QStringLiteral("pdftotext output: ") + xml.errorString();
        return std::nullopt;
    }
    return text;
}

// The lines are DejaVu Sans at 12 points, whose font box reaches 0.2358 em (2.83 points) below the baseline.
constexpr double kDescent = 2.83;

double baseline_from_bottom(const PdfLine &line)
{
    // pdftotext measures down from the page's top, while the expected positions count up from the
    // bottom of a page 792 points high. A box ending at 44.83 has its baseline at 44.83 - 2.83 =
    // 42 from the top, which is 750 from the bottom, the title's place.
    return 792.0 - (line.bottom - kDescent);
}

// ---- the page as Chromium shows it

QString plotly_package()
{
    // The environment variable names the folder that contains node_modules. Unset or empty, it
    // gives way to the cache folder in the source tree.
    const QByteArray folder = qgetenv("VELTRUM_TEST_JS");
    const QString base =
        folder.isEmpty() ? QStringLiteral(VELTRUM_SOURCE_DIR "/.cache/test-js") : QString::fromLocal8Bit(folder);
    return base + QStringLiteral("/node_modules/plotly.js-dist-min");
}

QString decode_entities(QString text)
{
    text.replace(QStringLiteral("&lt;"), QStringLiteral("<"));
    text.replace(QStringLiteral("&gt;"), QStringLiteral(">"));
    text.replace(QStringLiteral("&quot;"), QStringLiteral("\""));
    text.replace(QStringLiteral("&nbsp;"), QString(QChar(0xA0)));
    // The ampersand comes last so that nothing is decoded twice: a text that was "&lt;" as written
    // is dumped as "&amp;lt;" and has to come back as "&lt;", not as "<".
    text.replace(QStringLiteral("&amp;"), QStringLiteral("&"));
    return text;
}

// Returns the first group of every match in document order, with entities decoded, so the pattern
// must have a capturing group. No match gives an empty list, which then differs from the expected
// texts.
QStringList captures(const QString &dom, const QString &pattern)
{
    QStringList found;
    const QRegularExpression expression(pattern);
    for (const QRegularExpressionMatch &m : expression.globalMatch(dom)) {
        found.append(decode_entities(m.captured(1)));
    }
    return found;
}

// A bar as drawn: its height in pixels and its colour as an rgb() text. The height is -1 when the
// path is not a plain rectangle, and the fill is empty when no such colour was found.
struct Bar {
    double height = 0;
    QString fill;
};

// Collects the bars in the order they appear in the DOM, which the tests compare by index with the
// order of the rows.
QList<Bar> bars(const QString &dom)
{
    QList<Bar> found;
    static const QRegularExpression point(
        QStringLiteral("<g class=\"point\"><path d=\"([^\"]*)\"[^>]*style=\"([^\"]*)\""));
    // A rectangle is drawn as a start point, then a vertical, a horizontal and another vertical
    // stroke. Groups 2 and 3 are the y values at both ends of the first vertical stroke:
    // "M0,200V80H40V200Z" gives |200 - 80| = 120 pixels.
    static const QRegularExpression rectangle(
        QStringLiteral("^M([-0-9.e]+),([-0-9.e]+)V([-0-9.e]+)H([-0-9.e]+)V([-0-9.e]+)Z$"));
    static const QRegularExpression fill(QStringLiteral("fill: (rgb\\([^)]*\\))"));
    for (const QRegularExpressionMatch &m : point.globalMatch(dom)) {
        Bar bar;
        const QRegularExpressionMatch shape = rectangle.match(m.captured(1));
        // The -1 keeps a path of another form apart from a bar without height, which html_odd_rows
        // expects to measure exactly 0.
        bar.height = shape.hasMatch() ? qAbs(shape.captured(2).toDouble() - shape.captured(3).toDouble()) : -1;
        bar.fill = fill.match(m.captured(2)).captured(1);
        found.append(bar);
    }
    return found;
}

// The vertical axis as drawn: each tick's value and its height on the page, and from them the pixels per unit.
struct YAxis {
    QList<QPair<double, double>> ticks; // value, y
    double pixelsPerUnit = 0;
};

YAxis y_axis(const QString &dom)
{
    YAxis axis;
    // The text element carries both facts about a tick: the plain value in data-unformatted, free
    // of any number formatting, and the height on the page in its transform. A tick lacking either
    // is skipped.
    static const QRegularExpression tick(QStringLiteral("<g class=\"ytick\"><text ([^>]*)>"));
    static const QRegularExpression value(QStringLiteral("data-unformatted=\"([-0-9.e]+)\""));
    static const QRegularExpression position(QStringLiteral("transform=\"translate\\(0,([-0-9.e]+)\\)\""));
    for (const QRegularExpressionMatch &m : tick.globalMatch(dom)) {
        const QRegularExpressionMatch v = value.match(m.captured(1));
        const QRegularExpressionMatch y = position.match(m.captured(1));
        if (v.hasMatch() && y.hasMatch()) {
            axis.ticks.append({v.captured(1).toDouble(), y.captured(1).toDouble()});
        }
    }
    // The scale needs two ticks. With fewer it stays 0, so a caller must check it before dividing
    // by it, as html_rendered does.
    if (axis.ticks.size() >= 2) {
        const auto &low = axis.ticks.first();
        const auto &high = axis.ticks.last();
        // In SVG y grows downwards, so the lower value has the larger y and the difference is
        // taken the other way round. With value 0 at y 380 and value 3 at y 80, this is (380 - 80)
        // / (3 - 0) = 100 pixels per hour.
        axis.pixelsPerUnit = (low.second - high.second) / (high.first - low.first);
    }
    return axis;
}

} // namespace

// Qt Test runs each private slot as a test and calls the slot of the same name with _data first to
// fill its table; the test then runs once per table row and reads it with QFETCH. The tests share
// no members, so each one stands alone. The private functions that are not slots are helpers and
// are not run as tests.
class TestReports : public QObject
{
    Q_OBJECT

  private:
    // Writes `page` with its chart script taken from the npm package and returns the DOM after the scripts ran.
    QString render(const QString &page, QString *error)
    {
        // On failure render returns an empty text and sets *error; on success it leaves *error as
        // it was. Callers pass an empty string and look at it before they use the DOM.
        const QString chromium = QStandardPaths::findExecutable(QStringLiteral("chromium"));
        if (chromium.isEmpty()) {
            *error = QStringLiteral("chromium is not installed (scripts/install-deps --test installs it)");
            return {};
        }
        const QString script = plotly_package() + QStringLiteral("/plotly.min.js");
        if (!QFile::exists(script)) {
            *error = QStringLiteral("%1 is missing (scripts/install-test-js installs it)").arg(script);
            return {};
        }
        // Holds the page's copy, the browser's home and its profile, and is deleted on return.
        // That works because run() comes back only after it has waited for the browser to end.
        QTemporaryDir dir;
        QString local = page;
        // If the address were missing, the replacement below would change nothing and the page
        // would load its script from somewhere else; twice would mean that the library is loaded
        // twice.
        if (local.count(chart_script_address()) != 1) {
            *error = QStringLiteral("the page does not load the chart script exactly once");
            return {};
        }
        local.replace(chart_script_address(), QUrl::fromLocalFile(script).toString());
        const QString copy = dir.filePath(QStringLiteral("page.html"));
        if (!write_file(copy, local.toUtf8())) {
            *error = QStringLiteral("cannot write the page's copy");
            return {};
        }
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        // Home, configuration and cache all point into the temporary folder, so the run neither
        // reads nor changes the browser settings of whoever starts the tests.
        environment.insert(QStringLiteral("HOME"), dir.path());
        environment.insert(QStringLiteral("XDG_CONFIG_HOME"), dir.filePath(QStringLiteral("config")));
        environment.insert(QStringLiteral("XDG_CACHE_HOME"), dir.filePath(QStringLiteral("cache")));
        // The virtual time budget lets the page's timers run against a simulated clock for up to
        // 10000 milliseconds, so the chart is drawn before --dump-dom prints the resulting
        // document to standard output. The remaining switches turn off first-run steps, background
        // traffic and extensions, which have no part in the page.
        QStringList arguments{QStringLiteral("--headless=new"),
                              QStringLiteral("--disable-gpu"),
                              QStringLiteral("--user-data-dir=") + dir.filePath(QStringLiteral("profile")),
                              QStringLiteral("--no-first-run"),
                              QStringLiteral("--no-default-browser-check"),
                              QStringLiteral("--disable-background-networking"),
                              QStringLiteral("--disable-component-update"),
                              QStringLiteral("--disable-sync"),
                              QStringLiteral("--disable-extensions"),
                              QStringLiteral("--virtual-time-budget=10000"),
                              QStringLiteral("--dump-dom"),
                              QUrl::fromLocalFile(copy).toString()};
        if (geteuid() == 0) {
            arguments.prepend(QStringLiteral("--no-sandbox")); // Chromium refuses its sandbox to root
        }
        const Run chrome = run(chromium, arguments, environment);
        // Only the last 2000 bytes of the error output go into the message, since the browser can
        // log a great deal before the line that matters.
        if (!chrome.finished || chrome.exitCode != 0) {
            *error = QStringLiteral("chromium failed: ") + QString::fromLocal8Bit(chrome.err.right(2000));
            return {};
        }
        return QString::fromUtf8(chrome.out);
    }

    // Writes a small valid report of the given kind, three rows of one hour each, for the tests
    // that care about the target and not about the content. A kind other than xlsx or pdf is
    // written as the page.
    static ReportResult write_kind(const QString &kind, const QString &path)
    {
        const QList<ReportRow> rows = hour_rows(3, QStringLiteral("Veltrum"));
        if (kind == u"xlsx") {
            return write_excel_report({rows, QStringLiteral("3:00:00")}, path);
        }
        if (kind == u"pdf") {
            return write_pdf_report(
                {QStringLiteral("Informe"), QStringLiteral("hores"), rows, QStringLiteral("TOTAL: 3:00:00")}, path);
        }
        return write_html_report({QStringLiteral("Veltrum"), QStringLiteral("Hores"), rows, QStringLiteral("3:00:00")},
                                 path);
    }

    // Fills the table for the tests that run once per report kind. It may only be called from a
    // _data slot, where Qt Test accepts columns and rows. The value doubles as the file name's
    // extension.
    static void kinds()
    {
        QTest::addColumn<QString>("kind");
        QTest::newRow("spreadsheet") << QStringLiteral("xlsx");
        QTest::newRow("pdf") << QStringLiteral("pdf");
        QTest::newRow("page") << QStringLiteral("html");
    }

  private slots:
    // ---- report total

    void total_data()
    {
        QTest::addColumn<QStringList>("durations");
        QTest::addColumn<bool>("readable");
        QTest::addColumn<qint64>("seconds");
        QTest::addColumn<QString>("errorNames");

        QTest::newRow("no rows") << QStringList{} << true << qint64(0) << QString();
        // 1 h 30 min and 24 h 30 min make 26 hours, 26 * 3600 = 93600 seconds: the hours field may
        // pass 23 and the sum does not wrap at a day.
        QTest::newRow("hours past a day") << QStringList{"01:30:00", "24:30:00"} << true << qint64(93600) << QString();
        // 100 h and 250 h 1 s make 350 * 3600 + 1 = 1260001 seconds.
        QTest::newRow("three digits of hours")
            << QStringList{"100:00:00", "250:00:01"} << true << qint64(1260001) << QString();
        // 1200000 hours are 4320000000 seconds, more than even an unsigned 32-bit number holds
        // (4294967295).
        QTest::newRow("beyond 32 bits") << QStringList{"600000:00:00", "600000:00:00"} << true << qint64(4320000000)
                                        << QString();
        // The message has to name the row that cannot be read, counted from 1; here the first row
        // is fine and the second lacks a field.
        QTest::newRow("two fields") << QStringList{"01:00:00", "1:00"} << false << qint64(0) << QStringLiteral("row 2");
        QTest::newRow("not a duration") << QStringList{"garbage"} << false << qint64(0) << QStringLiteral("row 1");
        // An empty duration is an error and does not count as zero.
        QTest::newRow("empty") << QStringList{"00:10:00", "00:10:00", ""} << false << qint64(0)
                               << QStringLiteral("row 3");
        // 2562047788015215 hours are 9223372036854774000 seconds, just below the 64-bit limit of
        // 9223372036854775807. The first row therefore still fits and the second one overflows, so
        // row 2 is the one to be named.
        QTest::newRow("sum past 64 bits") << QStringList{"2562047788015215:00:00", "2562047788015215:00:00"} << false
                                          << qint64(0) << QStringLiteral("row 2");
    }

    void total()
    {
        QFETCH(QStringList, durations);
        QFETCH(bool, readable);
        QFETCH(qint64, seconds);
        QFETCH(QString, errorNames);
        QList<ReportRow> rows;
        for (const QString &duration : durations) {
            rows.append({QStringLiteral("1/3/2024"), QStringLiteral("P"), duration});
        }
        const ReportTotal sum = report_total_seconds(rows);
        QCOMPARE(bool(sum), readable);
        // A failed sum reports 0 seconds and not what was added up before the bad row: "01:00:00"
        // followed by "1:00" gives 0, not 3600.
        QCOMPARE(sum.seconds, seconds);
        if (readable) {
            QVERIFY(sum.error.isEmpty());
        } else {
            QVERIFY2(sum.error.contains(errorNames), qPrintable(sum.error));
        }
    }

    // ---- spreadsheet

    void excel_data()
    {
        QTest::addColumn<QList<ReportRow>>("rows");
        QTest::addColumn<QString>("total");
        QTest::addColumn<QString>("expected"); // the worksheet as JSON rows of [value, type]

        const QString header = QStringLiteral(R"([["Data","s"],["Projecte","s"],["Temps","s"]])");
        // The total's row leaves its first cell empty, which openpyxl reads as null with type "n".
        // With no rows, the sheet still has its header and its total.
        QTest::newRow("no rows")
            << QList<ReportRow>{} << QStringLiteral("0:00:00")
            << QStringLiteral("[%1,[[null,\"n\"],[\"Total\",\"s\"],[\"0:00:00\",\"s\"]]]").arg(header);
        // The total is the text handed to the writer, stored as it is; the sheet holds no formula
        // or computed sum.
        QTest::newRow("a day and more") << QList<ReportRow>{{"5/3/2024", "Veltrum", "01:30:00"},
                                                            {"6/3/2024", "Veltrum", "24:30:00"}}
                                        << QStringLiteral("1 day, 2:00:00")
                                        << QStringLiteral(
                                               "[%1,[[\"5/3/2024\",\"s\"],[\"Veltrum\",\"s\"],[\"01:30:00\",\"s\"]],"
                                               "[[\"6/3/2024\",\"s\"],[\"Veltrum\",\"s\"],[\"24:30:00\",\"s\"]],"
                                               "[[null,\"n\"],[\"Total\",\"s\"],[\"1 day, 2:00:00\",\"s\"]]]")
                                               .arg(header);
        // Type "s" on every filled cell is the point here: a name taken for a formula would come
        // back as "f", and "12" taken for a number as "n".
        QTest::newRow("names that read as formulas or numbers")
            << QList<ReportRow>{{"1/1/2024", "=1+1", "01:00:00"},
                                {"2/1/2024", "+1", "00:00:01"},
                                {"3/1/2024", "-1", "00:01:00"},
                                {"4/1/2024", "@SUM(A1)", "00:00:00"},
                                {"5/1/2024", "12", "00:00:00"}}
            << QStringLiteral("1:01:01")
            << QStringLiteral("[%1,[[\"1/1/2024\",\"s\"],[\"=1+1\",\"s\"],[\"01:00:00\",\"s\"]],"
                              "[[\"2/1/2024\",\"s\"],[\"+1\",\"s\"],[\"00:00:01\",\"s\"]],"
                              "[[\"3/1/2024\",\"s\"],[\"-1\",\"s\"],[\"00:01:00\",\"s\"]],"
                              "[[\"4/1/2024\",\"s\"],[\"@SUM(A1)\",\"s\"],[\"00:00:00\",\"s\"]],"
                              "[[\"5/1/2024\",\"s\"],[\"12\",\"s\"],[\"00:00:00\",\"s\"]],"
                              "[[null,\"n\"],[\"Total\",\"s\"],[\"1:01:01\",\"s\"]]]")
                   .arg(header);
        // Markup characters must survive the XML inside the file unchanged. The duration "bad"
        // shows that the writer stores durations as text without parsing them.
        QTest::newRow("markup and accents")
            << QList<ReportRow>{{"7/3/2024", "A&B <c> </script>", "02:00:00"}, {"8/3/2024", "Àrea ñ €", "bad"}}
            << QStringLiteral("2:00:00")
            << QStringLiteral("[%1,[[\"7/3/2024\",\"s\"],[\"A&B <c> </script>\",\"s\"],[\"02:00:00\",\"s\"]],"
                              "[[\"8/3/2024\",\"s\"],[\"Àrea ñ €\",\"s\"],[\"bad\",\"s\"]],"
                              "[[null,\"n\"],[\"Total\",\"s\"],[\"2:00:00\",\"s\"]]]")
                   .arg(header);
    }

    void excel()
    {
        QFETCH(QList<ReportRow>, rows);
        QFETCH(QString, total);
        QFETCH(QString, expected);
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("hores.xlsx"));
        const ReportResult result = write_excel_report({rows, total}, path);
        QVERIFY2(result.ok, qPrintable(result.error));

        // The script gets the path as its first argument and prints one JSON array: the number of
        // worksheets, then the first sheet's rows as pairs of value and type.
        const Run reader = run(QStringLiteral("/usr/bin/python3"),
                               {QStringLiteral("-c"),
                                QStringLiteral("import json, sys, openpyxl\n"
                                               "book = openpyxl.load_workbook(sys.argv[1])\n"
                                               "rows = [[[c.value, c.data_type] for c in row]\n"
                                               "        for row in book.worksheets[0].iter_rows()]\n"
                                               "print(json.dumps([len(book.worksheets), rows]))\n"),
                                path});
        QVERIFY2(reader.finished && reader.exitCode == 0, reader.err.constData());
        const QJsonArray read = QJsonDocument::fromJson(reader.out).array();
        QCOMPARE(read.at(0).toInt(), 1);
        QCOMPARE(QJsonDocument(read.at(1).toArray()).toJson(QJsonDocument::Compact),
                 QJsonDocument::fromJson(expected.toUtf8()).toJson(QJsonDocument::Compact));
        // The report must be the folder's only entry: a temporary file used while writing has to
        // be gone.
        QCOMPARE(entries(dir.path()), QStringList{QStringLiteral("hores.xlsx")});
    }

    // ---- PDF

    void pdf_data()
    {
        QTest::addColumn<int>("rowCount");
        QTest::addColumn<QList<int>>("rowsPerPage");
        QTest::addColumn<int>("totalPage");
        QTest::addColumn<double>("totalY");

        // Rows start at 700 and go down by 20, and one line is left blank before the total. After
        // n rows on a page the total stands at 700 - 20 * n - 20: 680 for none and 660 for one.
        QTest::newRow("no rows") << 0 << QList<int>{} << 1 << 680.0;
        QTest::newRow("one row") << 1 << QList<int>{1} << 1 << 660.0;
        // 700 - 20 * 33 - 20 = 20, the lowest position used on a page, so the total still fits.
        QTest::newRow("33 rows: the total is the page's last line") << 33 << QList<int>{33} << 1 << 20.0;
        // The last row stands at 40, and the total would land at 0. It goes to the top of a new
        // page instead, at 700 and without the blank line.
        QTest::newRow("34 rows: the total goes on") << 34 << QList<int>{34} << 2 << 700.0;
        // Row 35 is at 700 - 20 * 34 = 20, so the rows fill the first page completely and only the
        // total moves on.
        QTest::newRow("35 rows") << 35 << QList<int>{35} << 2 << 700.0;
        // Row 36 opens the second page at 700, and the total follows it at 660 as it does after a
        // single row on the first page.
        QTest::newRow("36 rows") << 36 << QList<int>{35, 1} << 2 << 660.0;
        QTest::newRow("71 rows, three pages") << 71 << QList<int>{35, 35, 1} << 3 << 660.0;
    }

    void pdf()
    {
        QFETCH(int, rowCount);
        QFETCH(QList<int>, rowsPerPage);
        QFETCH(int, totalPage);
        QFETCH(double, totalY);
        // An accent, an ampersand and angle brackets have to be printed literally. The spaces in
        // the name also check that read_pdf joins the words of a line again.
        const QString project = QStringLiteral("Àrea & <b>");
        const QList<ReportRow> rows = hour_rows(rowCount, project);
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("hores.pdf"));
        const ReportResult result =
            write_pdf_report({QStringLiteral("Informe d'hores del projecte"), QStringLiteral("hores"), rows,
                              QStringLiteral("TOTAL: 1 day, 2:00:00")},
                             path);
        QVERIFY2(result.ok, qPrintable(result.error));

        QString error;
        const std::optional<PdfText> text = read_pdf(path, &error);
        QVERIFY2(text, qPrintable(error));
        // The total is the last thing printed, so the page it stands on is also the number of
        // pages.
        QCOMPARE(text->pages.size(), qsizetype(totalPage));
        for (const QSizeF &page : text->pages) {
            // US Letter in points, 8.5 by 11 inches at 72 points each.
            QCOMPARE(page, QSizeF(612, 792));
        }

        struct Expected {
            int page;
            double y;
            QString text;
        };
        // The title stands at 750 on the first page only. Later pages have no heading, yet their
        // rows start at 700 as well.
        QList<Expected> expected{{1, 750, QStringLiteral("Informe d'hores del projecte")}};
        int row = 0;
        for (int page = 0; page < rowsPerPage.size(); ++page) {
            for (int j = 0; j < rowsPerPage[page]; ++j, ++row) {
                expected.append(
                    {page + 1, 700.0 - 20 * j, QStringLiteral("%1 - %2 - 01:00:00 hores").arg(rows[row].dia, project)});
            }
        }
        // Guards the table itself: the rows listed per page have to add up to the number of rows
        // written.
        QCOMPARE(row, rowCount);
        expected.append({totalPage, totalY, QStringLiteral("TOTAL: 1 day, 2:00:00")});

        // The counts have to agree before the loop, which indexes both lists with the same i.
        QCOMPARE(text->lines.size(), expected.size());
        for (qsizetype i = 0; i < expected.size(); ++i) {
            const PdfLine &line = text->lines[i];
            const QString where = QStringLiteral("line %1: \"%2\" on page %3 at x %4, y %5")
                                      .arg(i)
                                      .arg(line.text)
                                      .arg(line.page)
                                      .arg(line.x)
                                      .arg(baseline_from_bottom(line));
            QVERIFY2(line.text == expected[i].text, qPrintable(where));
            QVERIFY2(line.page == expected[i].page, qPrintable(where));
            QVERIFY2(qAbs(line.x - 100) < 0.01, qPrintable(where));
            // The tolerance is wider than the one for x because the baseline is worked out from
            // the font's descent rounded to 2.83 and from the rounded box pdftotext prints.
            QVERIFY2(qAbs(baseline_from_bottom(line) - expected[i].y) < 0.05, qPrintable(where));
            // The baseline lies inside the font box pdftotext reports.
            QVERIFY2(line.top < 792 - expected[i].y && 792 - expected[i].y < line.bottom, qPrintable(where));
        }

        // pdffonts lists the fonts the document uses. The name is searched for inside the output
        // because an embedded subset carries a prefix in front of it.
        const Run fonts = run(QStringLiteral("pdffonts"), {path});
        QVERIFY2(fonts.finished && fonts.exitCode == 0, fonts.err.constData());
        QVERIFY2(fonts.out.contains("DejaVuSans"), fonts.out.constData());
        QCOMPARE(entries(dir.path()), QStringList{QStringLiteral("hores.pdf")});
    }

    // A line wider than the page is shortened with an ellipsis; in a row, the project name (then the day) gives
    // way, never the duration and the word after it.
    void pdf_long_line_is_shortened_data()
    {
        QTest::addColumn<QString>("dia");
        QTest::addColumn<QString>("projecte");
        QTest::addColumn<QString>("temps");
        QTest::addColumn<QString>("start"); // what the shortened row still begins with
        // A name of one unbroken word, so the shortening cannot depend on finding a space to cut
        // at.
        QTest::newRow("long name") << "5/3/2024" << QString(300, QLatin1Char('x')) << "03:15:00"
                                   << "5/3/2024 - xxxx";
        QTest::newRow("long name of words")
            << "5/3/2024" << QStringLiteral("Projecte de llarga durada ").repeated(8) << "1234:59:59"
            << "5/3/2024 - Projecte de llarga";
        // The day alone is already wider than the page, so giving up the project name is not
        // enough and the day has to be cut as well.
        QTest::newRow("long day and long name")
            << QString(200, QLatin1Char('7')) << QString(200, QLatin1Char('x')) << "00:00:01"
            << "7777";
    }

    void pdf_long_line_is_shortened()
    {
        QFETCH(QString, dia);
        QFETCH(QString, projecte);
        QFETCH(QString, temps);
        QFETCH(QString, start);
        // The second, short row shows that shortening one line leaves the next one whole and in
        // its place.
        const QList<ReportRow> rows{{dia, projecte, temps},
                                    {QStringLiteral("6/3/2024"), QStringLiteral("Curt"), QStringLiteral("01:00:00")}};
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("hores.pdf"));
        const ReportResult result = write_pdf_report(
            {QString(200, QLatin1Char('T')), QStringLiteral("hores"), rows, QStringLiteral("TOTAL: 3:00:00")}, path);
        QVERIFY2(result.ok, qPrintable(result.error));
        QString error;
        const std::optional<PdfText> text = read_pdf(path, &error);
        QVERIFY2(text, qPrintable(error));
        // The title, two rows and the total: a long text must stay on one line and not wrap onto a
        // second.
        QCOMPARE(text->lines.size(), qsizetype(4));
        for (int i : {0, 1}) {
            const PdfLine &line = text->lines[i];
            QVERIFY2(line.text.contains(QChar(0x2026)), qPrintable(line.text));
            // The text may reach up to 20 points from the right edge of a page 612 points wide,
            // which is x = 592. The lower bound of 500 below makes sure that the available width
            // is actually used.
            QVERIFY2(line.right <= 612 - 20 + 0.01, qPrintable(QString::number(line.right)));
            QVERIFY2(line.right > 500, qPrintable(QString::number(line.right))); // shortened, not cut to nothing
        }
        QVERIFY(text->lines[0].text.startsWith(QStringLiteral("TTTT")));
        QVERIFY(text->lines[0].text.endsWith(QChar(0x2026)));
        QVERIFY2(text->lines[1].text.startsWith(start), qPrintable(text->lines[1].text));
        // The end of the row is complete, so the ellipsis lies before the last separator and the
        // hours stay readable.
        QVERIFY2(text->lines[1].text.endsWith(QStringLiteral(" - ") + temps + QStringLiteral(" hores")),
                 qPrintable(text->lines[1].text));
        QCOMPARE(text->lines[2].text, QStringLiteral("6/3/2024 - Curt - 01:00:00 hores"));
        QCOMPARE(text->lines[3].text, QStringLiteral("TOTAL: 3:00:00"));
    }

    // ---- HTML

    void html_bytes_data()
    {
        QTest::addColumn<QString>("projecte");
        QTest::addColumn<QString>("total");
        QTest::addColumn<QByteArray>("shownName");

        // Without a project the headings keep their fixed words and the space after them, and the
        // name adds nothing.
        QTest::newRow("no project chosen") << QString() << QStringLiteral("0:00:00") << QByteArray();
        // In the headings only the ampersand and the angle brackets turn into entities; both kinds
        // of quotes stay as they are.
        QTest::newRow("markup in the name") << QStringLiteral("A&B <c> > \"q\" 'x'") << QStringLiteral("1 day, 2:00:00")
                                            << QByteArray("A&amp;B &lt;c&gt; &gt; \"q\" 'x'");
        // The expected name is spelled out as UTF-8 bytes, so the test does not depend on how the
        // compiler reads accented letters in this literal.
        QTest::newRow("accents") << QStringLiteral("Àrea ñ") << QStringLiteral("3:25:00")
                                 << QByteArray("\xC3\x80rea \xC3\xB1");
    }

    void html_bytes()
    {
        QFETCH(QString, projecte);
        QFETCH(QString, total);
        QFETCH(QByteArray, shownName);
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("hores.html"));
        const ReportResult result = write_html_report(
            {projecte, QStringLiteral("Hores dedicades per dia"), hour_rows(2, projecte), total}, path);
        QVERIFY2(result.ok, qPrintable(result.error));
        const QByteArray page = read_file(path);

        // The file starts with a line end and indents with three tabs followed by spaces. The
        // whole beginning is compared byte for byte, so a change in the template's white space
        // shows up here too.
        const QByteArray head =
            kEol + "\t\t\t            <html>" + kEol + "\t\t\t            <head>" + kEol +
            "\t\t\t                <title>Informe d'hores del projecte " + shownName + "</title>" + kEol +
            "\t\t\t                <style>" + kEol +
            "\t\t\t                    body { font-family: Arial, sans-serif; }" + kEol +
            "\t\t\t                    h1, h2 { text-align: center; }" + kEol + "\t\t\t                </style>" +
            kEol + "\t\t\t            </head>" + kEol + "\t\t\t            <body>" + kEol + "\t\t\t            " +
            "<h1>Informe d'hores del projecte " + shownName + "</h1>" + "<h2>Total: " + total.toUtf8() + "</h2>";
        QCOMPARE(page.left(head.size()), head);
        QVERIFY(page.endsWith("</script>" + kEol + "</div></body></html>"));
        QCOMPARE(page.count("<html>"), qsizetype(1));
        // Every line break is the platform's line end.
        QCOMPARE(page.count('\n'), page.count(kEol));
        // Where the line end is "\r\n" there is one carriage return per line break; elsewhere
        // there must be none at all.
        QCOMPARE(page.count('\r'), kEol.size() == 2 ? page.count(kEol) : 0);
        QVERIFY(!page.contains("<!DOCTYPE"));
        QVERIFY(!page.contains("charset") && !page.contains("<meta"));
        QCOMPARE(entries(dir.path()), QStringList{QStringLiteral("hores.html")});
    }

    void html_script_escaping()
    {
        // Collects what could end or upset an inline script: closing tags in both cases, a comment
        // opening, and the separators U+2028 and U+2029. The same kinds of text go into the day,
        // the duration and the chart's title below, so every field that reaches the script is
        // covered.
        const QString name = QStringLiteral("</script><script>document.title='x'</script><!-- ") + QChar(0x2028) +
                             QChar(0x2029) + QStringLiteral(" </SCRIPT> & é");
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("hores.html"));
        const QList<ReportRow> rows{{QStringLiteral("</script>5/3/2024"), name, QStringLiteral("01:00:00")},
                                    {QStringLiteral("6/3/2024"), name, QStringLiteral("<!--02:00:00")}};
        const ReportResult result =
            write_html_report({name, QStringLiteral("</script><!-- title"), rows, QStringLiteral("3:00:00")}, path);
        QVERIFY2(result.ok, qPrintable(result.error));
        const QByteArray page = read_file(path);

        // Two scripts, each closed once: the chart library's and the one that draws.
        QCOMPARE(page.count("</script>"), qsizetype(2));
        // The library's script tag has a src attribute, so a bare opening tag followed by a line
        // end finds only the script that draws. The "<script>" inside the name cannot match, as
        // the headings hold it escaped.
        const QByteArray opening = "<script>" + kEol;
        const qsizetype start = page.indexOf(opening);
        QVERIFY(start > 0);
        const QByteArray script =
            page.mid(start + opening.size(), page.indexOf("</script>", start) - start - opening.size());
        QVERIFY(script.contains("Plotly.newPlot("));
        QVERIFY2(!script.contains("</") && !script.contains("<!--"), script.constData());
        QVERIFY(!script.contains("\xE2\x80\xA8") && !script.contains("\xE2\x80\xA9"));
        QVERIFY(script.contains("\\u2028") && script.contains("\\u2029"));
        // Stricter than the check for "</" and "<!--" above: no angle bracket appears in the
        // script in any form.
        QVERIFY(!script.contains("<") && !script.contains(">"));

        // The library loads from one pinned version, the same one the tests render with.
        static const QRegularExpression address(QStringLiteral("<script src=\"([^\"]*)\""));
        const QStringList sources = captures(QString::fromUtf8(page), address.pattern());
        QCOMPARE(sources, QStringList{QStringLiteral("https://cdn.plot.ly/plotly-" VELTRUM_PLOTLY_VERSION ".min.js")});
        QVERIFY(QRegularExpression(QStringLiteral("^[0-9]+\\.[0-9]+\\.[0-9]+$"))
                    .match(QStringLiteral(VELTRUM_PLOTLY_VERSION))
                    .hasMatch());
        // Ties the installed package to the version in the page's address, so that rendering with
        // the local file says something about the script a reader's browser will load. A missing
        // file reads as empty and fails with the hint on how to install it.
        const QJsonObject package =
            QJsonDocument::fromJson(read_file(plotly_package() + QStringLiteral("/package.json"))).object();
        QVERIFY2(!package.isEmpty(), "the npm package plotly.js-dist-min is missing (scripts/install-test-js)");
        QCOMPARE(package.value(QStringLiteral("version")).toString(), QStringLiteral(VELTRUM_PLOTLY_VERSION));

        // Rendered, the names come through as written and the page's own title is not touched by them.
        QString error;
        const QString dom = render(QString::fromUtf8(page), &error);
        QVERIFY2(error.isEmpty(), qPrintable(error));
        // Both rows have a bar element, also the one whose duration "<!--02:00:00" cannot be read.
        QCOMPARE(bars(dom).size(), qsizetype(2));
        QCOMPARE(captures(dom, QStringLiteral("<text class=\"legendtext\"[^>]*>([^<]*)</text>")), QStringList{name});
        QCOMPARE(captures(dom, QStringLiteral("<text class=\"gtitle\"[^>]*>([^<]*)</text>")),
                 QStringList{QStringLiteral("</script><!-- title")});
        // The name contains a script that would set the document's title to "x" if it ever ran.
        // (?s) lets the dot match line breaks, since the title is on a line of its own after
        // <head>.
        QCOMPARE(captures(dom, QStringLiteral("(?s)<head>.*?<title>([^<]*)</title>")),
                 QStringList{QStringLiteral("Informe d'hores del projecte ") + name});
        QCOMPARE(captures(dom, QStringLiteral("<h1>([^<]*)</h1>")),
                 QStringList{QStringLiteral("Informe d'hores del projecte ") + name});
    }

    void html_rendered()
    {
        // Ends in a literal "&amp;", which has to be shown as exactly that; a text escaped once
        // too often or too seldom would look different here.
        const QString first = QStringLiteral("A&B <c> </script><b>x</b> &amp;");
        const QString second = QStringLiteral("Àrea");
        const QList<ReportRow> rows{{QStringLiteral("5/3/2024"), first, QStringLiteral("01:00:00")},
                                    {QStringLiteral("6/3/2024"), first, QStringLiteral("03:00:00")},
                                    {QStringLiteral("7/3/2024"), first, QStringLiteral("00:30:00")},
                                    {QStringLiteral("12/3/2024"), second, QStringLiteral("02:00:00")}};
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("hores.html"));
        const ReportResult result = write_html_report(
            {first, QStringLiteral("Hores <dedicades> & dies"), rows, QStringLiteral("6:30:00")}, path);
        QVERIFY2(result.ok, qPrintable(result.error));
        QString error;
        const QString dom = render(QString::fromUtf8(read_file(path)), &error);
        QVERIFY2(error.isEmpty(), qPrintable(error));

        const QList<Bar> drawn = bars(dom);
        QCOMPARE(drawn.size(), qsizetype(4));
        // Each bar reaches its duration in hours on the vertical axis, whose title says so.
        const YAxis axis = y_axis(dom);
        // Comes before the division below, because an axis with fewer than two ticks has a scale
        // of 0.
        QVERIFY2(axis.ticks.size() >= 3 && axis.pixelsPerUnit > 10, qPrintable(QString::number(axis.ticks.size())));
        QCOMPARE(axis.ticks.first().first, 0.0);
        // The longest bar is 3 hours. The top tick may lie about one hour above or below that, as
        // the library picks the tick steps itself.
        QVERIFY2(qAbs(axis.ticks.last().first - 3.0) < 1.01, qPrintable(QString::number(axis.ticks.last().first)));
        // The four durations in hours, in row order: 00:30:00 is 0.5.
        const double hours[] = {1.0, 3.0, 0.5, 2.0};
        for (int i = 0; i < 4; ++i) {
            const double read = drawn[i].height / axis.pixelsPerUnit;
            QVERIFY2(qAbs(read - hours[i]) < 0.01,
                     qPrintable(QStringLiteral("bar %1 reads %2 on the axis").arg(i).arg(read)));
        }
        QCOMPARE(captures(dom, QStringLiteral("<text class=\"ytitle\"[^>]*>([^<]*)</text>")),
                 QStringList{QStringLiteral("Temps (h)")});
        // Heights follow the hours: 1, 3, 0.5 and 2.
        QVERIFY2(drawn[0].height > 10, qPrintable(QString::number(drawn[0].height)));
        // The bars are also compared with one another, which needs no axis: the first lasts one
        // hour, so each ratio is the other bar's duration in hours.
        const double hour = drawn[0].height;
        QVERIFY2(qAbs(drawn[1].height / hour - 3.0) < 0.01, qPrintable(QString::number(drawn[1].height / hour)));
        QVERIFY2(qAbs(drawn[2].height / hour - 0.5) < 0.01, qPrintable(QString::number(drawn[2].height / hour)));
        QVERIFY2(qAbs(drawn[3].height / hour - 2.0) < 0.01, qPrintable(QString::number(drawn[3].height / hour)));
        // One colour per project.
        QVERIFY(!drawn[0].fill.isEmpty());
        QCOMPARE(drawn[1].fill, drawn[0].fill);
        QCOMPARE(drawn[2].fill, drawn[0].fill);
        QVERIFY(drawn[3].fill != drawn[0].fill);

        // One legend entry per project, in the order in which the projects first appear in the
        // rows.
        QCOMPARE(captures(dom, QStringLiteral("<text class=\"legendtext\"[^>]*>([^<]*)</text>")),
                 (QStringList{first, second}));
        QCOMPARE(captures(dom, QStringLiteral("<text class=\"gtitle\"[^>]*>([^<]*)</text>")),
                 QStringList{QStringLiteral("Hores <dedicades> & dies")});
        // Day texts stay as written on the axis, durations label the bars.
        QCOMPARE(captures(dom, QStringLiteral("<g class=\"xtick\"><text[^>]*>([^<]*)</text>")),
                 (QStringList{"5/3/2024", "6/3/2024", "7/3/2024", "12/3/2024"}));
        // The class may be followed by further names, so the pattern allows for anything up to the
        // closing quote.
        QCOMPARE(captures(dom, QStringLiteral("<text class=\"bartext[^\"]*\"[^>]*>([^<]*)</text>")),
                 (QStringList{"01:00:00", "03:00:00", "00:30:00", "02:00:00"}));
        QCOMPARE(captures(dom, QStringLiteral("<h1>([^<]*)</h1>")),
                 QStringList{QStringLiteral("Informe d'hores del projecte ") + first});
        QCOMPARE(captures(dom, QStringLiteral("<h2>([^<]*)</h2>")), QStringList{QStringLiteral("Total: 6:30:00")});
    }

    void html_odd_rows()
    {
        // Day texts that read as numbers, and a duration that cannot be read.
        const QList<ReportRow> rows{{QStringLiteral("1"), QStringLiteral("P"), QStringLiteral("01:00:00")},
                                    {QStringLiteral("2"), QStringLiteral("P"), QStringLiteral("una hora")},
                                    {QStringLiteral("10"), QStringLiteral("P"), QStringLiteral("02:00:00")}};
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("hores.html"));
        const ReportResult result =
            write_html_report({QStringLiteral("P"), QStringLiteral("Hores"), rows, QStringLiteral("3:00:00")}, path);
        QVERIFY2(result.ok, qPrintable(result.error));
        QString error;
        const QString dom = render(QString::fromUtf8(read_file(path)), &error);
        QVERIFY2(error.isEmpty(), qPrintable(error));
        // The unreadable row keeps its place on the axis without a bar; the others are drawn as usual.
        const QList<Bar> drawn = bars(dom);
        QCOMPARE(drawn.size(), qsizetype(3));
        QVERIFY(drawn[0].height > 10);
        // Exactly 0 also proves that the element is still a rectangle, because bars() would give
        // -1 for any other path.
        QCOMPARE(drawn[1].height, 0.0);
        QVERIFY(qAbs(drawn[2].height / drawn[0].height - 2.0) < 0.01);
        QCOMPARE(captures(dom, QStringLiteral("<g class=\"xtick\"><text[^>]*>([^<]*)</text>")),
                 (QStringList{"1", "2", "10"}));
    }

    // ---- writing in place of the target

    void replaces_existing_data() { kinds(); }
    // A file that already has the target's name is replaced completely, and the swap leaves no
    // backup or temporary file next to it.
    void replaces_existing()
    {
        QFETCH(QString, kind);
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("informe.") + kind);
        QVERIFY(write_file(path, "old report"));
        const ReportResult result = write_kind(kind, path);
        QVERIFY2(result.ok, qPrintable(result.error));
        const QByteArray content = read_file(path);
        // An xlsx file is a ZIP archive and starts with that format's local header mark, and a PDF
        // starts with "%PDF-". The page has no such mark, so the beginning of its template is
        // used.
        const QByteArray magic = kind == u"xlsx"  ? QByteArray("PK\x03\x04")
                                 : kind == u"pdf" ? QByteArray("%PDF-")
                                                  : QByteArray("\n\t\t\t");
        QVERIFY(content.startsWith(magic));
        QCOMPARE(entries(dir.path()), QStringList{QStringLiteral("informe.") + kind});
    }

    void target_is_a_folder_data() { kinds(); }
    void target_is_a_folder()
    {
        QFETCH(QString, kind);
        QTemporaryDir dir(scratch_base());
        const QString name = QStringLiteral("informe.") + kind;
        const QString target = dir.filePath(name);
        QVERIFY(QDir().mkpath(target));
        // The file inside shows whether a writer emptied or removed the folder to make room for
        // its report.
        QVERIFY(write_file(target + QStringLiteral("/kept.txt"), "kept"));
        const ReportResult result = write_kind(kind, target);
        QVERIFY(!result.ok);
        // The message has to name the full target, so that the user learns which path could not be
        // written.
        QVERIFY2(result.error.contains(target), qPrintable(result.error));
        QVERIFY(QFileInfo(target).isDir());
        QCOMPARE(entries(target), QStringList{QStringLiteral("kept.txt")});
        QCOMPARE(read_file(target + QStringLiteral("/kept.txt")), QByteArray("kept"));
        QCOMPARE(entries(dir.path()), QStringList{name});
    }

    void folder_not_writable_data() { kinds(); }
    void folder_not_writable()
    {
        QFETCH(QString, kind);
        QTemporaryDir dir(scratch_base());
        const QString name = QStringLiteral("informe.") + kind;
        const QString target = dir.filePath(name);
        QVERIFY(write_file(target, "old report"));
        // Declared outside the inner block so that the lock is released before the checks read the
        // folder and before QTemporaryDir deletes it.
        ReportResult result;
        {
            UnwritableFolder locked(dir.path());
            QVERIFY2(locked.why().isEmpty(), qPrintable(locked.why()));
            result = write_kind(kind, target);
        }
        QVERIFY(!result.ok);
        QVERIFY2(result.error.contains(dir.path()), qPrintable(result.error));
        // The old file itself is still writable in a locked folder; only new entries are refused.
        // The unchanged content therefore also shows that the writer does not fall back to
        // overwriting the target in place.
        QCOMPARE(read_file(target), QByteArray("old report"));
        QCOMPARE(entries(dir.path()), QStringList{name});
    }

    void folder_missing_data() { kinds(); }
    void folder_missing()
    {
        QFETCH(QString, kind);
        QTemporaryDir dir;
        // The folder "nowhere" is never created. The writer has to report an error and, as the
        // empty listing below shows, must not create the folder itself.
        const ReportResult result = write_kind(kind, dir.filePath(QStringLiteral("nowhere/informe.") + kind));
        QVERIFY(!result.ok);
        QVERIFY(!result.error.isEmpty());
        QVERIFY(entries(dir.path()).isEmpty());
    }
};

// Supplies main() with a Qt application object and runs the test class. The generated .moc file is
// included after it because a class with Q_OBJECT defined in a .cpp file needs its meta-object
// code in the same translation unit.
QTEST_MAIN(TestReports)
#include "tst_reports.moc"
