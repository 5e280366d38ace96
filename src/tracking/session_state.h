#pragma once
// The main window's session without widgets: its state (`porces`, whether a session runs, its project, which of
// Start and Stop the window offers, whether the project selector takes a choice) and what each event does to it.
// The window hands every event to `session_step`, takes the new state, carries out the effects in their order and
// shows the result; the rules of a session live here only.

#include "tracking/session_names.h"

#include <QString>
#include <QStringList>

#include <optional>

// Which of the two buttons the window offers: that one is enabled and drawn as the primary one, the other is
// disabled and drawn as a ghost. None: no project chosen, or the database not checked yet.
enum class SessionButtons { None, Start, Stop };

// The notifications of a session. AutoStoppedNotSaved: an automatic stop whose session could not be saved and
// waits in its checkpoint for the next start.
enum class SessionNotice { None, Started, NoProject, Saved, NotSaved, AutoStopped, AutoStoppedNotSaved };

struct SessionState {
    // porces ("process"): Parat (ready), Marxa (running, or a Start refused for want of a project), Stop (an
    // automatic stop under way, until its session is recorded).
    QString porces = kPorcesParat;
    // A session runs: the timer counts and the ticks add to the counters.
    bool running = false;
    // The chosen project, then the project of the running or last session; the project "No" until one is chosen.
    QString project = kNoProject;
    SessionButtons buttons = SessionButtons::None;
    // The project selector takes a choice (locked during a session and while the project list loads).
    bool selector = true;
    // An automatic stop has ended a session and the user has not been told yet: what the first input after it
    // tells (whether the session was saved or waits in its checkpoint); None when there is nothing to tell.
    SessionNotice auto_stop_untold = SessionNotice::None;
    // The project list last arrived empty: once no session runs, nothing can be chosen, and the project area
    // offers the way to the project list instead of the selector.
    bool no_projects = false;

    bool operator==(const SessionState &) const = default;
};

// What happens to the session.
struct SessionEvent {
    enum Kind {
        StartUp,     // the window is on the screen; the database is being checked
        ListLoading, // a load of the project list begins
        ListArrived, // the project list has arrived in the selector (`none_listed`: it holds no project)
        Chosen,      // a project was chosen in the selector (`text`: the selector's text)
        Start,       // Start (`text`: the selector's text)
        Moved,       // the inactivity watch saw input (the pointer moved, or the system saw a key)
        AutoStop,    // the inactivity counter has reached the threshold
        Stop,        // Stop: the button, the tray, the automatic stop, a command that needs the session recorded
        Recorded,    // the session Stop asked for is recorded (`saved`: today's total and the session both written;
                     // `kept`: what was not written waits whole in its checkpoint, which a full disk may refuse)
        Exit,        // the window goes (the exit command or the window manager's close)
    };
    Kind kind;
    QString text{};
    bool saved = false;
    bool kept = true;
    bool none_listed = false;
};

// What the window does for an event, in this order.
struct SessionEffects {
    // The window comes in front of all others (an automatic stop) until the event has been carried out.
    bool to_front = false;
    // The running session is recorded (the timer paused, today's total and the session written); after a Stop the
    // window then hands over `Recorded` with the outcome.
    bool record = false;
    SessionNotice notice = SessionNotice::None;
    // The buttons are set anew from the state, and the keyboard kept on a control that can take it.
    bool buttons = false;
    // A session begins: the timer from zero, the counter of the session at zero, the first checkpoint.
    bool begin = false;
    // Stop runs at once (the automatic stop).
    bool stop = false;

    bool operator==(const SessionEffects &) const = default;
};

struct SessionStep {
    SessionState state;
    SessionEffects effects;
};

// The state after an event and what the window must do for it.
SessionStep session_step(const SessionState &state, const SessionEvent &event);

// The project area shows the way to the project list: no project listed and no session running (a running
// session's project stays shown until it is recorded).
bool offers_project_list(const SessionState &state);

// A notification's texts: title and message keys of the window's text table, and how long it shows.
struct SessionNoticeTexts {
    QString title_key;
    QString text_key;
    int seconds = 5;
    // The message names the session's project ({projecte}).
    bool names_project = false;
};
// None for SessionNotice::None.
std::optional<SessionNoticeTexts> session_notice_texts(SessionNotice notice);

// What the tray's Start offers. With nothing chosen yet and the selector free, the project recorded last (`last`)
// while it is still in the list (`list`): the tray's Start puts it in the selector first, then starts.
bool tray_offers_last_project(const SessionState &state, const QString &shown, const QString &last,
                              const QStringList &list);
// The project the tray's Start would time: the selector's text (`shown`) while Start is offered, the project
// recorded last as above, or empty when the tray cannot start.
QString tray_start_project(const SessionState &state, const QString &shown, const QString &last,
                           const QStringList &list);
