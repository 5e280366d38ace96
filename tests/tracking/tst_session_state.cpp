// The rules of the main window's session without a window: what each event does to the state and what the window
// must do for it, the notifications' texts, and what the tray's Start offers.

#include "tracking/session_state.h"

#include <QTest>

// These tests feed one state and one event at a time to session_step and compare the state and the
// effects it returns with the expected ones. Nothing carries over between rows: each starts from a
// complete state made by the small helpers below, and both sides are turned into text by
// describe() before they are compared. A session is covered as a chain of such rows, where the
// state one row ends in is the state another begins with. The remaining tests check the texts
// chosen for each notice and which project the tray may start.
Q_DECLARE_METATYPE(SessionState)
Q_DECLARE_METATYPE(SessionEvent)
Q_DECLARE_METATYPE(SessionNotice)

namespace {

const QString kAlfa = QStringLiteral("Alfa");
const QString kBeta = QStringLiteral("Beta");

// The states the window goes through.
SessionState make(const QString &porces, bool running, const QString &project, SessionButtons buttons, bool selector,
                  SessionNotice untold = SessionNotice::None)
{
    // The values go in by position, so their order has to follow the members of SessionState. The
    // no_projects flag is not among them; listless() sets it afterwards.
    return {porces, running, project, buttons, selector, untold};
}
// Built, before the start-up.
SessionState built()
{
    return {};
}
// The database being checked: nothing can be chosen or started.
SessionState checking()
{
    return make(kPorcesParat, false, kNoProject, SessionButtons::None, false);
}
// The list has arrived, nothing chosen.
SessionState no_project()
{
    return make(kPorcesParat, false, kNoProject, SessionButtons::None, true);
}
// A notice passed as untold is one the user has yet to hear: it waits in the state until the next
// input event.
SessionState ready(const QString &project, SessionNotice untold = SessionNotice::None)
{
    return make(kPorcesParat, false, project, SessionButtons::Start, true, untold);
}
// While a session runs the selector is locked, so the project being timed cannot be changed under
// it.
SessionState running(const QString &project)
{
    return make(kPorcesMarxa, true, project, SessionButtons::Stop, false);
}
// Stop pressed, the session being recorded.
SessionState recording(const QString &project)
{
    // Only the running flag differs from running(): it is already false while the text stays at
    // Marxa, until the Recorded event brings Parat.
    return make(kPorcesMarxa, false, project, SessionButtons::Stop, false);
}
// The automatic stop under way, before and during the recording.
SessionState auto_stopping(const QString &project)
{
    return make(kPorcesStop, true, project, SessionButtons::Stop, false);
}
// The text kPorcesStop is kept through the recording, and it is how the Recorded event can tell an
// automatic stop from a pressed one.
SessionState auto_recording(const QString &project)
{
    return make(kPorcesStop, false, project, SessionButtons::Stop, false);
}
// Start with an empty selector: Marxa, and nothing runs.
SessionState refused()
{
    // The text says Marxa but running is false. The rows below use this state to show which rules
    // look at the text and which at the flag.
    return make(kPorcesMarxa, false, kNoProject, SessionButtons::None, true);
}

// The same state after a project list without a project has arrived.
SessionState listless(SessionState state)
{
    // The state was passed by value, so the flag is set on a copy and the helper can wrap any
    // other state.
    state.no_projects = true;
    return state;
}

SessionEvent list_arrived(bool empty)
{
    // The members not named here keep their defaults, so the event carries no project text.
    return {.kind = SessionEvent::ListArrived, .none_listed = empty};
}

SessionEvent happens(SessionEvent::Kind kind, const QString &text = {})
{
    return {kind, text};
}
// The kept flag says whether the checkpoint holds the session. It makes a difference in the rows
// where saved is false: with kept true the user is told NotSaved, with kept false no notice is
// given.
SessionEvent recorded(bool saved, bool kept = true)
{
    return {SessionEvent::Recorded, {}, saved, kept};
}

// Indexed by the number of a SessionNotice, so the names must stand in the order of the enum, and
// a new notice needs its name here at the same place.
const char *const kNotices[] = {"none",     "Started",     "NoProject",          "Saved",
                                "NotSaved", "AutoStopped", "AutoStoppedNotSaved"};

// Gives the state as one line, so that a failed comparison shows both states in words.
// ready(kAlfa, SessionNotice::AutoStopped), for example, ends in "idle project=Alfa buttons=Start
// selector untold=AutoStopped". A member added to SessionState has to be added here too, or the
// rows cannot tell two states apart by it.
QString describe(const SessionState &s)
{
    // Indexed by the number of a SessionButtons value, in the order of that enum.
    static const char *const buttons[] = {"none", "Start", "Stop"};
    QStringList parts = {s.porces, s.running ? QStringLiteral("running") : QStringLiteral("idle"),
                         QStringLiteral("project=") + s.project,
                         QStringLiteral("buttons=") + QLatin1String(buttons[int(s.buttons)]),
                         s.selector ? QStringLiteral("selector") : QStringLiteral("locked")};
    if (s.auto_stop_untold != SessionNotice::None) {
        parts.append(QStringLiteral("untold=") + QLatin1String(kNotices[int(s.auto_stop_untold)]));
    }
    if (s.no_projects) {
        parts.append(QStringLiteral("no projects"));
    }
    return parts.join(QLatin1Char(' '));
}

// The words come in a fixed order: front, record, notice, buttons, begin, stop. The effects column
// of step_data() has to be written in that same order, as in "notice=Started buttons begin",
// because the two are compared as plain text.
QString describe(const SessionEffects &e)
{
    QStringList parts;
    if (e.to_front) {
        parts.append(QStringLiteral("front"));
    }
    if (e.record) {
        parts.append(QStringLiteral("record"));
    }
    if (e.notice != SessionNotice::None) {
        parts.append(QStringLiteral("notice=") + QLatin1String(kNotices[int(e.notice)]));
    }
    if (e.buttons) {
        parts.append(QStringLiteral("buttons"));
    }
    if (e.begin) {
        parts.append(QStringLiteral("begin"));
    }
    if (e.stop) {
        parts.append(QStringLiteral("stop"));
    }
    return parts.isEmpty() ? QStringLiteral("nothing") : parts.join(QLatin1Char(' '));
}

} // namespace

