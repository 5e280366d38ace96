#pragma once
// A main window built in a fresh working directory with the installed text tables, a settings file of the test's
// choosing, a log of its own, and the clock, pointer, notifications, dialogs and desktop at their test seams.

#include "scripted_dialogs.h"
#include "test_support.h"
#include "tracking/autocomplete_combobox.h"
#include "tracking/ui.h"

#include <QDateTime>
#include <QPoint>
#include <QPointer>
#include <QStringList>
#include <QTest>
#include <QUrl>

#include <memory>
#include <optional>
#include <source_location>

// Every window's text table, as start-up leaves them, the Catalan one of the source tree: the secondary windows then
// speak Catalan wherever the test's working directory is.
void use_catalan_texts();

// A secondary window opened over the main window, as its menu opens it, and shown; `what` names it in the warning
// when it is not on the screen in time.
template <typename Window>
Window *open_over(Toplevel1 *main, const char *what)
{
    auto *w = new Window(main, main);
    w->show();
    if (!QTest::qWaitForWindowExposed(w)) {
        qWarning("the %s window was not exposed", what);
    }
    return w;
}

struct Notification {
    QString title;
    QString message;
    int duration;
};

class MainWindowFixture
{
  public:
    // Everything but the window; call build() for it.
    explicit MainWindowFixture(const QList<QPair<QString, std::optional<QString>>> &config = {},
                               const QDateTime &now = QDateTime(QDate(2024, 3, 5), QTime(9, 0)));
    ~MainWindowFixture();

    // Builds the main window with the text table of the settings' language (not shown, no start-up sequence).
    Toplevel1 *build();
    // Runs the start-up sequence and waits for its workers' posts to arrive. When they do not arrive the running
    // test fails at the caller's line and this returns false: call it as QVERIFY(f.startUp()).
    [[nodiscard]] bool startUp(std::source_location where = std::source_location::current());

    Toplevel1 *window() const { return m_window.data(); }

    // Runs SQL through the sqlite3 tool on the database file; returns its output lines. A tool that does not start,
    // does not finish or ends with a non-zero status fails the running test at the caller's line, with its stderr.
    QStringList sql(const QString &statement, std::source_location where = std::source_location::current()) const;
    QString dbPath() const;
    // Adds projects straight into the database; a failure fails the running test at the caller's line.
    void addProjects(const QStringList &names, std::source_location where = std::source_location::current()) const;
    // Lines of the log written since the fixture began.
    QStringList logLines() const;

    WorkDir dir;
    // The session timer's tick interval for build(); a long one leaves every tick to the test.
    double tickInterval = 1.0;
    ScriptedDialogs *dialogs = nullptr;
    QList<Notification> notifications;
    QList<QUrl> opened;
    bool openSucceeds = true;
    QPoint pointer{100, 100};
    int pointerReads = 0;
    bool pointerFails = false;
    // The system's idle time as the window reads it; none, as on a system that does not tell it, by default.
    std::optional<qint64> idle;

  private:
    QPointer<Toplevel1> m_window;
};
