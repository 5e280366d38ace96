// The settings file dialect, checked against Python's configparser, which has always read and written config.ini.

#include "shell/ini.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <cerrno>
#include <cstring>
#include <functional>

#include <fcntl.h>
#include <sched.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// An outcome's verdict, with its reason into `error`.
bool take(const Outcome &outcome, QString &error)
{
    // Set on success too, so a string used for several calls does not keep the fault of an earlier
    // one.
    error = outcome.error;
    return outcome.ok;
}

// Prints what configparser reads from a file: each section's own keys with their stored text, and the value of
// every key the section answers for (null when it cannot be read); or the exception's class.
const char *kReadScript = R"(
import configparser, json, sys
cp = configparser.ConfigParser()
try:
    with open(sys.argv[1], encoding='utf-8') as f:
        cp.read_file(f)
except Exception as e:
    print(json.dumps({'error': type(e).__name__}))
    sys.exit(0)
def value(section, key):
    try:
        return cp.get(section, key)
    except configparser.InterpolationError:
        return None
def dump(name, own, keys):
    return {'name': name, 'own': [[k, v] for k, v in own.items()],
            'values': {k: value(name, k) for k in keys}}
print(json.dumps({
    'defaults': dump('DEFAULT', cp._defaults, list(cp._defaults)),
    'sections': [dump(s, cp._sections[s], cp.options(s)) for s in cp.sections()]}))
)";

// Reads the file (a missing one counts as empty), sets one key of General and writes the file back.
const char *kWriteScript = R"(
import configparser, json, sys
path, key, value = sys.argv[1:4]
cp = configparser.ConfigParser()
try:
    cp.read(path, encoding='utf-8')
except Exception as e:
    print(json.dumps({'error': type(e).__name__}))
    sys.exit(0)
if not cp.has_section('General'):
    cp.add_section('General')
cp.set('General', key, value)
with open(path, 'w', encoding='utf-8', newline='\n') as f:
    cp.write(f)
print(json.dumps({'ok': True}))
)";

// An empty object means that the script itself failed: no start, more than 30 seconds, or a
// non-zero exit. A file that configparser refuses is a normal answer with an "error" key and exit
// code 0, so callers check for empty first. `args` become sys.argv[1] onwards.
QJsonObject run_python(const char *script, const QStringList &args)
{
    QProcess p;
    p.start(QStringLiteral("/usr/bin/python3"), QStringList{QStringLiteral("-c"), QString::fromUtf8(script)} + args);
    if (!p.waitForFinished(30000) || p.exitCode() != 0) {
        qWarning() << "python3 failed:" << p.readAllStandardError();
        return {};
    }
    return QJsonDocument::fromJson(p.readAllStandardOutput()).object();
}

// An unreadable value becomes JSON null, as None does in the reference script, so the two dumps
// can be compared directly.
QJsonValue json_value(const std::optional<QString> &v)
{
    return v ? QJsonValue(*v) : QJsonValue(QJsonValue::Null);
}

// Mirrors dump() of the reference script. "own" lists the section's entries in file order with
// their stored text; "values" holds what the document answers for each key. With `with_defaults`,
// the keys of [DEFAULT] are asked for through this section: given language in [DEFAULT] and debug
// in [General], "own" has debug alone and "values" has both.
QJsonObject dump_section(const ini::Document &doc, const ini::Section &s, bool with_defaults)
{
    QJsonArray own;
    QJsonObject values;
    if (with_defaults) {
        for (const ini::Entry &e : doc.defaults().entries) {
            values.insert(e.key, json_value(doc.value(s.name, e.key)));
        }
    }
    for (const ini::Entry &e : s.entries) {
        // The raw text is compared apart from the value, so "100%%" has to be stored as written
        // and still read as "100%".
        own.append(QJsonArray{e.key, e.raw});
        values.insert(e.key, json_value(doc.value(s.name, e.key)));
    }
    return QJsonObject{
        {QStringLiteral("name"), s.name}, {QStringLiteral("own"), own}, {QStringLiteral("values"), values}};
}

// Our reading, in the reference script's form.
QJsonObject dump(const ini::Document &doc)
{
    // An array, because the order of the sections is part of the comparison; the order of keys
    // inside a JSON object is not.
    QJsonArray sections;
    for (const ini::Section &s : doc.sections()) {
        sections.append(dump_section(doc, s, true));
    }
    return QJsonObject{{QStringLiteral("defaults"), dump_section(doc, doc.defaults(), false)},
                       {QStringLiteral("sections"), sections}};
}

