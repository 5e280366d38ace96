#pragma once
// The new-version check: asks the version endpoint for the latest released version on a worker thread and tells
// the main window which state its notice (`Label3`) takes. Nothing here touches a widget: every state is data that
// the window applies on the UI thread.

#include "shell/texts.h"

#include <QList>
#include <QString>
#include <Qt>

#include <chrono>
#include <compare>
#include <functional>
#include <optional>
#include <stdexcept>

// A version text that cannot be turned into numbers.
class VersionError : public std::invalid_argument
{
  public:
    using std::invalid_argument::invalid_argument;
};

// A version as its sequence of whole numbers, each held as its decimal digits without leading zeros ("0" for
// zero), so that no piece is ever too long to compare.
using VersionTuple = QList<QString>;

// "3.0.10" -> {"3", "0", "10"}. Every piece must be one or more digits 0-9; an empty piece, a sign, a blank or any
// other character throws VersionError.
VersionTuple versio_a_tupla(const QString &versio_str);

// Element by element from the left by numeric value; when one is a leading part of the other, the shorter is the
// earlier ("3.0.5" < "3.0.5.0").
std::strong_ordering compare_versions(const VersionTuple &a, const VersionTuple &b);

// The states of the new-version notice.
enum class NoticeKind { Created, Asking, Newer, UpToDate, Failed };

// What the notice shows in one state. `text` is plain text, never markup: the label must show it with
// Qt::PlainText, since part of it (the latest version) comes from the endpoint.
struct NoticeState {
    NoticeKind kind = NoticeKind::Created;
    QString text;
    QString colour; // text colour, "#rrggbb"
    Qt::CursorShape cursor = Qt::ArrowCursor;
    bool clickable = false; // only in Newer: a left click makes the pre-update copy, then opens urlact
    QString latest;         // Newer: the latest version text as the endpoint gave it

    bool operator==(const NoticeState &) const = default;
};

// The same state in storage of its own, shared with no other string: what a thread keeps of a state that another
// thread made, so that neither touches the other's reference counts.
NoticeState owned(const NoticeState &state);

// The notice's texts, taken from the main window's text table once, on the UI thread.
class NoticeTexts
{
  public:
    // Throws TextError when a key is missing or `nova_versio_link` names a field other than {verUltim}.
    explicit NoticeTexts(const TextTable &texts);

    NoticeState created() const;                      // `nova_versio`
    NoticeState asking() const;                       // `connectant`
    NoticeState newer(const QString &verUltim) const; // `nova_versio_link`, hand pointer, clickable
    NoticeState upToDate() const;                     // empty
    NoticeState failed() const;                       // `err_connexio` in red

    // The same texts in storage of their own, shared with no other string: for a thread that may outlive the
    // table they came from.
    NoticeTexts owned() const;

  private:
    QString m_nova_versio;
    QString m_connectant;
    QString m_nova_versio_link;
    QString m_err_connexio;
};

struct VersionCheckTimeouts {
    std::chrono::seconds connect{6};  // to set up the connection
    std::chrono::seconds stall{6};    // each wait for the next data: no byte at all for this long
    std::chrono::seconds overall{60}; // the whole exchange, so a trickle cannot keep the thread alive forever
};

// Everything the check reads, copied: the worker may outlive the window that started it.
struct VersionCheck {
    QString versio;                // the local version
    std::optional<QString> urlver; // the endpoint; no value when the setting could not be read
    NoticeTexts texts;
    VersionCheckTimeouts timeouts;
    QString helper; // the request's helper program; empty: the one beside the program
};

// The helper program that makes the request, so that the program itself loads no network or TLS library.
#ifdef Q_OS_WIN
inline constexpr const char *kVersionHelperName = "veltrum-version-check.exe";
#else
inline constexpr const char *kVersionHelperName = "veltrum-version-check";
#endif
// The helper beside the running program (QCoreApplication::applicationDirPath()).
QString version_helper_path();

// The User-Agent sent with the request.
extern const char *const kVersionUserAgent;
// The longest version answer read; a longer body is a failure.
constexpr qsizetype kMaxVersionAnswer = 1024;

// Receives each state of the notice in order; called on the checking thread. The window wraps it in ui_call.
using NoticePost = std::function<void(const NoticeState &)>;

// The check itself, run on the calling thread: posts Asking, asks the endpoint through the helper program, logs a
// failure, then posts exactly one of Newer, UpToDate or Failed. `beforeRequest`, when given, runs between the post
// of Asking and the request. Never throws.
void comversio(const VersionCheck &check, const NoticePost &post, const std::function<void()> &beforeRequest = {});

// Runs comversio on a detached worker thread and returns at once; called on the UI thread. The request itself waits
// until a window of the application is on the screen (at most a few seconds).
void start_version_check(VersionCheck check, const NoticePost &post);
