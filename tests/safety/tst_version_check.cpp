/*
 * Runs the version check against a small HTTP server on the loopback address and compares what
 * comes out of it in three places: the notice states posted, the lines written to the log, and the
 * request lines the server reports. The tests share one server, one log reader and one listener
 * that must stay unconnected, so a test empties the log or the request list before it acts if it
 * compares them afterwards. Most cases call the check directly and look at the results once it has
 * returned; one goes through a worker and the event loop instead. The helper process is also run
 * alone, with shell scripts in its place, to show that it cannot outlive its time or the program.
 * For that last point the executable has a second mode, chosen in main, in which it performs a
 * single check and waits to be killed.
 */
#include "safety/version_check.h"

#include "safety/helper_process.h"

#include "colours.h"

#include "shell/log.h"
#include "shell/ui_call.h"
#include "shell/workers.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <QUrl>

#include <cstring>
#include <optional>

#include <csignal>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>
#include <utility>

// Under ThreadSanitizer: the test's server is started with QProcess, a fork while Qt's own threads run, and the
// child only execs the interpreter.
// The name is ThreadSanitizer's own hook.
extern "C" const char *__tsan_default_options() // NOLINT(bugprone-reserved-identifier)
{
    return "die_after_fork=0";
}

// Needed before these types can be columns of a data table: addColumn and QFETCH carry their
// values in a QVariant.
Q_DECLARE_METATYPE(NoticeState)
Q_DECLARE_METATYPE(std::optional<QString>)

char *toString(const NoticeState &s)
{
    // Indexed by the numeric value of the kind, so the names must stay in the order of the
    // enumerators, and a new kind needs its name here or the lookup runs past the end.
    static const char *const kinds[] = {"Created", "Asking", "Newer", "UpToDate", "Failed"};
    const QString text =
        QStringLiteral("{%1, \"%2\", %3, cursor %4, %5, latest \"%6\"}")
            .arg(QLatin1String(kinds[int(s.kind)]), s.text, s.colour)
            .arg(int(s.cursor))
            .arg(s.clickable ? QStringLiteral("clickable") : QStringLiteral("not clickable"), s.latest);
    // QCOMPARE prints this text on a mismatch and releases it with delete[], so the buffer has to
    // come from qstrdup.
    return qstrdup(text.toUtf8().constData());
}

namespace {

// Compared letter for letter with what the server received, so a change of the program's agent
// string has to be repeated here.
const QString kUserAgent = QStringLiteral(
    "Mozilla/5.0 (Windows NT 10.0; Win64; x64) AppleWebKit/537.36 (KHTML, like Gecko) Chrome/74.0 Safari/537.36");

// Only the link text varies between tests. The other three entries must agree with the texts in
// kCreated, kAsking and kFailed below.
TextTable noticeTable(const QString &link = QStringLiteral("Nova versió {verUltim}: clic"))
{
    return TextTable({
        {QStringLiteral("nova_versio"), QStringLiteral("Comprovació de versió")},
        {QStringLiteral("connectant"), QStringLiteral("Connectant…")},
        {QStringLiteral("nova_versio_link"), link},
        {QStringLiteral("err_connexio"), QStringLiteral("Sense connexió")},
    });
}

// The two colour names must stay above the states: constants of one source file are initialised
// from top to bottom, and the states copy these strings.
const QString kAccentName = test_colours::kAccent.name();
const QString kErrorName = test_colours::kError.name();
// The fixed states share the arrow cursor, are not clickable and name no latest version. They
// differ in kind, text and, for kFailed, colour.
const NoticeState kCreated{
    NoticeKind::Created, QStringLiteral("Comprovació de versió"), kAccentName, Qt::ArrowCursor, false, QString()};
const NoticeState kAsking{NoticeKind::Asking, QStringLiteral("Connectant…"), kAccentName, Qt::ArrowCursor, false,
                          QString()};
const NoticeState kUpToDate{NoticeKind::UpToDate, QString(), kAccentName, Qt::ArrowCursor, false, QString()};
const NoticeState kFailed{NoticeKind::Failed, QStringLiteral("Sense connexió"), kErrorName, Qt::ArrowCursor, false,
                          QString()};

// The expected state for a later version, which appears twice: newer("3.1") has the text "Nova
// versió 3.1: clic" and "3.1" as its latest field.
NoticeState newer(const char *version)
{
    const QString v = QString::fromUtf8(version);
    return {
        NoticeKind::Newer, QStringLiteral("Nova versió %1: clic").arg(v), kAccentName, Qt::PointingHandCursor, true, v};
}

// The test's version endpoint: tests/safety/version_server.py on a free port of 127.0.0.1.
class VersionServer
{
  public:
    // Returns true once the server has told its port, so base() can be used from then on. False
    // means that the interpreter did not start or that no port line came within 20 s.
    bool start()
    {
        m_process.setProgram(QStringLiteral("/usr/bin/python3"));
        m_process.setArguments({QStringLiteral(VELTRUM_SOURCE_DIR "/tests/safety/version_server.py")});
        // The server's error output goes straight to the test's own, where a failure of the script
        // can be read and cannot be mistaken for a request line.
        m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        m_process.start();
        if (!m_process.waitForStarted()) {
            return false;
        }
        static const QRegularExpression portLine(QStringLiteral("^PORT (\\d+)$"));
        // The condition is tried again and again with events processed in between, since the port
        // line comes some time after the process has started.
        return QTest::qWaitFor(
            [&] {
                readLines();
                for (const QString &line : std::as_const(m_lines)) {
                    const auto match = portLine.match(line);
                    if (match.hasMatch()) {
                        m_port = match.captured(1).toInt();
                        // Takes the port line out so that takeRequests() hands out requests only.
                        // The list has changed under the loop, so the return must follow at once.
                        m_lines.removeAll(line);
                        return true;
                    }
                }
                return false;
            },
            20000);
    }

