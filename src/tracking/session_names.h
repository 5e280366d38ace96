#pragma once
// The stored names of a session's project and states. They are data (the database, the checkpoint and the tests read
// them), so they stay as the program has always written them; these constants only give them a name in the code.

#include <QString>

// The project "No": what a session is timed under when no project was chosen. Its time counts in the day's total
// (`tempdia`), but no session row (`temps`) is written for it.
inline const QString kNoProject = QStringLiteral("No");

// The main window's session state (`Toplevel1::porces`); what changes it is in tracking/session_state.h.
// Ready: no session is running (at start, after Stop).
inline const QString kPorcesParat = QStringLiteral("Parat");
// Running: Start began a session.
inline const QString kPorcesMarxa = QStringLiteral("Marxa");
// Stopped automatically: the inactivity watch ends the session; Stop then brings the window to the front.
inline const QString kPorcesStop = QStringLiteral("Stop");