// An absent file gives a marker instead of empty bytes, so that comparing two files tells "not
// there" from "there but empty".
QByteArray read_file(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

// A failed check in here returns from this helper alone: the test is marked as failed, but the
// calling function goes on.
void write_file(const QString &path, const QByteArray &content)
{
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    QCOMPARE(f.write(content), content.size());
}

// The text is 165 bytes long. The tests for a full disk and for the 1 MiB cap depend on its size,
// the first through a limit of 90 bytes that must stay below it.
const QByteArray kInstalled = "[General]\n"
                              "debug = False\n"
                              "urlact = https://veltrum.example.com/\n"
                              "urlver = https://veltrum.example.com/version\n"
                              "segons_autoestop = 300\n"
                              "language = ca_ES\n"
                              "any_actual = 2026\n";

// --- a full disk, made real in a child process -------------------------------------------------------------------

bool write_all(int fd, const QByteArray &bytes)
{
    // One write may take just part of the bytes, so the loop goes on from where it stopped. An
    // interrupted call is repeated.
    qsizetype done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.constData() + done, size_t(bytes.size() - done));
        if (n < 0 && errno == EINTR) {
            continue;
        }
        // Zero counts as failure too; going on after it could loop for ever.
        if (n <= 0) {
            return false;
        }
        done += n;
    }
    return true;
}

// Runs `work` in a forked child, so that its limits and mounts never reach this process, and returns what it
// answered (empty when the child did not end normally).
QJsonObject in_child(const std::function<QJsonObject()> &work)
{
    // The pipe is made before the fork so that both processes hold it: the child sends its answer
    // as JSON through one end and the parent reads it from the other.
    int fds[2];
    if (::pipe(fds) != 0) {
        return {};
    }
    const pid_t pid = ::fork();
    if (pid < 0) {
        ::close(fds[0]);
        ::close(fds[1]);
        return {};
    }
    // The child has to end inside this block. If it returned, the test would go on in two
    // processes, and the child's copy of the QTemporaryDir would delete the folder that the parent
    // still needs. _exit also skips the exit handlers inherited from the parent.
    if (pid == 0) {
        ::close(fds[0]);
        const bool sent = write_all(fds[1], QJsonDocument(work()).toJson(QJsonDocument::Compact));
        ::_exit(sent ? 0 : 1);
    }
    ::close(fds[1]);
    QByteArray answer;
    char buffer[4096];
    // The parent has closed its own write end by now, otherwise the end of the data would never
    // show. Reading comes before waitpid because a child with an answer larger than the pipe's
    // buffer blocks until someone reads it.
    for (;;) {
        const ssize_t n = ::read(fds[0], buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            break;
        }
        answer.append(buffer, n);
    }
    ::close(fds[0]);
    int status = 0;
    // Waiting also collects the child, so no zombie is left behind; an interrupted wait is
    // repeated.
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    // A child that was killed by a signal, or that could not send its whole answer and left with
    // 1, counts as no answer. Half an answer is never parsed.
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        qWarning() << "the child ended with status" << status;
        return {};
    }
    return QJsonDocument::fromJson(answer).object();
}

// Reads errno as it stands at the call, so it belongs directly after the call that failed.
QString errno_text(const char *what)
{
    return QStringLiteral("%1: %2").arg(QLatin1String(what), QString::fromLocal8Bit(std::strerror(errno)));
}

bool write_proc_file(const char *path, const QByteArray &text)
{
    const int fd = ::open(path, O_WRONLY);
    if (fd < 0) {
        return false;
    }
    const bool ok = write_all(fd, text);
    ::close(fd);
    return ok;
}