    // Closing its input is the sign for the server to end; after 10 s without an end it is killed.
    // Does nothing if the server never ran or has already ended.
    void stop()
    {
        if (m_process.state() == QProcess::NotRunning) {
            return;
        }
        m_process.closeWriteChannel();
        if (!m_process.waitForFinished(10000)) {
            m_process.kill();
            m_process.waitForFinished();
        }
    }

    // Has no slash at the end, so callers append a path that begins with one. The port is 0 until
    // start() has succeeded.
    QString base() const { return QStringLiteral("http://127.0.0.1:%1").arg(m_port); }

    // The request lines received so far ("GET <path> UA=<agent>"), and forgets them.
    QStringList takeRequests()
    {
        readLines();
        return std::exchange(m_lines, {});
    }

    // Waits until `count` requests have been received (or a while has passed), then takes them: callers compare
    // what came.
    QStringList waitForRequests(qsizetype count)
    {
        // With a count of 0 the condition holds at once, so only what has already arrived is
        // collected. More requests than expected are returned too and make the caller's comparison
        // fail.
        [[maybe_unused]] const bool enough = QTest::qWaitFor(
            [&] {
                readLines();
                return m_lines.size() >= count;
            },
            10000);
        return takeRequests();
    }

  private:
    void readLines()
    {
        // Takes in what the pipe holds now without waiting, so it works even where no event loop
        // has run since the last call.
        m_process.waitForReadyRead(0);
        // A read may end in the middle of a line. "GET /a UA=x\nGET /b" yields one line and keeps
        // "GET /b" here until its line end arrives.
        m_pending += m_process.readAllStandardOutput();
        qsizetype end;
        while ((end = m_pending.indexOf('\n')) >= 0) {
            m_lines.append(QString::fromUtf8(m_pending.left(end)));
            m_pending.remove(0, end + 1);
        }
    }

    QProcess m_process;
    QByteArray m_pending;
    QStringList m_lines;
    int m_port = 0;
};

// The messages of the log lines written since the last call.
class LogReader
{
  public:
    explicit LogReader(QString path)
        : m_path(std::move(path))
    {
    }

    // Reopens the file on each call and reads from where the last call stopped. Calling it and
    // dropping the result therefore skips everything logged so far.
    QStringList take()
    {
        QFile file(m_path);
        if (!file.open(QIODevice::ReadOnly)) {
            return {};
        }
        file.seek(m_offset);
        const QByteArray added = file.readAll();
        // Counts bytes of the raw data, not characters of the decoded text: the messages hold
        // accented letters, which take more than one byte in UTF-8.
        m_offset += added.size();
        QStringList messages;
        for (const QString &line : QString::fromUtf8(added).split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
            // Strips the time, program name and level. A line of any other form is kept with a
            // mark in front, so it fails the comparison instead of going unnoticed.
            static const QRegularExpression form(
                QStringLiteral("^\\d\\d-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d - veltrum - ERROR - (.*)$"));
            const auto match = form.match(line);
            messages.append(match.hasMatch() ? match.captured(1) : QStringLiteral("unexpected line: ") + line);
        }
        return messages;
    }

  private:
    QString m_path;
    qint64 m_offset = 0;
};

// A listening socket on 127.0.0.1 that tells whether anybody connected to it.
class Listener
{
  public:
    // After a failure in any step the port stays 0, which the users of this class test for before
    // they rely on it.
    Listener()
    {
        m_fd = ::socket(AF_INET, SOCK_STREAM, 0);
        // The zeroed structure leaves the port at 0, which asks the system for any free one;
        // getsockname then tells which it was.
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t len = sizeof addr;
        // Once listen has succeeded the system completes connections by itself, up to the backlog,
        // so they can be counted later without a thread that accepts them.
        if (m_fd < 0 || ::bind(m_fd, reinterpret_cast<sockaddr *>(&addr), sizeof addr) != 0 || ::listen(m_fd, 8) != 0 ||
            ::getsockname(m_fd, reinterpret_cast<sockaddr *>(&addr), &len) != 0) {
            return;
        }
        m_port = ntohs(addr.sin_port);
    }
    ~Listener() { close(); }
    // A copy would hold the same descriptor and close it a second time.
    Listener(const Listener &) = delete;
    Listener &operator=(const Listener &) = delete;

    int port() const { return m_port; }

    // How many connections are waiting now; they are accepted and closed, so each is counted once.
    int takeConnections() const
    {
        int count = 0;
        pollfd p{m_fd, POLLIN, 0};
        // Asks without waiting whether a connection is there, because accept on this blocking
        // socket would hang when none is. After close() the descriptor is -1, which poll ignores,
        // and the count is 0.
        while (::poll(&p, 1, 0) > 0) {
            const int fd = ::accept(m_fd, nullptr, nullptr);
            if (fd < 0) {
                break;
            }
            ::close(fd);
            ++count;
        }
        return count;
    }

    void close()
    {
        if (m_fd >= 0) {
            ::close(m_fd);
            // Forgetting the number keeps the destructor from closing a descriptor that the system
            // has since given to something else.
            m_fd = -1;
        }
    }

  private:
    int m_fd = -1;
    int m_port = 0;
};

// Stands for the main window as the receiver of posts.
class Receiver : public QObject
{
  public:
    UiCallTarget target{this};
};

// A wait of 1 s for the next byte under a cap of 60 s for the whole exchange: a row that uses
// these and ends early has ended by the stall, not by the cap.
VersionCheckTimeouts shortStall()
{
    return {std::chrono::seconds(2), std::chrono::seconds(1), std::chrono::seconds(60)};
}

} // namespace

