#pragma once
// The tray icon: the state at a glance where the desktop has a tray (the Windows notification area, a freedesktop
// status notifier host or an XEmbed tray on Linux). Its tooltip names the running project and its time or says that
// no session runs; its menu starts the last project, stops, and shows the main window, which a click also shows.
// It runs no timer of its own: the main window hands it each change, during a session at its one-second tick.

#include "shell/texts.h"

#include <QObject>
#include <QString>

#include <functional>
#include <optional>

class QAction;
class QMenu;
class QSystemTrayIcon;
class QWidget;

// What the tray icon shows.
struct TrayState {
    bool running = false;
    QString projecte;  // the running project
    QString temps;     // its time as the project counter shows it
    QString startable; // the project Start would time; empty when Start cannot run
    bool can_stop = false;

    bool operator==(const TrayState &) const = default;
};

// The tooltip for a state: tray_en_marxa with the project and its time, or tray_aturat. Throws TextError when the
// table lacks the text or cannot fill it.
QString tray_tooltip(const TextTable &texts, const TrayState &state);

// A tooltip that shows `text` as it is, markup characters in a project's name included. Where tooltips are drawn by
// the toolkit (Linux), a text that looks like markup would be read as such: it is given as rich text that shows the
// plain text. The Windows notification area shows its tooltips as plain text already.
QString plain_tooltip(const QString &text);

// A menu entry's label that shows `text` as it is: '&' doubled, so it neither vanishes nor makes a mnemonic.
QString plain_menu_text(const QString &text);

class TrayIcon : public QObject
{
  public:
    struct Commands {
        std::function<void()> start;
        std::function<void()> stop;
        std::function<void()> show;
    };

    // The tray icon of `window`, or nullptr where the desktop has no tray (`always` makes one all the same, for
    // tests on a platform without one). Its menu texts come from `texts`.
    static TrayIcon *create(QWidget *window, const TextTable &texts, Commands commands, bool always = false);

    // Shows a state; the same state again changes nothing.
    void set_state(const TrayState &state);
    // The texts of another language (the language switch).
    void set_texts(const TextTable &texts);
    QSystemTrayIcon *icon() const { return m_icon; }
    QMenu *menu() const { return m_menu; }
    QAction *start_action() const { return m_start; }
    QAction *stop_action() const { return m_stop; }
    QAction *show_action() const { return m_show; }

  private:
    TrayIcon(QWidget *window, const TextTable &texts, Commands commands);
    void label_fixed_entries();

    TextTable m_texts;
    Commands m_commands;
    QSystemTrayIcon *m_icon = nullptr;
    QMenu *m_menu = nullptr;
    QAction *m_start = nullptr;
    QAction *m_stop = nullptr;
    QAction *m_show = nullptr;
    std::optional<TrayState> m_state;
};
