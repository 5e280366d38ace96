#include "safety/version_check.h"

#include "shell/colours.h"
#include "shell/files.h"
#include "shell/log.h"
#include "shell/when_shown.h"
#include "shell/workers.h"

#include <QByteArray>
#include <QStringDecoder>

#include "safety/helper_process.h"

#include <QCoreApplication>
#include <QDir>

#include <algorithm>
#include <filesystem>
#include <future>
#include <memory>
#include <string>

const char *const kVersionUserAgent = "Mozilla/5.0 (Windows NT 10.0; Win64; x64) AppleWebKit/537.36 (KHTML, like "
                                      "Gecko) Chrome/74.0 Safari/537.36";

namespace {

const QString kAccent = QLatin1String(colours::kAccent);
const QString kRed = QLatin1String(colours::kError);
// How much of a transfer's failure text the log shows.
constexpr qsizetype kMaxFailureShown = 256;
// The longest answer read from the helper: the body and a line of its own.
constexpr std::size_t kMaxHelperAnswer = std::size_t(kMaxVersionAnswer) + 1024;
// How long the check waits for the window to show before it starts its request anyway.
constexpr std::chrono::seconds kWaitForWindow{2};
// How long past the overall time-out a helper may take to end before it is killed.
constexpr std::chrono::seconds kHelperGrace{5};

bool isAsciiDigit(QChar c)
{
    return c >= QLatin1Char('0') && c <= QLatin1Char('9');
}

// Outside text as it may stand in a log line: one line, not too long.
QString forLog(const QString &text, qsizetype shownLength = 40)
{
    QString shown;
    for (const QChar c : text.left(shownLength)) {
        if (c.category() == QChar::Other_Control || c == QChar::LineSeparator || c == QChar::ParagraphSeparator) {
            shown += QStringLiteral("\\u%1").arg(c.unicode(), 4, 16, QLatin1Char('0'));
        } else {
            shown += c;
        }
    }
    if (text.size() > shownLength) {
        shown += QStringLiteral("...");
    }
    return shown;
}

// How one attempt ended.
struct Answer {
    enum Kind { Version, Status, Failure } kind = Failure;
    QString text; // Version: the version text; Failure: what went wrong
    long status = 0;
};

Answer failure(const QString &why)
{
    return {Answer::Failure, why, 0};
}

// The helper's answer as the check reads it (the helper program's own file says what it writes).
Answer read_helper_answer(const std::string &output, const QString &urlver)
{
    const std::size_t lineEnd = output.find('\n');
    if (lineEnd == std::string::npos) {
        return failure(QStringLiteral("the version helper gave no answer"));
    }
    const QByteArray kind = QByteArray::fromStdString(output.substr(0, lineEnd));
    const QByteArray rest = QByteArray::fromStdString(output.substr(lineEnd + 1));
    if (kind == "toolong") {
        return failure(QStringLiteral("the version answer is longer than %1 bytes").arg(kMaxVersionAnswer));
    }
    if (kind == "malformed") {
        return failure(
            QStringLiteral("malformed version address '%1': %2").arg(forLog(urlver, 200), QString::fromUtf8(rest)));
    }
    if (kind == "failed") {
        return failure(forLog(QString::fromUtf8(rest).trimmed(), kMaxFailureShown));
    }
    bool number = false;
    const long status = kind.startsWith("status ") ? kind.mid(7).toLong(&number) : 0;
    if (!number) {
        return failure(
            QStringLiteral("the version helper gave an answer it should not: %1").arg(forLog(QString::fromUtf8(kind))));
    }
    if (status >= 300 || status < 200) {
        return failure(QStringLiteral("HTTP status %1").arg(status));
    }
    if (status != 200) {
        return {Answer::Status, QString(), status};
    }
    if (rest.size() > kMaxVersionAnswer) {
        return failure(QStringLiteral("the version answer is longer than %1 bytes").arg(kMaxVersionAnswer));
    }
    QStringDecoder decoder(QStringDecoder::Utf8,
                           QStringDecoder::Flag::Stateless | QStringDecoder::Flag::ConvertInitialBom);
    const QString decoded = decoder.decode(rest);
    if (decoder.hasError()) {
        return failure(QStringLiteral("the version answer is not UTF-8"));
    }
    return {Answer::Version, decoded.trimmed(), status};
}

// One GET on the endpoint, with only the User-Agent set by us, made by the helper program.
Answer ask(const std::optional<QString> &urlver, const VersionCheckTimeouts &timeouts, const QString &helper)
{
    if (!urlver || urlver->isEmpty()) {
        return failure(QStringLiteral("no version address"));
    }
    if (urlver->contains(QChar(0))) {
        return failure(QStringLiteral("malformed version address"));
    }
    const std::string address = urlver->toStdString();
    const std::string request =
        std::to_string(timeouts.connect.count()) + ' ' + std::to_string(timeouts.stall.count()) + ' ' +
        std::to_string(timeouts.overall.count()) + ' ' + std::to_string(address.size()) + '\n' + address;
    // The helper ends its own transfer at the overall time-out; this bound is for a helper that does not.
    const auto limit = std::chrono::duration_cast<std::chrono::milliseconds>(timeouts.overall + kHelperGrace);
    const HelperRun run = run_helper(native_path(helper), request, limit, kMaxHelperAnswer);
    switch (run.end) {
    case HelperRun::End::Exited:
        if (run.exitCode != 0) {
            return failure(QStringLiteral("the version helper %1 ended with status %2").arg(helper).arg(run.exitCode));
        }
        return read_helper_answer(run.output, *urlver);
    case HelperRun::End::NotStarted:
        return failure(QString::fromLocal8Bit(run.error.c_str()));
    case HelperRun::End::TimedOut:
        return failure(QStringLiteral("the version helper did not answer within %1 s")
                           .arg(std::chrono::duration_cast<std::chrono::seconds>(limit).count()));
    case HelperRun::End::TooLong:
        return failure(QStringLiteral("the version helper's answer is longer than %1 bytes").arg(kMaxHelperAnswer));
    case HelperRun::End::Crashed:
        break;
    }
    return failure(QStringLiteral("the version helper %1 %2").arg(helper, QString::fromLocal8Bit(run.error.c_str())));
}

} // namespace