// Qt Test runs the private slots in the order they are declared, initTestCase() first and
// cleanupTestCase() last. A slot with a partner named with _data runs once for each row of that
// partner's table.
class TestVersionCheck : public QObject
{
    Q_OBJECT

  private slots:
    void initTestCase()
    {
        // Requests go straight to 127.0.0.1, whatever proxy the machine names.
        for (const char *name : {"http_proxy", "https_proxy", "HTTPS_PROXY", "all_proxy", "ALL_PROXY"}) {
            // Done before the first check, because helper processes inherit the environment of
            // this one.
            qunsetenv(name);
        }
        QVERIFY(m_logDir.isValid());
        QVERIFY(logger().open(m_logDir.path()));
        // The reader can be made only now, since the path of the log is asked from the logger
        // after it has been opened; hence the optional member.
        m_log.emplace(logger().filePath());
        QVERIFY(m_server.start());
        // Without a port the later checks for zero connections would pass and prove nothing.
        QVERIFY(m_sentinel.port() > 0);
        QVERIFY(m_files.isValid());
    }

    void cleanupTestCase()
    {
        // The checks' workers log until their very end: none may outlive the log or the process.
        QVERIFY(wait_for_workers(std::chrono::seconds(60)));
        // Comes after the wait, so no worker is still talking to the server when it goes away.
        m_server.stop();
        logger().close();
    }

    // Rows that are not valid leave the numbers empty; versionToNumbers() looks at that column
    // only where a result is expected.
    void versionToNumbers_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("valid");
        QTest::addColumn<QStringList>("numbers");