class TestSessionState : public QObject
{
    Q_OBJECT

  private slots:
    void step_data();
    void step();
    void notices_data();
    void notices();
    void trayStart_data();
    void trayStart();
};

// The rows can be read as paths. A plain session goes from ready() by Start to running(), by Stop
// to recording() and by Recorded back to ready(). An automatic stop goes from running() to
// auto_stopping(), auto_recording() and then ready() with an untold notice.
void TestSessionState::step_data()
{
    QTest::addColumn<SessionState>("from");
    QTest::addColumn<SessionEvent>("event");
    QTest::addColumn<SessionState>("to");
    QTest::addColumn<QString>("effects");

    // The start-up and the project list.
    QTest::newRow("start-up locks the selector and both buttons")
        << built() << happens(SessionEvent::StartUp) << checking() << "buttons";
    QTest::newRow("the list frees the selector")
        << checking() << happens(SessionEvent::ListArrived) << no_project() << "nothing";
    // Start stays in the state while the list loads, so the choice does not have to be made again
    // when the list arrives.
    QTest::newRow("a reload locks the selector, the choice stays")
        << ready(kAlfa) << happens(SessionEvent::ListLoading)
        << make(kPorcesParat, false, kAlfa, SessionButtons::Start, false) << "nothing";
    // An arriving list normally frees the selector; here the running session keeps it locked.
    QTest::newRow("a reload during a session keeps the selector locked")
        << running(kAlfa) << happens(SessionEvent::ListArrived) << running(kAlfa) << "nothing";
    // The buttons are to be set even though they were None before and stay None.
    QTest::newRow("the first start: no project listed")
        << checking() << list_arrived(true) << listless(no_project()) << "buttons";
    // The chosen project was the last one, and is deleted: Start has nothing left to time.
    QTest::newRow("the last project deleted while chosen")
        << make(kPorcesParat, false, kAlfa, SessionButtons::Start, false) << list_arrived(true)
        << listless(no_project()) << "buttons";
    // The empty list is only remembered in no_projects. It takes effect once the session has been
    // recorded, as the next row shows.
    QTest::newRow("the last project deleted during a session: it runs on")
        << running(kAlfa) << list_arrived(true) << listless(running(kAlfa)) << "nothing";
    // Compared with a normal recording, the project stays Alfa and the selector is freed, but the
    // buttons become None instead of Start.
    QTest::newRow("that session recorded: nothing left to start")
        << listless(recording(kAlfa)) << recorded(true)
        << listless(make(kPorcesParat, false, kAlfa, SessionButtons::None, true)) << "notice=Saved buttons";
    QTest::newRow("that session stopped automatically")
        << listless(auto_recording(kAlfa)) << recorded(true)
        << listless(make(kPorcesParat, false, kAlfa, SessionButtons::None, true, SessionNotice::AutoStopped))
        << "notice=Saved buttons";
    // A list with a project in it clears no_projects. Start is still not offered, since no project
    // has been chosen.
    QTest::newRow("a project added again: still nothing chosen")
        << listless(no_project()) << list_arrived(false) << no_project() << "nothing";
    // The starting state has its selector locked, as a reload leaves it; the arriving list frees
    // it and keeps Alfa with its Start.
    QTest::newRow("a project deleted while another stays listed: the choice stays")
        << make(kPorcesParat, false, kAlfa, SessionButtons::Start, false) << list_arrived(false) << ready(kAlfa)
        << "nothing";

    // Choosing.
    QTest::newRow("a project chosen: Start offered")
        << no_project() << happens(SessionEvent::Chosen, kAlfa) << ready(kAlfa) << "buttons";
    QTest::newRow("another project chosen")
        << ready(kAlfa) << happens(SessionEvent::Chosen, kBeta) << ready(kBeta) << "buttons";
    // The state takes over the empty text as its project, so the earlier Alfa cannot be started by
    // mistake.
    QTest::newRow("an empty choice: no button offered")
        << ready(kAlfa) << happens(SessionEvent::Chosen)
        << make(kPorcesParat, false, QString(), SessionButtons::None, true) << "buttons";
    QTest::newRow("a choice during a session changes nothing")
        << running(kAlfa) << happens(SessionEvent::Chosen, kBeta) << running(kAlfa) << "nothing";

    // Start.
    QTest::newRow("Start from Parat") << ready(kAlfa) << happens(SessionEvent::Start, kAlfa) << running(kAlfa)
                                      << "notice=Started buttons begin";
    // The text carried by the event wins over the project in the state: Alfa was chosen, the event
    // says Beta, and Beta is timed.
    QTest::newRow("Start times the selector's text")
        << ready(kAlfa) << happens(SessionEvent::Start, kBeta) << running(kBeta) << "notice=Started buttons begin";
    // No begin is asked for, so no timing starts, yet the text still moves to Marxa. The selector
    // stays free, so a project can be chosen next.
    QTest::newRow("Start with no project")
        << no_project() << happens(SessionEvent::Start) << refused() << "notice=NoProject";
    QTest::newRow("Start while running is ignored")
        << running(kAlfa) << happens(SessionEvent::Start, kBeta) << running(kAlfa) << "nothing";

    // Stop pressed.
    QTest::newRow("Stop from Marxa records")
        << running(kAlfa) << happens(SessionEvent::Stop) << recording(kAlfa) << "record";
    // Stopping takes two events. Stop only asks for the recording; its outcome comes back in
    // Recorded, and only then do the text, the buttons and the selector change.
    QTest::newRow("the recorded Stop ends in Parat")
        << recording(kAlfa) << recorded(true) << ready(kAlfa) << "notice=Saved buttons";
    QTest::newRow("a Stop whose save failed")
        << recording(kAlfa) << recorded(false) << ready(kAlfa) << "notice=NotSaved buttons";
    // The disk took no checkpoint either: no notice says "not lost" (the window's box says what is kept).
    QTest::newRow("a Stop whose session its checkpoint does not keep")
        << recording(kAlfa) << recorded(false, false) << ready(kAlfa) << "buttons";
    // Nothing was running, so no recording is asked for; otherwise a second Stop could record the
    // same session again.
    QTest::newRow("Stop with no session only sets Parat")
        << ready(kAlfa) << happens(SessionEvent::Stop) << ready(kAlfa) << "nothing";
    // The text goes back from Marxa to Parat, and there is no session to record.
    QTest::newRow("Stop after a refused Start")
        << refused() << happens(SessionEvent::Stop) << no_project() << "nothing";

    // The automatic stop.
    QTest::newRow("the threshold in Marxa: Stop runs at once")
        << running(kAlfa) << happens(SessionEvent::AutoStop) << auto_stopping(kAlfa) << "stop";
    QTest::newRow("the threshold when stopped changes nothing")
        << ready(kAlfa) << happens(SessionEvent::AutoStop) << ready(kAlfa) << "nothing";
    // The threshold goes by the text, not by the running flag: Marxa is enough to bring on the
    // automatic stop even though nothing is being timed.
    QTest::newRow("the threshold after a refused Start")
        << refused() << happens(SessionEvent::AutoStop)
        << make(kPorcesStop, false, kNoProject, SessionButtons::None, true) << "stop";
    // The same Stop event gives only "record" when the text is Marxa. Under kPorcesStop it also
    // brings the window to the front.
    QTest::newRow("the automatic stop's Stop: in front, recorded")
        << auto_stopping(kAlfa) << happens(SessionEvent::Stop) << auto_recording(kAlfa) << "front record";
    // Two notices come out of one recording: Saved is given at once, and AutoStopped is left in
    // the state for the moment the user is back.
    QTest::newRow("the automatic stop recorded: told at the next input")
        << auto_recording(kAlfa) << recorded(true) << ready(kAlfa, SessionNotice::AutoStopped)
        << "notice=Saved buttons";
    // What the user hears on coming back must not say "saved" when the session is only in its checkpoint.
    QTest::newRow("the automatic stop whose save failed")
        << auto_recording(kAlfa) << recorded(false) << ready(kAlfa, SessionNotice::AutoStoppedNotSaved)
        << "notice=NotSaved buttons";
    // Nothing is left untold either, so the next input does not bring up a message about a session
    // that was not kept.
    QTest::newRow("the automatic stop whose session its checkpoint does not keep")
        << auto_recording(kAlfa) << recorded(false, false) << ready(kAlfa) << "buttons";
    // This finishes the automatic stop that followed a refused Start: the window comes to the
    // front, and without a session there is no record.
    QTest::newRow("the automatic stop with no session")
        << make(kPorcesStop, false, kNoProject, SessionButtons::None, true) << happens(SessionEvent::Stop)
        << no_project() << "front";
    // The notice moves from the state into the effects. The state is then without one, so further
    // input events stay silent.
    QTest::newRow("input after an automatic stop tells it once")
        << ready(kAlfa, SessionNotice::AutoStopped) << happens(SessionEvent::Moved) << ready(kAlfa)
        << "notice=AutoStopped";
    QTest::newRow("input after an automatic stop whose save failed")
        << ready(kAlfa, SessionNotice::AutoStoppedNotSaved) << happens(SessionEvent::Moved) << ready(kAlfa)
        << "notice=AutoStoppedNotSaved";
    QTest::newRow("input otherwise tells nothing")
        << running(kAlfa) << happens(SessionEvent::Moved) << running(kAlfa) << "nothing";

    // The window goes.
    QTest::newRow("exit during a session records it")
        << running(kAlfa) << happens(SessionEvent::Exit) << recording(kAlfa) << "record";
    // Exit asks for a recording only while a session runs; a session already recorded is not
    // written a second time.
    QTest::newRow("exit with no session records nothing")
        << ready(kAlfa) << happens(SessionEvent::Exit) << ready(kAlfa) << "nothing";
}