// Mounts a 64 KiB tmpfs on `where` in a mount namespace of this (child) process alone: as root directly, otherwise
// inside a user namespace of its own. Returns why it could not, or nothing.
QString mount_small_tmpfs(const QString &where)
{
    // Both ids are taken before unshare. Inside a new user namespace without a map they would read
    // as the overflow id, and the maps written below would name the wrong user.
    const uid_t uid = ::geteuid();
    const gid_t gid = ::getegid();
    if (uid == 0) {
        if (::unshare(CLONE_NEWNS) != 0) {
            return errno_text("unshare");
        }
    } else {
        // An ordinary user may not mount anything, but is granted that right inside a user
        // namespace of its own. The mount namespace is asked for in the same call so that it
        // belongs to the new user namespace.
        if (::unshare(CLONE_NEWUSER | CLONE_NEWNS) != 0) {
            return errno_text("unshare");
        }
        // The order matters: without privileges the kernel accepts a gid_map only once setgroups
        // is denied. A map line reads inside id, outside id, length, so for user 1000 "0 1000 1"
        // makes that one user root inside the namespace.
        if (!write_proc_file("/proc/self/setgroups", "deny") ||
            !write_proc_file("/proc/self/uid_map", QByteArray("0 ") + QByteArray::number(uid) + " 1") ||
            !write_proc_file("/proc/self/gid_map", QByteArray("0 ") + QByteArray::number(gid) + " 1")) {
            return errno_text("user namespace map");
        }
    }
    // The root mount is often shared between namespaces, and a new mount would then spread to the
    // one this process came from. Making the whole tree private first keeps the tmpfs in the
    // child.
    if (::mount("none", "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) {
        return errno_text("mount --make-rprivate /");
    }
    // From here on the tmpfs hides whatever `where` held before, and only this process and its
    // children see it.
    if (::mount("tmpfs", QFile::encodeName(where).constData(), "tmpfs", 0, "size=64k") != 0) {
        return errno_text("mount -t tmpfs -o size=64k");
    }
    return {};
}

// Writes a file of 'x' until the disk refuses more. True when it was refused for want of space.
bool fill_disk(const QString &path)
{
    // The filler is left in place, since the disk must still be full when the settings are
    // written. With pages of 4 KiB the 64 KiB hold 16: config.ini takes one, the filler the other
    // 15, and a new file gets none.
    const int fd = ::open(QFile::encodeName(path).constData(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (fd < 0) {
        return false;
    }
    const QByteArray block(4096, 'x');
    ssize_t n;
    // A short write still counts as progress; the next call then meets the error.
    while ((n = ::write(fd, block.constData(), size_t(block.size()))) > 0) {
    }
    // errno is looked at before the file is closed, as closing may change it. A failure other than
    // ENOSPC means that the disk was not filled.
    const bool full = n < 0 && errno == ENOSPC;
    ::close(fd);
    return full;
}

// The language written into `path` as a full disk allows, and what the folder holds afterwards.
QJsonObject language_switch_result(const QString &path)
{
    // Runs in the child, with the limit or the tmpfs in force. The file and its folder are looked
    // at here as well, because the parent cannot see into the child's tmpfs.
    QString error;
    const bool ok = take(
        ini::set_value(path, QStringLiteral("General"), QStringLiteral("language"), QStringLiteral("es_ES")), error);
    QFile file(path);
    const QByteArray after = file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
    // Base64 carries the bytes unchanged through JSON text. Hidden and system entries are listed
    // too, so that a temporary file left beside config.ini shows up, and sorting by name lets the
    // parent compare with a fixed list.
    return QJsonObject{{QStringLiteral("ok"), ok},
                       {QStringLiteral("error"), error},
                       {QStringLiteral("after"), QString::fromLatin1(after.toBase64())},
                       {QStringLiteral("files"),
                        QJsonArray::fromStringList(QFileInfo(path).dir().entryList(
                            QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name))}};
}

} // namespace

// Reading is tested by giving the same bytes to ini::Document and to a Python script, turning both
// results into JSON of one shape and comparing them whole. Writing is tested by letting
// ini::set_value() and configparser change two copies of a file, which must end up equal byte for
// byte. Where there is no reference, the expected text stands in the test: the wording of faults,
// and the writes that must fail and leave the old file as it was. Each test works in a temporary
// folder of its own.
class TestIni : public QObject
{
    Q_OBJECT

  private slots:
    // A skip here skips the whole class, including the tests that never start Python.
    void initTestCase()
    {
        if (!QFile::exists(QStringLiteral("/usr/bin/python3"))) {
            QSKIP("the reference reader needs /usr/bin/python3");
        }
    }

    // "readable" says whether the file parses as a whole, for both readers alike. A value that
    // cannot be read does not make its file unreadable; it shows as null in the dump.
    void readerMatchesConfigparser_data()
    {
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<bool>("readable");

        QTest::newRow("installed file") << kInstalled << true;
        QTest::newRow("key case") << QByteArray("[General]\nDeBuG = True\nURLACT = x\n") << true;
        QTest::newRow("colon separator") << QByteArray("[General]\nurlact: http://h:8080/p\n") << true;
        // The key ends at the first '=' or ':', whichever comes first: "a: b = c" is key a with
        // value "b = c", and "g=:h" is key g with value ":h".
        QTest::newRow("first separator wins") << QByteArray("[General]\na: b = c\nd = e: f\ng=:h\n") << true;
        QTest::newRow("comments") << QByteArray("# top\n; semi\n[General]\n   # indented\nkey = v\n;x = y\n\t;z\n")
                                  << true;
        QTest::newRow("text after a value stays")
            << QByteArray("[General]\nkey = v # not a comment\nk2 = w ; nor this\n") << true;
        QTest::newRow("duplicate section") << QByteArray("[General]\na = 1\n[General]\nb = 2\n") << false;
        // Keys are put in lower case before they are compared, so debug and Debug are the same
        // key.
        QTest::newRow("duplicate key, other case") << QByteArray("[General]\ndebug = 1\nDebug = 2\n") << false;
        QTest::newRow("same key in two sections") << QByteArray("[General]\nk = 1\n[Other]\nk = 2\n") << true;
        QTest::newRow("setting before any section") << QByteArray("debug = True\n[General]\n") << false;
        QTest::newRow("comment and blank before section") << QByteArray("# c\n\n[General]\nk = v\n") << true;
        QTest::newRow("double percent") << QByteArray("[General]\nk = 100%%\nj = %%%%x\n") << true;
        // k, j and l each hold a '%' without a partner and read as null; m stays readable, and so
        // does the file.
        QTest::newRow("lone percent") << QByteArray("[General]\nk = 50%\nj = %%%\nl = a%b\nm = ok\n") << true;
        // The script opens the file as plain utf-8, which keeps the mark as a character. The line
        // then no longer begins with '[' and counts as text before any section.
        QTest::newRow("byte-order mark") << QByteArray("\xEF\xBB\xBF[General]\nk = v\n") << false;
        QTest::newRow("byte-order mark before a comment") << QByteArray("\xEF\xBB\xBF# c\n[General]\n") << false;
        QTest::newRow("blanks around key and value")
            << QByteArray("[General]\n  key \t =    value  with  inner   \t\n") << true;
        // The two bytes C2 A0 are a no-break space, which Python's strip() removes like any other
        // blank.
        QTest::newRow("unicode blanks around value") << QByteArray("[General]\nk = \xC2\xA0v\xC2\xA0\n") << true;
        QTest::newRow("empty value") << QByteArray("[General]\nk =\nj=\nl :  \n") << true;
        QTest::newRow("line without separator") << QByteArray("[General]\njust text\n") << false;
        QTest::newRow("empty key") << QByteArray("[General]\n = v\n") << false;
        // A line indented deeper than its key continues the value, and a blank line in between
        // belongs to it: k is "first", "second", an empty line and "third", joined by line ends.
        QTest::newRow("continuation lines")
            << QByteArray("[General]\nk = first\n  second\n\n  third\nnext = x\n") << true;
        // Unlike a blank line, a comment line adds nothing to the value: k is "a" and "b" with one
        // line end between them.
        QTest::newRow("continuation after a comment") << QByteArray("[General]\nk = a\n# c\n  b\n") << true;
        QTest::newRow("continuation of an empty value") << QByteArray("[General]\nk =\n  b\n") << true;
        // Indentation alone does not make a continuation. No key is open right after the section
        // line, so k starts a setting, and j at the same depth starts the next.
        QTest::newRow("indented settings after section") << QByteArray("[General]\n  k = a\n  j = b\nl = c\n") << true;
        QTest::newRow("indented setting continues the one above") << QByteArray("[General]\nk = a\n  j = b\n") << true;
        QTest::newRow("indented section continues a value") << QByteArray("[General]\nk = a\n  [Other]\n") << true;
        QTest::newRow("trailing blank lines") << QByteArray("[General]\nk = a\n\n\n") << true;
        QTest::newRow("CRLF line ends") << QByteArray("[General]\r\nk = a\r\nj = b\r\n") << true;
        QTest::newRow("CR line ends") << QByteArray("[General]\rk = a\rj = b") << true;
        // A line that begins with a bracketed name opens a section whatever follows, so "[x] = 5"
        // is section x and not a setting. Blanks inside the brackets belong to the name.
        QTest::newRow("section line oddities")
            << QByteArray("[General] trailing\nk=1\n[a]b]\nx=2\n[ Spaced ]\ny=3\n[x] = 5\n") << true;
        QTest::newRow("empty brackets") << QByteArray("[General]\n[]\n") << false;
        QTest::newRow("unclosed bracket") << QByteArray("[General]\n[Other\n") << false;
        // General answers for language through [DEFAULT], while its own debug hides the default
        // one.
        QTest::newRow("DEFAULT section") << QByteArray("[DEFAULT]\nlanguage = es_ES\ndebug = x\n[General]\ndebug = "
                                                       "True\n")
                                         << true;
        QTest::newRow("other sections kept") << QByteArray("[Other]\nx = 1\n[General]\nk = v\n[Third]\n") << true;
        QTest::newRow("no final line end") << QByteArray("[General]\nk = v") << true;
        QTest::newRow("empty file") << QByteArray() << true;
        QTest::newRow("not UTF-8") << QByteArray("[General]\nk = \xFF\n") << false;
        QTest::newRow("UTF-8 text") << QByteArray("[General]\nk = caf\xC3\xA9\n") << true;
    }

    void readerMatchesConfigparser()
    {
        QFETCH(QByteArray, content);
        QFETCH(bool, readable);
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("config.ini"));
        write_file(path, content);

        const QJsonObject reference = run_python(kReadScript, {path});
        QVERIFY(!reference.isEmpty());
        // The row is checked against Python before our reader is, so a failure here points at the
        // row or at this Python's configparser, not at ini::Document.
        QCOMPARE(!reference.contains(QStringLiteral("error")), readable);

        ini::Document doc;
        QString error;
        const bool ok = take(doc.parse(content), error);
        QCOMPARE(ok, readable);
        if (ok) {
            QCOMPARE(dump(doc), reference);
        } else {
            // The script reports no more than the exception's class, so just the form of our
            // message is checked here; faultsNameTheLine() checks exact texts.
            QVERIFY(error.startsWith(QLatin1String("line ")) || error.contains(QLatin1String("UTF-8")));
        }
    }

    // A fault names its line. "[DEFAULT]" given twice is refused, which configparser would let pass.
    void faultsNameTheLine_data()
    {
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<QString>("fault");
        QTest::newRow("DEFAULT given twice") << QByteArray("[DEFAULT]\na = 1\n[General]\n[DEFAULT]\nb = 2\n")
                                             << QStringLiteral("line 4: section [DEFAULT] given twice");
        QTest::newRow("byte-order mark") << QByteArray("\xEF\xBB\xBF[General]\n")
                                         << QStringLiteral("line 1: begins with a byte-order mark");
        QTest::newRow("duplicate key") << QByteArray("[General]\n\nlanguage = a\nLANGUAGE = b\n")
                                       << QStringLiteral("line 4: key \"language\" given twice in section [General]");
        QTest::newRow("before any section")
            << QByteArray("\n\ndebug = True\n") << QStringLiteral("line 3: a line before the first section");
    }

    void faultsNameTheLine()
    {
        QFETCH(QByteArray, content);
        QFETCH(QString, fault);
        ini::Document doc;
        QString error;
        QVERIFY(!take(doc.parse(content), error));
        QCOMPARE(error, fault);
    }

    // An empty optional stands for a value that cannot be read, which is not the same as an empty
    // text.
    void percentReference_data()
    {
        QTest::addColumn<QString>("raw");
        QTest::addColumn<std::optional<QString>>("text");
        QTest::newRow("plain") << QStringLiteral("abc") << std::optional<QString>(QStringLiteral("abc"));
        QTest::newRow("double") << QStringLiteral("a%%b%%") << std::optional<QString>(QStringLiteral("a%b%"));
        QTest::newRow("lone at end") << QStringLiteral("50%") << std::optional<QString>();
        // Pairs are taken from the left: the first two signs make one '%', and the third is left
        // without a partner.
        QTest::newRow("three") << QStringLiteral("%%%") << std::optional<QString>();
        // configparser would look the other key up; here any '%' other than "%%" leaves the value unreadable.
        QTest::newRow("reference to another key") << QStringLiteral("%(debug)s") << std::optional<QString>();
    }

    void percentReference()
    {
        QFETCH(QString, raw);
        QFETCH(std::optional<QString>, text);
        QCOMPARE(ini::unescape(raw), text);
    }

    // No expected output stands in these rows, since Python's result is the expectation. Where
    // Python refuses the file, set_value() has to refuse it too.
    void writerMatchesConfigparser_data()
    {
        QTest::addColumn<QByteArray>("content"); // "<missing>": no file at all
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("raw");

        const QString language = QStringLiteral("language");
        const QString es = QStringLiteral("es_ES");
        QTest::newRow("installed file") << kInstalled << language << es;
        QTest::newRow("year") << kInstalled << QStringLiteral("any_actual") << QStringLiteral("2027");
        QTest::newRow("key case: written back in lower case")
            << QByteArray("[General]\nDebug = True\nLanguage = ca_ES\n") << language << es;
        QTest::newRow("comments and blank lines lost")
            << QByteArray("# settings\n[General]\n\n; the language\nlanguage = ca_ES\n\n# end\n") << language << es;
        QTest::newRow("other sections kept in order")
            << QByteArray("[First]\na = 1\n[General]\nlanguage = ca_ES\n[Last]\nz: 26\n") << language << es;
        // The stored text is written back, not the value: if "100%%" were saved as "100%", the
        // address could no longer be read.
        QTest::newRow("double percent kept as written")
            << QByteArray("[General]\nurlact = http://x/?a=100%%\nlanguage = ca_ES\n") << language << es;
        QTest::newRow("unreadable value kept as written")
            << QByteArray("[General]\nurlact = 50%\nlanguage = ca_ES\n") << language << es;
        QTest::newRow("section General added at end") << QByteArray("[Other]\nx = 1\n") << language << es;
        QTest::newRow("key added at end of section")
            << QByteArray("[General]\ndebug = True\n[Other]\nx = 1\n") << language << es;
        // [DEFAULT] goes to the top of the written file even though it came second in the one that
        // was read.
        QTest::newRow("DEFAULT section written first")
            << QByteArray("[General]\ndebug = True\n[DEFAULT]\nx = 1\n") << language << es;
        // Each further line of a value is written after a tab, which makes it a continuation when
        // the file is read again.
        QTest::newRow("multi-line value") << QByteArray("[General]\nk = a\n  b\n\n  c\n") << language << es;
        QTest::newRow("empty value") << QByteArray("[General]\nk =\n") << language << es;
        QTest::newRow("no final line end") << QByteArray("[General]\nlanguage = ca_ES") << language << es;
        QTest::newRow("empty file") << QByteArray() << language << es;
        QTest::newRow("missing file") << QByteArray("<missing>") << language << es;
        QTest::newRow("malformed: duplicate key")
            << QByteArray("[General]\nlanguage = a\nlanguage = b\n") << language << es;
        QTest::newRow("malformed: setting before section") << QByteArray("x = 1\n[General]\n") << language << es;
        QTest::newRow("malformed: byte-order mark") << QByteArray("\xEF\xBB\xBF[General]\n") << language << es;
    }

    void writerMatchesConfigparser()
    {
        QFETCH(QByteArray, content);
        QFETCH(QString, key);
        QFETCH(QString, raw);
        QTemporaryDir dir;
        // Each writer gets its own folder with a file of the same name and the same bytes, so that
        // neither works on what the other left.
        const QString ours = dir.filePath(QStringLiteral("ours/config.ini"));
        const QString theirs = dir.filePath(QStringLiteral("theirs/config.ini"));
        QVERIFY(QDir().mkpath(dir.filePath(QStringLiteral("ours"))));
        QVERIFY(QDir().mkpath(dir.filePath(QStringLiteral("theirs"))));
        const bool missing = content == "<missing>";
        if (!missing) {
            write_file(ours, content);
            write_file(theirs, content);
        }

        const QJsonObject reference = run_python(kWriteScript, {theirs, key, raw});
        QVERIFY(!reference.isEmpty());
        const bool referenceWrote = !reference.contains(QStringLiteral("error"));

        QString error;
        QCOMPARE(take(ini::set_value(ours, QStringLiteral("General"), key, raw), error), referenceWrote);
        // Covers refusals as well: both files then still hold the original bytes. For the missing
        // file, both writers must have created one.
        QCOMPARE(read_file(ours), read_file(theirs));
        if (!referenceWrote) {
            QVERIFY(error.startsWith(QFileInfo(ours).absoluteFilePath() + QLatin1String(": line ")));
            QCOMPARE(read_file(ours), content); // untouched
        }

        // What was written reads back with the new value and every other key as before.
        if (referenceWrote) {
            // Equal bytes prove agreement with Python; this part proves that our own reader gets
            // the settings back, with a missing file taken as an empty one.
            ini::Document before;
            ini::Document after;
            QVERIFY(before.parse(missing ? QByteArray() : content));
            QVERIFY(after.parse(read_file(ours)));
            // `raw` is the stored form, so it is unescaped before it is compared with the value
            // read back.
            QCOMPARE(after.value(QStringLiteral("General"), key), ini::unescape(raw));
            for (const ini::Section &s : before.sections()) {
                const ini::Section *again = after.section(s.name);
                QVERIFY(again);
                for (const ini::Entry &e : s.entries) {
                    // The key that was just set is left out, as its change is intended. Values are
                    // compared as optionals, so an unreadable one has to stay unreadable.
                    if (s.name != QLatin1String("General") || e.key != key) {
                        QCOMPARE(after.value(s.name, e.key), before.value(s.name, e.key));
                    }
                }
            }
        }
    }

    void setValueOnMissingFileWritesOnlyTheKey()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("config.ini"));
        QString error;
        QVERIFY2(
            take(ini::set_value(path, QStringLiteral("General"), QStringLiteral("language"), QStringLiteral("es_ES")),
                 error),
            qPrintable(error));
        // The empty line at the end belongs to the format: configparser writes one after each
        // section, the last included.
        QCOMPARE(read_file(path), QByteArray("[General]\nlanguage = es_ES\n\n"));
    }

    void setValueThatCannotBeWrittenLeavesTheFile_data()
    {
        QTest::addColumn<QString>("name");
        // The file itself has a legal name, but no other file can be made beside it under a longer one, which is
        // how a complete file is put in place.
        QTest::newRow("no room for the new file's name") << QString(250, QLatin1Char('c'));
        QTest::newRow("folder that does not exist") << QStringLiteral("nowhere/config.ini");
    }

    void setValueThatCannotBeWrittenLeavesTheFile()
    {
        QFETCH(QString, name);
        QTemporaryDir dir;
        const QString path = dir.filePath(name);
        // Opening for writing creates the file where that is possible, and so tells the two rows
        // apart. A name of 250 characters fits the usual limit of 255 bytes but leaves just five
        // for a longer one; in the folder that does not exist, nothing can be created.
        const bool exists = QFile(path).open(QIODevice::WriteOnly) && QFile::exists(path);
        if (exists) {
            write_file(path, kInstalled);
        }
        QString error;
        QVERIFY(
            !take(ini::set_value(path, QStringLiteral("General"), QStringLiteral("language"), QStringLiteral("es_ES")),
                  error));
        QVERIFY(error.startsWith(QFileInfo(path).absoluteFilePath() + QLatin1String(": cannot be written")));
        if (exists) {
            QCOMPARE(read_file(path), kInstalled);
            // The list names one file, so a temporary file left by the failed write would fail
            // here, hidden or not.
            QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{name});
        } else {
            QVERIFY(!QFile::exists(path));
        }
    }

    // A disk that takes no more bytes while the file is rewritten: the write fails, says so, and leaves the old
    // file exactly as it was, with no half-written file beside it.
    void setValueOnAFullDiskLeavesTheFile_data()
    {
        QTest::addColumn<QString>("disk");
        QTest::addColumn<int>("room"); // bytes a new file may take, for the file size limit

        QTest::newRow("file size limit: not one byte") << QStringLiteral("limit") << 0;
        // With 90 of the 165 bytes allowed, a write can begin well and fail later, the case in
        // which writing straight into the old file would damage it.
        QTest::newRow("file size limit: half the file") << QStringLiteral("limit") << 90;
        QTest::newRow("full tmpfs") << QStringLiteral("tmpfs") << 0;
    }

    void setValueOnAFullDiskLeavesTheFile()
    {
        QFETCH(QString, disk);
        QFETCH(int, room);
        QTemporaryDir dir;
        const QString folder = dir.filePath(QStringLiteral("disk"));
        QVERIFY(QDir().mkpath(folder));
        const QString path = folder + QLatin1String("/config.ini");
        // For the tmpfs the file is written later, in the child: one made here would be hidden by
        // the mount.
        if (disk == QLatin1String("limit")) {
            write_file(path, kInstalled);
        }

        // Checks made in the child would be lost with it, so it reports in its answer: "skip" when
        // the tmpfs cannot be mounted, "broken" when the setup failed, otherwise the result of the
        // write.
        const QJsonObject result = in_child([&]() -> QJsonObject {
            if (disk == QLatin1String("tmpfs")) {
                const QString why = mount_small_tmpfs(folder);
                if (!why.isEmpty()) {
                    return {{QStringLiteral("skip"), why}};
                }
                QFile f(path);
                // The old file has to be complete on the tmpfs before the filler takes the
                // remaining room; flushing makes a late write error show here.
                if (!f.open(QIODevice::WriteOnly) || f.write(kInstalled) != kInstalled.size() || !f.flush()) {
                    return {{QStringLiteral("broken"), QStringLiteral("config.ini cannot be written on the tmpfs")}};
                }
                f.close();
                if (!fill_disk(folder + QLatin1String("/filler"))) {
                    return {{QStringLiteral("broken"), QStringLiteral("the tmpfs did not fill up")}};
                }
            } else {
                struct rlimit limit;
                ::getrlimit(RLIMIT_FSIZE, &limit);
                // Just the soft limit is lowered; the hard one keeps the value read above. The
                // limit concerns the size of files and not pipes, so even with 0 the child can
                // still send its answer.
                limit.rlim_cur = rlim_t(room);
                ::signal(SIGXFSZ, SIG_IGN); // a write past the limit then fails with EFBIG
                if (::setrlimit(RLIMIT_FSIZE, &limit) != 0) {
                    return {{QStringLiteral("broken"), errno_text("setrlimit")}};
                }
            }
            return language_switch_result(path);
        });
        QVERIFY2(!result.isEmpty(), "the child gave no answer");
        // Some systems do not let ordinary users make namespaces or mounts. That says nothing
        // about the writer, so the row is skipped and not failed.
        if (result.contains(QStringLiteral("skip"))) {
            QSKIP(qPrintable(QStringLiteral("a small tmpfs cannot be mounted here (%1); the file size limit rows "
                                            "still show the full disk")
                                 .arg(result.value(QStringLiteral("skip")).toString())));
        }
        QVERIFY2(!result.contains(QStringLiteral("broken")),
                 qPrintable(result.value(QStringLiteral("broken")).toString()));

        const QString error = result.value(QStringLiteral("error")).toString();
        QVERIFY2(!result.value(QStringLiteral("ok")).toBool(), "the write was reported as done");
        QVERIFY2(error.startsWith(QFileInfo(path).absoluteFilePath() + QLatin1String(": cannot be written: ")),
                 qPrintable(error));
        // The bytes come from the child's answer; on the parent's side of the tmpfs row the folder
        // is empty.
        QCOMPARE(QByteArray::fromBase64(result.value(QStringLiteral("after")).toString().toLatin1()), kInstalled);
        QStringList files;
        for (const QJsonValue name : result.value(QStringLiteral("files")).toArray()) {
            files.append(name.toString());
        }
        // The filler is expected beside the settings on the tmpfs, because it keeps the disk full;
        // anything more is a leftover of the failed write.
        const QStringList expected = disk == QLatin1String("tmpfs")
                                         ? QStringList{QStringLiteral("config.ini"), QStringLiteral("filler")}
                                         : QStringList{QStringLiteral("config.ini")};
        QCOMPARE(files, expected);
    }

    void setValueRefusesWhatCouldNotBeReadBack_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("raw");
        QTest::newRow("lone percent") << QStringLiteral("language") << QStringLiteral("50%");
        // Written out, this would be the line "a=b = x", which reads back as key a with value "b =
        // x".
        QTest::newRow("separator in key") << QStringLiteral("a=b") << QStringLiteral("x");
        QTest::newRow("empty key") << QString() << QStringLiteral("x");
    }

    void setValueRefusesWhatCouldNotBeReadBack()
    {
        QFETCH(QString, key);
        QFETCH(QString, raw);
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("config.ini"));
        write_file(path, kInstalled);
        QString error;
        QVERIFY(!take(ini::set_value(path, QStringLiteral("General"), key, raw), error));
        QVERIFY(!error.isEmpty());
        // The refusal has to come before anything is written, so the old file still holds every
        // byte.
        QCOMPARE(read_file(path), kInstalled);
    }

    // The writer reads the file through the same guard as start-up: what is not a regular settings file of at most
    // 1 MiB is neither read nor replaced.
    void setValueRefusesWhatIsNotASettingsFile_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("fault");
        QTest::newRow("FIFO") << "fifo" << QStringLiteral("is a FIFO (named pipe), not a regular file");
        QTest::newRow("link to /dev/zero") << "/dev/zero" << QStringLiteral("is a device, not a regular file");
        QTest::newRow("one byte over 1 MiB") << "over" << QStringLiteral("is larger than 1 MiB (1048577 bytes)");
    }

    void setValueRefusesWhatIsNotASettingsFile()
    {
        QFETCH(QString, kind);
        QFETCH(QString, fault);
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("config.ini"));
        // The filling is one long comment line, so the text is a valid settings file and its size
        // is the only ground for refusal: 165 + 1 + (1048576 - 1 - 165) + 1 = 1048577 bytes.
        const QByteArray big = kInstalled + '#' + QByteArray(1024 * 1024 - 1 - kInstalled.size(), 'x') + '\n';
        if (kind == QLatin1String("fifo")) {
            QCOMPARE(::mkfifo(QFile::encodeName(path).constData(), 0600), 0);
        } else if (kind == QLatin1String("/dev/zero")) {
            QVERIFY(QFile::link(kind, path));
        } else {
            write_file(path, big);
        }
        QString error;
        QVERIFY(
            !take(ini::set_value(path, QStringLiteral("General"), QStringLiteral("language"), QStringLiteral("es_ES")),
                  error));
        QCOMPARE(error, QFileInfo(path).absoluteFilePath() + QLatin1String(": ") + fault);

        struct stat after;
        // lstat looks at the path itself and does not follow a link, so it fails if the path has
        // gone, and the type it gives is that of the FIFO and not of a file put in its place.
        QCOMPARE(::lstat(QFile::encodeName(path).constData(), &after), 0);
        if (kind == QLatin1String("fifo")) {
            QVERIFY(S_ISFIFO(after.st_mode));
        } else if (kind == QLatin1String("/dev/zero")) {
            // The link has to survive as a link: a writer that put a new file at this path would
            // have replaced it.
            QCOMPARE(QFile::symLinkTarget(path), QStringLiteral("/dev/zero"));
        } else {
            QCOMPARE(read_file(path), big);
        }
        // QDir leaves out FIFOs and other special files unless QDir::System is given.
        QCOMPARE(QDir(dir.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot),
                 QStringList{QStringLiteral("config.ini")});
    }

    void setValueOnAFolderFails()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("config.ini"));
        // The folder is made at the very path of the settings file. The test asks for a refusal
        // and for the folder to survive, and leaves the wording of the message open.
        QVERIFY(QDir().mkpath(path));
        QString error;
        QVERIFY(
            !take(ini::set_value(path, QStringLiteral("General"), QStringLiteral("language"), QStringLiteral("es_ES")),
                  error));
        QVERIFY(QFileInfo(path).isDir());
    }
};

QTEST_GUILESS_MAIN(TestIni)
#include "tst_ini.moc"