        QTest::newRow("three pieces") << "3.0.5" << true << QStringList{"3", "0", "5"};
        QTest::newRow("one piece") << "7" << true << QStringList{"7"};
        QTest::newRow("two-digit piece") << "3.0.10" << true << QStringList{"3", "0", "10"};
        // Zeros in front are dropped but one digit always remains: "007" becomes "7" and "00"
        // becomes "0", not an empty piece.
        QTest::newRow("leading zeros") << "03.007.00" << true << QStringList{"3", "7", "0"};
        // The pieces stay strings of digits, so no length can overflow them.
        QTest::newRow("piece longer than any machine number")
            << "3.123456789012345678901234567890" << true << QStringList{"3", "123456789012345678901234567890"};
        QTest::newRow("empty") << "" << false << QStringList{};
        QTest::newRow("empty middle piece") << "3..5" << false << QStringList{};
        QTest::newRow("trailing dot") << "3.0." << false << QStringList{};
        QTest::newRow("leading dot") << ".3" << false << QStringList{};
        QTest::newRow("letter") << "3.1b" << false << QStringList{};
        QTest::newRow("sign") << "3.-1" << false << QStringList{};
        QTest::newRow("plus sign") << "+3.1" << false << QStringList{};
        QTest::newRow("blank inside") << "3. 1" << false << QStringList{};
        QTest::newRow("comma") << "3,1" << false << QStringList{};
        // U+0663 is the Arabic-Indic digit three. Unicode counts it as a digit, so a test such as
        // QChar::isDigit would let it through; only 0 to 9 may pass.
        QTest::newRow("digit of another script") << QString::fromUtf8("3.\u0663") << false << QStringList{};
    }

    void versionToNumbers()
    {
        QFETCH(QString, text);
        QFETCH(bool, valid);
        QFETCH(QStringList, numbers);

        if (valid) {
            QCOMPARE(versio_a_tupla(text), numbers);
        } else {
            QVERIFY_THROWS_EXCEPTION(VersionError, versio_a_tupla(text));
        }
    }

    void versionOrder_data()
    {
        QTest::addColumn<QString>("a");
        QTest::addColumn<QString>("b");
        QTest::addColumn<int>("order"); // -1: a is earlier, 0: same, 1: a is later

        QTest::newRow("equal") << "3.0.5"
                               << "3.0.5" << 0;
        QTest::newRow("last piece earlier") << "3.0.4"
                                            << "3.0.5" << -1;
        QTest::newRow("last piece later") << "3.0.6"
                                          << "3.0.5" << 1;
        // As text "10" would sort before "9", because its first character is smaller.
        QTest::newRow("numeric, not text: 10 after 9") << "3.0.10"
                                                       << "3.0.9" << 1;
        QTest::newRow("first piece decides") << "4"
                                             << "3.99.99" << 1;
        QTest::newRow("leading part is earlier") << "3.0.5"
                                                 << "3.0.5.0" << -1;
        QTest::newRow("longer is later") << "3.1.0"
                                         << "3.1" << 1;
        QTest::newRow("leading zeros do not count") << "3.0.05"
                                                    << "3.0.5" << 0;
        // Compared character by character the nines would win. Without leading zeros, the number
        // with fewer digits is the smaller one.
        QTest::newRow("long numbers by value") << "3.99999999999999999999"
                                               << "3.100000000000000000000" << -1;
        // The two differ in the last digit only, which a conversion to double would lose and so
        // call them equal.
        QTest::newRow("long numbers of equal length") << "3.100000000000000000001"
                                                      << "3.100000000000000000000" << 1;
    }

    void versionOrder()
    {
        QFETCH(QString, a);
        QFETCH(QString, b);
        QFETCH(int, order);

        const std::strong_ordering ab = compare_versions(versio_a_tupla(a), versio_a_tupla(b));
        const std::strong_ordering ba = compare_versions(versio_a_tupla(b), versio_a_tupla(a));
        QCOMPARE(ab < 0 ? -1 : ab > 0 ? 1 : 0, order);
        // The swapped pair must give the opposite answer, so each row also proves that the
        // comparison is consistent in both directions.
        QCOMPARE(ba < 0 ? -1 : ba > 0 ? 1 : 0, -order);
    }

    void noticeStates()
    {
        const NoticeTexts texts(noticeTable());
        QCOMPARE(texts.created(), kCreated);
        QCOMPARE(texts.asking(), kAsking);
        QCOMPARE(texts.upToDate(), kUpToDate);
        QCOMPARE(texts.failed(), kFailed);
        QCOMPARE(texts.newer(QStringLiteral("3.1")), newer("3.1"));

        // Braces of the text table stand for themselves; the state holds the plain text to show.
        const NoticeTexts braces(noticeTable(QStringLiteral("<b>{{{verUltim}}}</b>")));
        // Read from the left, "{{" gives "{", then "{verUltim}" gives "3.1", then "}}" gives "}".
        // The tags come through unchanged.
        QCOMPARE(braces.newer(QStringLiteral("3.1")).text, QStringLiteral("<b>{3.1}</b>"));
    }

    void noticeTextsNeedTheirKeys_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("text"); // empty: the key is left out

        QTest::newRow("nova_versio missing") << "nova_versio"
                                             << "";
        QTest::newRow("connectant missing") << "connectant"
                                            << "";
        QTest::newRow("nova_versio_link missing") << "nova_versio_link"
                                                  << "";
        QTest::newRow("err_connexio missing") << "err_connexio"
                                              << "";
        QTest::newRow("link names another field") << "nova_versio_link"
                                                  << "Nova {projecte}";
        QTest::newRow("link with a lone brace") << "nova_versio_link"
                                                << "Nova {verUltim";
    }

    void noticeTextsNeedTheirKeys()
    {
        QFETCH(QString, key);
        QFETCH(QString, text);

        // A complete table that is accepted as it stands. Each row spoils one entry of it, so the
        // error can come only from that entry.
        QHash<QString, QString> table = {
            {QStringLiteral("nova_versio"), QStringLiteral("a")},
            {QStringLiteral("connectant"), QStringLiteral("b")},
            {QStringLiteral("nova_versio_link"), QStringLiteral("c {verUltim}")},
            {QStringLiteral("err_connexio"), QStringLiteral("d")},
        };
        if (text.isEmpty()) {
            table.remove(key);
        } else {
            table[key] = text;
        }
        // The error has to come while the texts are being built, before a check can start with a
        // table it cannot use.
        QVERIFY_THROWS_EXCEPTION(TextError, NoticeTexts{TextTable(table)});
    }

    // One check against the test's endpoint: the states posted, the log lines, the requests the server saw.
    void check_data()
    {
        QTest::addColumn<std::optional<QString>>("url"); // {base}: the server, {sentinel}: a listener that must
                                                         // see no connection, {closed}: a port nobody listens on,
                                                         // {file}: a local file holding "9.9"
        QTest::addColumn<bool>("shortTimeouts");
        // Only the last state is listed; check() puts kAsking in front of it for every row.
        QTest::addColumn<NoticeState>("final");
        QTest::addColumn<QString>("log"); // the one log line expected; empty for none; "..." at the end: a prefix
        QTest::addColumn<QStringList>("requests");

        // The text is percent-encoded because it travels in the path and the server answers with
        // the decoded bytes: "3.1%0A" is answered as "3.1" and a line end. The request is expected
        // in its encoded form, as the server reports it.
        const auto body = [](const char *name, const char *encoded, const NoticeState &state, const char *log = "") {
            QTest::newRow(name) << std::optional<QString>(QStringLiteral("{base}/body/") + QLatin1String(encoded))
                                << false << state << QString::fromUtf8(log)
                                << QStringList{QStringLiteral("/body/") + QLatin1String(encoded)};
        };
        body("same version", "3.0.5", kUpToDate);
        body("earlier version", "3.0.4", kUpToDate);
        body("same with a piece more", "3.0.5.0", newer("3.0.5.0"));
        body("later by numeric piece", "3.0.10", newer("3.0.10"));
        body("later, with a line end", "3.1%0A", newer("3.1"));
        // The bytes are a blank and a tab in front, and a blank, CR and LF behind; both ends are
        // trimmed before the text is read as a version.
        body("later, with blanks and CRLF around", "%20%093.1%20%0D%0A", newer("3.1"));
        body("empty body", "", kFailed, "ERROR DE CONNEXIO: ...");
        body("blanks only", "%20%0A%09", kFailed, "ERROR DE CONNEXIO: ...");
        body("letter in a piece", "3.1b", kFailed,
             "ERROR DE CONNEXIO: '3.1b' is not a version: '1b' is not a whole number");
        // The byte FF occurs nowhere in UTF-8, so the answer fails at decoding, before it is
        // looked at as a version.
        body("not UTF-8", "%FF3.1", kFailed, "ERROR DE CONNEXIO: the version answer is not UTF-8");
        // The dots inside this message are the program's own mark for shortened text. The expected
        // line does not end with them, so check() compares it in full.
        body("long answer shortened in the log", "xxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxx", kFailed,
             "ERROR DE CONNEXIO: 'xxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxx...' is not a version: "
             "'xxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxx...' is not a whole number");
        body("line end inside stays on one log line", "3.1%0Ab", kFailed,
             "ERROR DE CONNEXIO: '3.1\\u000ab' is not a version: '1\\u000ab' is not a whole number");

        // Only status 200 brings a version. In these rows 201 and 204 are reported with their own
        // sentence, while 304, 404 and 500 are logged as connection errors.
        const auto status = [](const char *name, int code, const char *log) {
            const QString path = QStringLiteral("/status/%1").arg(code);
            QTest::newRow(name) << std::optional<QString>(QStringLiteral("{base}") + path) << false << kFailed
                                << QString::fromUtf8(log) << QStringList{path};
        };
        status("204 No Content", 204, "Error en obtenir la versió actual: 204");
        status("201 with a body", 201, "Error en obtenir la versió actual: 201");
        status("304 without a place to go", 304, "ERROR DE CONNEXIO: HTTP status 304");
        status("404", 404, "ERROR DE CONNEXIO: HTTP status 404");
        status("500", 500, "ERROR DE CONNEXIO: HTTP status 500");

        // The target is part of the path with its slashes encoded, and the server sends it back
        // decoded. Both steps must show up in the list of requests.
        QTest::newRow("redirect followed")
            << std::optional<QString>("{base}/redirect/{base}%2Fbody%2F3.2") << false << newer("3.2") << ""
            << QStringList{"/redirect/{base}%2Fbody%2F3.2", "/body/3.2"};
        // Each hop removes one layer of encoding: "%252F" arrives as "%2F" in the second request
        // and as "/" in the third, which is why the inner target is encoded twice.
        QTest::newRow("redirect twice, to a 204")
            << std::optional<QString>("{base}/redirect/%2Fredirect%2F%252Fstatus%252F204") << false << kFailed
            << "Error en obtenir la versió actual: 204"
            << QStringList{"/redirect/%2Fredirect%2F%252Fstatus%252F204", "/redirect/%2Fstatus%2F204", "/status/204"};
        QTest::newRow("redirect to a 404")
            << std::optional<QString>("{base}/redirect/%2Fstatus%2F404") << false << kFailed
            << "ERROR DE CONNEXIO: HTTP status 404" << QStringList{"/redirect/%2Fstatus%2F404", "/status/404"};
        // The file holds "9.9", which is later than 3.0.5, so following the redirect would post a
        // newer version and fail the row.
        QTest::newRow("redirect to a local file refused")
            << std::optional<QString>("{base}/redirect/{file}") << false << kFailed << "ERROR DE CONNEXIO: ..."
            << QStringList{"/redirect/{file}"};
        // The ftp address leads to the listener, which would count a connection if the redirect
        // were followed.
        QTest::newRow("redirect to ftp refused")
            << std::optional<QString>("{base}/redirect/ftp%3A%2F%2F127.0.0.1%3A{sentinel}%2F") << true << kFailed
            << "ERROR DE CONNEXIO: ..." << QStringList{"/redirect/ftp%3A%2F%2F127.0.0.1%3A{sentinel}%2F"};

        // The server answers with that many digits 3, which make a version of a single piece. It
        // is far larger than the first piece of 3.0.5 and therefore newer. The limit itself is
        // still allowed.
        QTest::newRow("answer of exactly 1024 bytes read")
            << std::optional<QString>("{base}/big/1024") << false
            << NoticeState{NoticeKind::Newer,
                           QStringLiteral("Nova versió ") + QString(1024, QLatin1Char('3')) + QStringLiteral(": clic"),
                           kAccentName,
                           Qt::PointingHandCursor,
                           true,
                           QString(1024, QLatin1Char('3'))}
            << "" << QStringList{"/big/1024"};
        QTest::newRow("answer over 1024 bytes")
            << std::optional<QString>("{base}/big/1025") << false << kFailed
            << "ERROR DE CONNEXIO: the version answer is longer than 1024 bytes" << QStringList{"/big/1025"};
        // A chunked answer has no length in its headers, so the limit has to be kept while the
        // body is being read.
        QTest::newRow("chunked answer over 1024 bytes")
            << std::optional<QString>("{base}/bigchunked/100000") << false << kFailed
            << "ERROR DE CONNEXIO: the version answer is longer than 1024 bytes" << QStringList{"/bigchunked/100000"};

        // An address that is absent and one that is empty are two different inputs with the same
        // outcome, hence this row and the next.
        QTest::newRow("no address (the setting could not be read)")
            << std::optional<QString>() << false << kFailed << "ERROR DE CONNEXIO: no version address" << QStringList{};
        QTest::newRow("empty address") << std::optional<QString>("") << false << kFailed
                                       << "ERROR DE CONNEXIO: no version address" << QStringList{};
        // The dots after the closing quote mark a prefix: the rest of the message is not compared,
        // only that there is more of it.
        QTest::newRow("not an address") << std::optional<QString>("not an address") << false << kFailed
                                        << "ERROR DE CONNEXIO: malformed version address 'not an address'..."
                                        << QStringList{};
        QTest::newRow("scheme without host")
            << std::optional<QString>("http://") << false << kFailed
            << "ERROR DE CONNEXIO: malformed version address 'http://'..." << QStringList{};
        // If a scheme were filled in, the listener would get a connection and the last comparison
        // in check() would fail.
        QTest::newRow("no scheme: nothing guessed") << std::optional<QString>("127.0.0.1:{sentinel}/body/9.9") << false
                                                    << kFailed << "ERROR DE CONNEXIO: ..." << QStringList{};
        QTest::newRow("ftp address refused") << std::optional<QString>("ftp://127.0.0.1:{sentinel}/") << true << kFailed
                                             << "ERROR DE CONNEXIO: ..." << QStringList{};
        QTest::newRow("file address refused") << std::optional<QString>("{file-decoded}") << false << kFailed
                                              << "ERROR DE CONNEXIO: ..." << QStringList{};
        QTest::newRow("nobody listening") << std::optional<QString>("http://127.0.0.1:{closed}/body/9.9") << false
                                          << kFailed << "ERROR DE CONNEXIO: ..." << QStringList{};
        QTest::newRow("headers never come: the stall time-out")
            << std::optional<QString>("{base}/silent") << true << kFailed << "ERROR DE CONNEXIO: Operation too slow..."
            << QStringList{"/silent"};
        // The wait is for the next byte, not an average rate: a byte every 4 s is read to its end with the
        // program's own 6 s, where a low-speed limit of 1 byte a second over 6 s gives up.
        QTest::newRow("a byte every 4 s is read to its end")
            << std::optional<QString>("{base}/slow/4/3.1") << false << newer("3.1") << "" << QStringList{"/slow/4/3.1"};
        // Pauses of 3 s against the 1 s wait from shortStall(). The headers have already arrived
        // here, so this row covers the body, where the row with /silent covers the time before
        // them.
        QTest::newRow("a pause in the body longer than the wait")
            << std::optional<QString>("{base}/slow/3/3.1") << true << kFailed
            << "ERROR DE CONNEXIO: Operation too slow..." << QStringList{"/slow/3/3.1"};
    }

    void check()
    {
        QFETCH(std::optional<QString>, url);
        QFETCH(bool, shortTimeouts);
        QFETCH(NoticeState, final);
        QFETCH(QString, log);
        QFETCH(QStringList, requests);

        const QString file = m_files.filePath(QStringLiteral("version.txt"));
        {
            QFile f(file);
            QVERIFY(f.open(QIODevice::WriteOnly));
            QCOMPARE(f.write("9.9"), qint64(3));
        }
        int closedPort = 0;
        {
            // Borrows a free port and gives it back at the end of this block, which leaves a
            // number that nobody listens on.
            Listener probe;
            closedPort = probe.port();
            QVERIFY(closedPort > 0);
        }
        // Runs at test time because the ports and the path are not known when the table is built.
        // For {file} the slashes and the colon are encoded as well, so the whole address fits into
        // one part of a redirect path.
        const auto place = [&](QString s) {
            return s.replace(QStringLiteral("{base}"), m_server.base())
                .replace(QStringLiteral("{sentinel}"), QString::number(m_sentinel.port()))
                .replace(QStringLiteral("{closed}"), QString::number(closedPort))
                .replace(QStringLiteral("{file-decoded}"), QStringLiteral("file://") + file)
                .replace(QStringLiteral("{file}"),
                         QString::fromLatin1(QUrl::toPercentEncoding(QStringLiteral("file://") + file)));
        };
        // An empty optional stays empty: it is the row for a setting that could not be read.
        if (url) {
            url = place(*url);
        }
        // Turns each path into the full line the server prints, agent included.
        for (QString &r : requests) {
            r = QStringLiteral("GET ") + place(r) + QStringLiteral(" UA=") + kUserAgent;
        }
        // Drops what earlier rows may have left, so that only this row's requests and log lines
        // are compared.
        m_server.takeRequests();
        m_log->take();

        // 3.0.5 is the running version that every row is measured against. The last field, empty
        // here, is the path of the helper, which helperBounded() sets.
        VersionCheck check{QStringLiteral("3.0.5"),
                           url,
                           NoticeTexts(noticeTable()),
                           shortTimeouts ? shortStall() : VersionCheckTimeouts{},
                           {}};
        QList<NoticeState> posted;
        // Runs on this thread and has posted everything when it returns, so the list can be
        // compared right away.
        comversio(check, [&posted](const NoticeState &state) { posted.append(state); });

        QCOMPARE(posted, (QList<NoticeState>{kAsking, final}));

        const QStringList lines = m_log->take();
        if (log.isEmpty()) {
            QCOMPARE(lines, QStringList{});
        } else {
            // Must come before first(), which may not be called on an empty list; a failed
            // comparison leaves the function here.
            QCOMPARE(lines.size(), 1);
            if (log.endsWith(QStringLiteral("..."))) {
                QVERIFY2(lines.first().startsWith(log.chopped(3)), qPrintable(lines.first()));
                // Something must follow the prefix: a line with nothing but "ERROR DE CONNEXIO: "
                // gives no reason and fails.
                QVERIFY2(lines.first().size() > log.size() - 3, qPrintable(lines.first()));
            } else {
                QCOMPARE(lines.first(), log);
            }
        }

        // The server's lines come through a pipe and may arrive later than its answer, so they are
        // waited for.
        QCOMPARE(m_server.waitForRequests(requests.size()), requests);
        // Addresses that must not be used are never connected to.
        QCOMPARE(m_sentinel.takeConnections(), 0);
    }

    // A body that trickles in never trips the stall check; the overall cap ends the exchange.
    void trickleEndsAtOverallCap()
    {
        m_server.takeRequests();
        m_log->take();
        // The wait for a byte is 30 s and the cap 2 s, so only the cap can end this exchange. The
        // log text "timed out" tells it from a stall, which is logged as "too slow".
        VersionCheck check{QStringLiteral("3.0.5"),
                           m_server.base() + QStringLiteral("/trickle"),
                           NoticeTexts(noticeTable()),
                           {std::chrono::seconds(6), std::chrono::seconds(30), std::chrono::seconds(2)},
                           {}};
        QList<NoticeState> posted;
        comversio(check, [&posted](const NoticeState &state) { posted.append(state); });

        QCOMPARE(posted, (QList<NoticeState>{kAsking, kFailed}));
        const QStringList lines = m_log->take();
        QCOMPARE(lines.size(), 1);
        QVERIFY2(lines.first().startsWith(QStringLiteral("ERROR DE CONNEXIO: Operation timed out after ")),
                 qPrintable(lines.first()));
        QCOMPARE(m_server.waitForRequests(1).size(), 1);
    }

    // The worker posts through ui_call: the states reach the UI thread, in order, while the test's thread goes on.
    void workerPostsReachUiThreadInOrder()
    {
        m_server.takeRequests();
        Receiver window;
        QList<NoticeState> shown;
        bool offUiThread = false;
        VersionCheck check{QStringLiteral("3.0.5"),
                           m_server.base() + QStringLiteral("/body/3.0.6"),
                           NoticeTexts(noticeTable()),
                           {},
                           {}};
        start_version_check(check, [&window, &shown, &offUiThread](const NoticeState &state) {
            // The outer function runs on the worker. The state is captured by copy because the
            // inner function runs later on another thread, when the worker's reference may be
            // gone.
            ui_call(&window, [&shown, &offUiThread, state] {
                // Once set the flag stays set, so a single call on the wrong thread is enough to
                // fail the test.
                offUiThread = offUiThread || QThread::currentThread() != QCoreApplication::instance()->thread();
                shown.append(state);
            });
        });
        // Keeps processing events while it compares again; the calls handed to this thread need
        // that to run.
        QTRY_COMPARE(shown, (QList<NoticeState>{kAsking, newer("3.0.6")}));
        QVERIFY(!offUiThread);
        QCOMPARE(m_server.waitForRequests(1).size(), 1);
    }

    // The helper program is bounded: one that cannot be started, one that never answers and one that answers
    // without end each end in Failed with one log line, and a helper still running is killed.
    void helperBounded_data()
    {
        QTest::addColumn<QString>("script"); // empty: no helper at that path
        QTest::addColumn<QString>("log");    // "..." at the end: a prefix

        QTest::newRow("no helper") << QString() << "ERROR DE CONNEXIO: cannot start ...";
        // exec replaces the shell but keeps its process number, so the number in the file is that
        // of sleep, the process that must be gone afterwards.
        QTest::newRow("never answers") << "echo $$ > \"$PIDFILE\"; exec sleep 60"
                                       << "ERROR DE CONNEXIO: the version helper did not answer within 6 s";
        // Every line looks like the start of a good answer, so the run must be ended by the amount
        // of output and not by its content.
        QTest::newRow("answers without end") << "echo $$ > \"$PIDFILE\"; exec yes status 200"
                                             << "ERROR DE CONNEXIO: the version helper's answer is longer than ...";
        QTest::newRow("no answer line") << "printf 3.1"
                                        << "ERROR DE CONNEXIO: the version helper gave no answer";
        QTest::newRow("ends with a failure status") << "exit 3"
                                                    << "ERROR DE CONNEXIO: the version helper ...";
        // The end of the output is not the end of the helper: the run has to go on watching the
        // process itself and stop it at the time limit.
        QTest::newRow("closes its output and lives on")
            << "echo $$ > \"$PIDFILE\"; exec sleep 60 >&-"
            << "ERROR DE CONNEXIO: the version helper did not answer within 6 s";
    }

    void helperBounded()
    {
        QFETCH(QString, script);
        QFETCH(QString, log);

        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QString pidFile = dir.filePath(QStringLiteral("pid"));
        // The scripts learn through the environment where to leave their process number. It is set
        // anew for each row, since each has its own directory.
        qputenv("PIDFILE", pidFile.toLocal8Bit());
        const QString helper = dir.filePath(QStringLiteral("helper"));
        // An empty script writes no file, and starting the helper then fails: the row "no helper".
        if (!script.isEmpty()) {
            QVERIFY(safety_write(helper, "#!/bin/sh\n" + script.toUtf8() + "\n"));
        }
        m_log->take();
        VersionCheck check{QStringLiteral("3.0.5"),
                           m_server.base() + QStringLiteral("/body/3.1"),
                           NoticeTexts(noticeTable()),
                           {std::chrono::seconds(1), std::chrono::seconds(1), std::chrono::seconds(1)},
                           helper};
        QList<NoticeState> posted;
        comversio(check, [&posted](const NoticeState &state) { posted.append(state); });

        QCOMPARE(posted, (QList<NoticeState>{kAsking, kFailed}));
        const QStringList lines = m_log->take();
        QCOMPARE(lines.size(), 1);
        QVERIFY2(lines.first().startsWith(log.endsWith(QStringLiteral("...")) ? log.chopped(3) : log),
                 qPrintable(lines.first()));
        // Only scripts that could go on running write this file, so the other rows have nothing to
        // look for.
        if (QFile::exists(pidFile)) {
            const pid_t pid = pid_t(safety_read(pidFile).trimmed().toLong());
            // An unreadable number becomes 0, and kill with 0 addresses the test's own process
            // group, which always exists; alive() would then say nothing about the helper.
            QVERIFY(pid > 0);
            QVERIFY2(!alive(pid), "the helper still runs");
        }
    }

    // The request is written within the helper's time too: a helper that ends without reading a request longer
    // than a pipe holds ends only its run (not the program, by a broken pipe), and one that neither reads nor ends
    // is killed at the time limit.
    void helperNotReadingItsRequest_data()
    {
        QTest::addColumn<QString>("script");
        // The enumerator travels as an int, so its type need not be declared for use in a table.
        QTest::addColumn<int>("end");
        QTest::newRow("closes its input and exits") << "exec 0<&-; exit 0" << int(HelperRun::End::Exited);
        QTest::newRow("exits at once") << "exit 0" << int(HelperRun::End::Exited);
        // It would say that it lived to its end: it must be killed before.
        QTest::newRow("neither reads nor ends") << "echo $$ > \"$PIDFILE\"; i=0; while [ $i -lt 300 ]; do sleep 0.1; "
                                                   "i=$((i + 1)); done; : > \"$PIDFILE.lived\""
                                                << int(HelperRun::End::TimedOut);
    }

    void helperNotReadingItsRequest()
    {
        QFETCH(QString, script);
        QFETCH(int, end);
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QString pidFile = dir.filePath(QStringLiteral("pid"));
        qputenv("PIDFILE", pidFile.toLocal8Bit());
        const QString helper = dir.filePath(QStringLiteral("helper"));
        QVERIFY(safety_write(helper, "#!/bin/sh\n" + script.toUtf8() + "\n"));
        // 4 MiB is far more than a pipe takes in (64 KiB by default on Linux), so writing cannot
        // finish unless the helper reads.
        const std::string request(std::size_t(4) * 1024 * 1024, 'x');

        const HelperRun run = run_helper(helper.toStdString(), request, std::chrono::seconds(2), 1024);
        QCOMPARE(int(run.end), end);
        if (run.end == HelperRun::End::Exited) {
            // The exit status is reported as it was, although most of the request could not be
            // delivered.
            QCOMPARE(run.exitCode, 0);
            QCOMPARE(run.output, std::string());
        }
        if (QFile::exists(pidFile)) {
            const pid_t pid = pid_t(safety_read(pidFile).trimmed().toLong());
            QVERIFY(pid > 0);
            QVERIFY2(!alive(pid), "the helper still runs");
        }
        QVERIFY2(!QFile::exists(pidFile + QStringLiteral(".lived")), "the helper ran past its time");
    }

    // A helper still waiting for its server when the program ends ends with it: here the program is killed while
    // its helper waits on a server that never answers (with the program's own 6 s, 60 s in all).
    void helperEndsWithTheProgram()
    {
        QProcess program;
        // Starts this same executable again; main recognises the option and runs one check instead
        // of the tests.
        program.setProgram(QCoreApplication::applicationFilePath());
        program.setArguments({QStringLiteral("--hold-helper"), m_server.base() + QStringLiteral("/silent")});
        program.start();
        QVERIFY(program.waitForStarted());
        const pid_t holder = pid_t(program.processId());
        QList<pid_t> helpers;
        // The helper appears some time after the program has started, so the search is repeated,
        // and the list is filled again on each try.
        QTRY_VERIFY_WITH_TIMEOUT(!(helpers = children(holder)).isEmpty(), 10000);
        QCOMPARE(helpers.size(), 1);
        // The request shows that the helper is past its start and waiting for the answer. Killing
        // the program earlier would test a different moment.
        QCOMPARE(m_server.waitForRequests(1), QStringList{QStringLiteral("GET /silent UA=") + kUserAgent});
        QVERIFY(alive(helpers.first()));
        program.kill(); // as hard as an end can be: nothing of the program runs after it
        QVERIFY(program.waitForFinished());
        // The helper ends on its own shortly after the program, so this is tried for up to 5 s,
        // far less than the 60 s its own time limit would take.
        QTRY_VERIFY_WITH_TIMEOUT(!alive(helpers.first()), 5000);
    }

  private:
    // The processes whose parent is `parent` (from /proc).
    static QList<pid_t> children(pid_t parent)
    {
        QList<pid_t> found;
        for (const QString &entry : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs)) {
            bool number = false;
            // /proc also has entries that are not processes; their names do not convert to a
            // number and are skipped below.
            const pid_t pid = pid_t(entry.toLong(&number));
            QFile stat(QStringLiteral("/proc/%1/stat").arg(entry));
            if (!number || !stat.open(QIODevice::ReadOnly)) {
                continue;
            }
            const QByteArray text = stat.readAll();
            // The name in parentheses may itself hold blanks or parentheses, so the fields are
            // counted from the last ")". "812 (a b) S 790 1" leaves "S", "790" and "1": the state
            // first, then the parent.
            const QList<QByteArray> fields = text.mid(text.lastIndexOf(')') + 2).split(' ');
            if (fields.size() > 1 && fields.at(1).toLong() == parent && alive(pid)) {
                found.append(pid);
            }
        }
        return found;
    }

    // Running, and not only a zombie left for its new parent to reap.
    static bool alive(pid_t pid)
    {
        // Signal 0 is not delivered; the call only tells whether the process number exists. A
        // zombie still has its number, hence the look at its state below.
        if (::kill(pid, 0) != 0) {
            return false;
        }
        QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
        // The process may have gone between the two calls, in which case there is no file to open.
        if (!stat.open(QIODevice::ReadOnly)) {
            return false;
        }
        const QByteArray text = stat.readAll();
        const qsizetype end = text.lastIndexOf(')');
        // The state is the letter two places after the last ")". Text without a parenthesis counts
        // as alive, so a doubtful reading fails a test that expects the process to be gone.
        return end < 0 || text.mid(end + 2, 1) != "Z";
    }

    static bool safety_write(const QString &path, const QByteArray &content)
    {
        QFile f(path);
        // Succeeds only if every byte was written and the file may be run by its owner. The file
        // is closed on return, before the caller starts it: Linux refuses to execute a file that
        // is open for writing.
        return f.open(QIODevice::WriteOnly) && f.write(content) == content.size() &&
               f.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    }

    static QByteArray safety_read(const QString &path)
    {
        QFile f(path);
        // A file that cannot be opened gives empty content, which callers turn into the number 0
        // and reject.
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }

    // Removed together with its files when the test object is destroyed, which is after
    // cleanupTestCase() has closed the log.
    QTemporaryDir m_logDir;
    QTemporaryDir m_files;
    std::optional<LogReader> m_log;
    VersionServer m_server;
    Listener m_sentinel;
};

// `--hold-helper URL`: a program that runs one check of URL through the helper, to be killed while the helper runs.
int main(int argc, char **argv)
{
    // Looked at before Qt Test sees the arguments, since it would refuse an option it does not
    // know.
    if (argc == 3 && std::strcmp(argv[1], "--hold-helper") == 0) {
        QCoreApplication app(argc, argv);
        VersionCheck check{
            QStringLiteral("3.0.5"), QString::fromLocal8Bit(argv[2]), NoticeTexts(noticeTable()), {}, {}};
        // No function for the states is given: helperEndsWithTheProgram() watches only the
        // processes and the request.
        comversio(check, {});
        return 0;
    }
    QCoreApplication app(argc, argv);
    TestVersionCheck test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}
#include "tst_version_check.moc"
