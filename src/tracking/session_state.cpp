#include "tracking/session_state.h"

SessionStep session_step(const SessionState &state, const SessionEvent &event)
{
    SessionStep step{state, {}};
    SessionState &next = step.state;
    SessionEffects &effects = step.effects;
    switch (event.kind) {
    case SessionEvent::StartUp:
        // Nothing can be chosen or started until the database has been checked and the project list has arrived.
        next.selector = false;
        next.buttons = SessionButtons::None;
        effects.buttons = true;
        break;
    case SessionEvent::ListLoading:
        next.selector = false;
        break;
    case SessionEvent::ListArrived:
        // A list that arrives during a session keeps the selector locked until Stop.
        next.selector = !state.running;
        next.no_projects = event.none_listed;
        // The last project deleted while chosen: nothing is left to start. A running session keeps its project
        // until Stop records it.
        if (event.none_listed && !state.running) {
            next.project = kNoProject;
            next.buttons = SessionButtons::None;
            effects.buttons = true;
        }
        break;
    case SessionEvent::Chosen:
        // The selector is locked during a session: its project is the one Stop records.
        if (state.running) {
            break;
        }
        next.project = event.text;
        next.buttons = event.text.isEmpty() ? SessionButtons::None : SessionButtons::Start;
        effects.buttons = true;
        break;
    case SessionEvent::Start:
        // A second Start would restart the counter and lose the running session's time.
        if (state.running) {
            break;
        }
        // Marxa even when Start is refused: the automatic stop that then comes only sets it back.
        next.porces = kPorcesMarxa;
        if (event.text.isEmpty()) {
            effects.notice = SessionNotice::NoProject;
            break;
        }
        next.project = event.text;
        effects.notice = SessionNotice::Started;
        next.selector = false;
        next.buttons = SessionButtons::Stop;
        effects.buttons = true;
        next.running = true;
        effects.begin = true;
        break;
    case SessionEvent::Moved:
        // The first input after an automatic stop tells the user why the timer no longer runs.
        effects.notice = state.auto_stop_untold;
        next.auto_stop_untold = SessionNotice::None;
        break;
    case SessionEvent::AutoStop:
        // Once per session: the Stop that runs leaves Parat, and the counter already past the threshold waits for
        // the next Start.
        if (state.porces == kPorcesMarxa) {
            next.porces = kPorcesStop;
            effects.stop = true;
        }
        break;
    case SessionEvent::Stop:
        // An automatic stop brings the window in front of the others, where the user sees the stopped session.
        effects.to_front = state.porces == kPorcesStop;
        if (!state.running) {
            next.porces = kPorcesParat;
            break;
        }
        // The state stays an automatic stop's until the session is recorded.
        next.running = false;
        effects.record = true;
        break;
    case SessionEvent::Recorded:
        // The user hears "saved" only once both writes have succeeded, and "not lost" only while the checkpoint
        // holds the whole session; otherwise the window's box says how much of it is kept.
        if (event.saved) {
            effects.notice = SessionNotice::Saved;
        } else if (event.kept) {
            effects.notice = SessionNotice::NotSaved;
        }
        if (state.porces == kPorcesStop) {
            // Told again when the user comes back, with what became of the session.
            if (event.saved) {
                next.auto_stop_untold = SessionNotice::AutoStopped;
            } else if (event.kept) {
                next.auto_stop_untold = SessionNotice::AutoStoppedNotSaved;
            }
        }
        next.porces = kPorcesParat;
        next.selector = true;
        // The session's project is still offered, unless the list has lost its last project meanwhile.
        next.buttons = state.no_projects ? SessionButtons::None : SessionButtons::Start;
        effects.buttons = true;
        break;
    case SessionEvent::Exit:
        // A running session is not thrown away: it is recorded as Stop records it.
        if (state.running) {
            next.running = false;
            effects.record = true;
        }
        break;
    }
    return step;
}

bool offers_project_list(const SessionState &state)
{
    return state.no_projects && !state.running;
}

std::optional<SessionNoticeTexts> session_notice_texts(SessionNotice notice)
{
    switch (notice) {
    case SessionNotice::None:
        return std::nullopt;
    case SessionNotice::Started:
        return SessionNoticeTexts{QStringLiteral("not_start_titol"), QStringLiteral("not_start_text"), 8, true};
    case SessionNotice::NoProject:
        return SessionNoticeTexts{QStringLiteral("not_err_start_titol"), QStringLiteral("not_err_start_text"), 5,
                                  false};
    case SessionNotice::Saved:
        return SessionNoticeTexts{QStringLiteral("not_stop_titol"), QStringLiteral("not_stop_text"), 8, true};
    case SessionNotice::NotSaved:
        return SessionNoticeTexts{QStringLiteral("not_err_stop_titol"), QStringLiteral("not_err_stop_text"), 8, true};
    case SessionNotice::AutoStopped:
        return SessionNoticeTexts{QStringLiteral("not_stop_titol"), QStringLiteral("not_stop_text2"), 3, false};
    case SessionNotice::AutoStoppedNotSaved:
        return SessionNoticeTexts{QStringLiteral("not_err_stop_titol"), QStringLiteral("not_err_stop_text2"), 8, false};
    }
    return std::nullopt;
}

bool tray_offers_last_project(const SessionState &state, const QString &shown, const QString &last,
                              const QStringList &list)
{
    return state.buttons != SessionButtons::Start && !state.running && state.selector && shown.isEmpty() &&
           list.contains(last);
}

QString tray_start_project(const SessionState &state, const QString &shown, const QString &last,
                           const QStringList &list)
{
    if (state.buttons == SessionButtons::Start) {
        return shown;
    }
    return tray_offers_last_project(state, shown, last, list) ? last : QString();
}
