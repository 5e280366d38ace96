#pragma once
// The main window's frame and its tracking area: the two counters in their frames, the date and clock labels, the
// project selector, Start and Stop with their looks for the session's buttons, and the date line's weekday names.

#include "shell/texts.h"
#include "tracking/session_state.h"

#include <QDate>
#include <QString>

class AutocompleteCombobox;
class QFrame;
class QLabel;
class QMainWindow;
class QPushButton;
class QWidget;

// The glyphs before the Start and Stop texts.
inline const QString kStartGlyph = QStringLiteral("\u25B6  ");
inline const QString kStopGlyph = QStringLiteral("\u25A0  ");

// The tracking area's widgets, named as the main window keeps them.
struct TrackingWidgets {
    QFrame *Frame1 = nullptr; // the session's time: Label2 above temps_proj
    QLabel *Label2 = nullptr;
    QLabel *temps_proj = nullptr;
    QFrame *Frame1_4 = nullptr; // the day's time: Label2_5 above temps_dia
    QLabel *Label2_5 = nullptr;
    QLabel *temps_dia = nullptr;
    QLabel *data_txt = nullptr;
    QLabel *rellotge_txt = nullptr;
    QLabel *Label6 = nullptr; // the caption "Project" above the selector
    AutocompleteCombobox *projectes = nullptr;
    QPushButton *btn_start = nullptr;
    QPushButton *btn_stop = nullptr;
};

// The main window's title, fixed central area and background, and the buttons' style sheet.
void set_up_main_frame(QMainWindow &window);
// The window's icon, from img/veltrum.ico beside the program (each of its sizes decoded and handed to the window
// system); none where the file cannot be read.
void set_program_icon(QWidget &window);
// Places the tracking area's widgets in `area` with their texts from `texts`; nothing is connected. Throws TextError
// when a text is missing.
TrackingWidgets build_tracking_widgets(QWidget *area, const TextTable &texts);
// Start and Stop as the session offers them: the one offered enabled and in its primary look, the other ghosted.
void show_buttons(QPushButton *start, QPushButton *stop, SessionButtons buttons);
// The weekday name of a date for a language code ("ca_ES", "es_ES"; English for any other).
QString weekday_name(const QDate &date, const QString &lang);