VersionTuple versio_a_tupla(const QString &versio_str)
{
    VersionTuple numbers;
    const QStringList pieces = versio_str.split(QLatin1Char('.'));
    for (const QString &piece : pieces) {
        if (piece.isEmpty() || !std::all_of(piece.begin(), piece.end(), isAsciiDigit)) {
            throw VersionError(QStringLiteral("'%1' is not a version: '%2' is not a whole number")
                                   .arg(forLog(versio_str), forLog(piece))
                                   .toStdString());
        }
        qsizetype first = 0;
        while (first + 1 < piece.size() && piece.at(first) == QLatin1Char('0')) {
            ++first;
        }
        numbers.append(piece.mid(first));
    }
    return numbers;
}

std::strong_ordering compare_versions(const VersionTuple &a, const VersionTuple &b)
{
    const qsizetype common = std::min(a.size(), b.size());
    for (qsizetype i = 0; i < common; ++i) {
        const QString &x = a.at(i);
        const QString &y = b.at(i);
        // Without leading zeros, the longer number is the larger; of equal length, the digits decide.
        if (x.size() != y.size()) {
            return x.size() <=> y.size();
        }
        const int c = QString::compare(x, y);
        if (c != 0) {
            return c <=> 0;
        }
    }
    return a.size() <=> b.size();
}

NoticeTexts::NoticeTexts(const TextTable &texts)
    : m_nova_versio(texts.get(QStringLiteral("nova_versio")))
    , m_connectant(texts.get(QStringLiteral("connectant")))
    , m_nova_versio_link(texts.get(QStringLiteral("nova_versio_link")))
    , m_err_connexio(texts.get(QStringLiteral("err_connexio")))
{
    // Filling it once here means it cannot fail later on the worker thread.
    fill(m_nova_versio_link, {{QStringLiteral("verUltim"), QString()}});
}

NoticeState NoticeTexts::created() const
{
    return {NoticeKind::Created, m_nova_versio, kAccent, Qt::ArrowCursor, false, QString()};
}

NoticeState NoticeTexts::asking() const
{
    return {NoticeKind::Asking, m_connectant, kAccent, Qt::ArrowCursor, false, QString()};
}