void TestSessionState::step()
{
    QFETCH(SessionState, from);
    QFETCH(SessionEvent, event);
    QFETCH(SessionState, to);
    QFETCH(QString, effects);
    const SessionStep step = session_step(from, event);
    // State and effects are compared separately, so a failure shows which of the two went wrong.
    QCOMPARE(describe(step.state), describe(to));
    QCOMPARE(describe(step.effects), effects);
}

// Titles and texts are keys, not the words shown. The automatic notices share their title key with
// the ordinary ones and differ in the text key: AutoStopped has the title of Saved but
// "not_stop_text2", and it does not name the project.
void TestSessionState::notices_data()
{
    QTest::addColumn<SessionNotice>("notice");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("seconds");
    QTest::addColumn<bool>("namesProject");
    QTest::newRow("Started") << SessionNotice::Started << "not_start_titol"
                             << "not_start_text" << 8 << true;
    QTest::newRow("NoProject") << SessionNotice::NoProject << "not_err_start_titol"
                               << "not_err_start_text" << 5 << false;
    QTest::newRow("Saved") << SessionNotice::Saved << "not_stop_titol"
                           << "not_stop_text" << 8 << true;
    QTest::newRow("NotSaved") << SessionNotice::NotSaved << "not_err_stop_titol"
                              << "not_err_stop_text" << 8 << true;
    QTest::newRow("AutoStopped") << SessionNotice::AutoStopped << "not_stop_titol"
                                 << "not_stop_text2" << 3 << false;
    QTest::newRow("AutoStoppedNotSaved") << SessionNotice::AutoStoppedNotSaved << "not_err_stop_titol"
                                         << "not_err_stop_text2" << 8 << false;
}

void TestSessionState::notices()
{
    QFETCH(SessionNotice, notice);
    QFETCH(QString, title);
    QFETCH(QString, text);
    QFETCH(int, seconds);
    QFETCH(bool, namesProject);
    const std::optional<SessionNoticeTexts> texts = session_notice_texts(notice);
    // The texts are optional, so this check has to come before they are read below.
    QVERIFY(texts);
    QCOMPARE(texts->title_key, title);
    QCOMPARE(texts->text_key, text);
    QCOMPARE(texts->seconds, seconds);
    QCOMPARE(texts->names_project, namesProject);
    // None is the one value without texts, so a caller has to test the result before showing a
    // notice.
    QVERIFY(!session_notice_texts(SessionNotice::None));
}

// A chosen project comes first. The last recorded one is offered only when the selector is free
// and empty and that project is still listed. The last column is true just where the project
// offered is that last one, because the selector must then be filled with it.
void TestSessionState::trayStart_data()
{
    QTest::addColumn<SessionState>("state");
    QTest::addColumn<QString>("shown");
    QTest::addColumn<QString>("last");
    QTest::addColumn<QString>("startable");
    QTest::addColumn<bool>("fillsSelector");
    // The list offered holds Alfa and Beta.
    QTest::newRow("a project chosen") << ready(kAlfa) << kAlfa << kBeta << kAlfa << false;
    QTest::newRow("nothing chosen: the last recorded") << no_project() << QString() << kBeta << kBeta << true;
    QTest::newRow("the last recorded is no longer listed")
        << no_project() << QString() << QStringLiteral("Gamma") << QString() << false;
    QTest::newRow("nothing recorded yet") << no_project() << QString() << QString() << QString() << false;
    // The text in the selector blocks the fallback: Beta is not offered while the selector shows
    // Alfa, and Alfa itself was never chosen.
    QTest::newRow("a text shown but not chosen") << no_project() << kAlfa << kBeta << QString() << false;
    // The list passed in holds Beta even in this row, so it is the locked selector of the state
    // that must hold the offer back.
    QTest::newRow("the list not arrived") << checking() << QString() << kBeta << QString() << false;
    QTest::newRow("during a session") << running(kAlfa) << kAlfa << kBeta << QString() << false;
    // The text is Marxa here, but nothing runs and the selector is free, so the last project can
    // be offered as if nothing had been started.
    QTest::newRow("after a refused Start") << refused() << QString() << kBeta << kBeta << true;
}

void TestSessionState::trayStart()
{
    QFETCH(SessionState, state);
    QFETCH(QString, shown);
    QFETCH(QString, last);
    QFETCH(QString, startable);
    QFETCH(bool, fillsSelector);
    const QStringList list = {kAlfa, kBeta};
    // Both functions get the same arguments and have to agree: if only one of them took the last
    // project, the tray would offer a project the selector does not hold, or the reverse.
    QCOMPARE(tray_start_project(state, shown, last, list), startable);
    QCOMPARE(tray_offers_last_project(state, shown, last, list), fillsSelector);
}

QTEST_GUILESS_MAIN(TestSessionState)
#include "tst_session_state.moc"