NoticeState NoticeTexts::newer(const QString &verUltim) const
{
    return {NoticeKind::Newer,
            fill(m_nova_versio_link, {{QStringLiteral("verUltim"), verUltim}}),
            kAccent,
            Qt::PointingHandCursor,
            true,
            verUltim};
}

NoticeState NoticeTexts::upToDate() const
{
    return {NoticeKind::UpToDate, QString(), kAccent, Qt::ArrowCursor, false, QString()};
}

NoticeState NoticeTexts::failed() const
{
    return {NoticeKind::Failed, m_err_connexio, kRed, Qt::ArrowCursor, false, QString()};
}

void comversio(const VersionCheck &check, const NoticePost &post, const std::function<void()> &beforeRequest)
{
    const auto send = [&post](const NoticeState &state) {
        try {
            if (post) {
                post(state);
            }
        } catch (...) {
            // The window is gone or cannot take the post: nothing more to tell.
        }
    };
    try {
        send(check.texts.asking());
        if (beforeRequest) {
            beforeRequest();
        }
        const Answer answer =
            ask(check.urlver, check.timeouts, check.helper.isEmpty() ? version_helper_path() : check.helper);
        if (answer.kind == Answer::Status) {
            logger().error(QStringLiteral("Error en obtenir la versió actual: %1").arg(answer.status));
            send(check.texts.failed());
            return;
        }
        if (answer.kind == Answer::Failure) {
            logger().error(QStringLiteral("ERROR DE CONNEXIO: %1").arg(answer.text));
            send(check.texts.failed());
            return;
        }
        const QString &verUltim = answer.text;
        if (compare_versions(versio_a_tupla(check.versio), versio_a_tupla(verUltim)) < 0) {
            send(check.texts.newer(verUltim));
        } else {
            send(check.texts.upToDate());
        }
    } catch (const std::exception &e) {
        logger().error(QStringLiteral("ERROR DE CONNEXIO: %1").arg(QString::fromUtf8(e.what())));
        send(check.texts.failed());
    } catch (...) {
        logger().error(QStringLiteral("ERROR DE CONNEXIO: unknown failure"));
        send(check.texts.failed());
    }
}

namespace {
// A copy that shares no storage with the original, so the worker never touches the reference count of a string
// that the UI thread may replace (run-time settings, text tables) while the worker lives on.
QString own_text(const QString &text)
{
    return QString(text.constData(), text.size());
}
} // namespace

NoticeState owned(const NoticeState &state)
{
    NoticeState copy = state;
    copy.text = own_text(state.text);
    copy.colour = own_text(state.colour);
    copy.latest = own_text(state.latest);
    return copy;
}

NoticeTexts NoticeTexts::owned() const
{
    NoticeTexts copy = *this;
    for (QString *text : {&copy.m_nova_versio, &copy.m_connectant, &copy.m_nova_versio_link, &copy.m_err_connexio}) {
        *text = own_text(*text);
    }
    return copy;
}

QString version_helper_path()
{
    return QDir(QCoreApplication::applicationDirPath()).filePath(QLatin1String(kVersionHelperName));
}

void start_version_check(VersionCheck check, const NoticePost &post)
{
    // Found here, on the UI thread, where the application's folder is known.
    check.helper = own_text(check.helper.isEmpty() ? version_helper_path() : check.helper);
    check.versio = own_text(check.versio);
    if (check.urlver) {
        check.urlver = own_text(*check.urlver);
    }
    check.texts = check.texts.owned();
    const NoticeState failed = check.texts.failed();
    // The request's helper is started once the window is on the screen, so that starting it takes nothing from the
    // start-up; a window that does not show within kWaitForWindow does not hold the check back longer.
    auto shown = std::make_shared<std::promise<void>>();
    std::shared_future<void> windowShown = shown->get_future().share();
    try {
        start_worker([check = std::move(check), post, windowShown] {
            comversio(check, post, [&windowShown] { windowShown.wait_for(kWaitForWindow); });
        });
        when_window_shown([shown] { shown->set_value(); }, kWaitForWindow);
    } catch (const std::exception &e) {
        logger().error(QStringLiteral("ERROR DE CONNEXIO: %1").arg(QString::fromUtf8(e.what())));
        if (post) {
            post(failed);
        }
    }
}
