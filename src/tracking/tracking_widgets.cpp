/*
 * Builds the fixed parts of the main window and keeps its two session buttons in step with the
 * state. The frame set-up gives the window its central area, size limits and colours; the builder
 * then fills an area with frames, labels, selector and buttons and returns pointers to them. The
 * button function later works on two of those pointers, so it needs the builder to have run. The
 * weekday names are a plain lookup that depends on none of this.
 */
#include "tracking/tracking_widgets.h"

#include "shell/ico_icon.h"
#include "shell/look.h"
#include "shell/placer.h"
#include "tracking/autocomplete_combobox.h"

#include <QCoreApplication>
#include <QFrame>
#include <QIcon>
#include <QLabel>
#include <QMainWindow>
#include <QPushButton>

using look::arial;
using look::make_frame;
using look::make_label;
using look::set_button_style;

// The sheet's background rule reaches the window only if its object name is Toplevel1, which is
// not set here. The colour is filled into the first rule before the button sheet is appended, so a
// percent sign in the button sheet is never taken as a placeholder.
void set_up_main_frame(QMainWindow &window)
{
    window.setWindowTitle(look::kTitle);
    auto *central = new QWidget(&window);
    // The sheet below selects the central area by this name; renaming it in one place only would
    // lose its background.
    central->setObjectName(QStringLiteral("central"));
    // The area keeps this size while the window may be made smaller or larger within the limits
    // below.
    central->setFixedSize(511, 258);
    window.setCentralWidget(central);
    window.setMinimumSize(120, 1);
    window.setMaximumSize(1370, 729);
    QPalette pal = window.palette();
    pal.setColor(QPalette::Window, look::kBackground);
    window.setPalette(pal);
    // The flat theme itself is the application's, set once at start. One sheet, read once: each sheet set is
    // parsed anew.
    window.setStyleSheet(QStringLiteral("QMainWindow#Toplevel1, QWidget#central { background-color: %1; }")
                             .arg(QLatin1String(look::kBackgroundName)) +
                         look::button_style_sheet());
}

void set_program_icon(QWidget &window)
{
    // Looked up beside the executable, so the directory the program was started from does not
    // matter. If no icon can be made from the file, the window keeps the one it has.
    const QIcon icon = icon_from_ico(QCoreApplication::applicationDirPath() + QStringLiteral("/img/veltrum.ico"));
    if (!icon.isNull()) {
        window.setWindowIcon(icon);
    }
}

// The returned pointers do not own the widgets. The selector and the buttons are children of
// `area`, and Qt deletes them with it, so the pointers must not be used after that.
TrackingWidgets build_tracking_widgets(QWidget *area, const TextTable &texts)
{
    TrackingWidgets w;
    // Positions are fractions of the parent. placeRelative takes the size as fractions too, while
    // place takes it in pixels, so those labels and buttons keep their size whatever the parent's.
    // Labels inside a frame go through that frame's own placer and are measured against the frame.
    Placer *place = Placer::of(area);

    w.Frame1 = make_frame(area, QStringLiteral("Frame1"));
    place->placeRelative(w.Frame1, 0.03, 0.037, 0.303, 0.323);
    w.Label2 = make_label(w.Frame1, QStringLiteral("Label2"), arial(11, true), Qt::AlignLeft);
    w.Label2->setText(texts.get(QStringLiteral("temps_projecte")));
    Placer::of(w.Frame1)->place(w.Label2, 0.065, 0.1, 126, 20);
    w.temps_proj = make_label(w.Frame1, QStringLiteral("temps_proj"), arial(17, true), Qt::AlignHCenter);
    w.temps_proj->setText(QStringLiteral("00:00:00"));
    Placer::of(w.Frame1)->place(w.temps_proj, 0.065, 0.443, 137, 30);

    w.Frame1_4 = make_frame(area, QStringLiteral("Frame1_4"));
    place->placeRelative(w.Frame1_4, 0.665, 0.037, 0.303, 0.323);
    w.Label2_5 = make_label(w.Frame1_4, QStringLiteral("Label2_5"), arial(11, true), Qt::AlignLeft);
    w.Label2_5->setText(texts.get(QStringLiteral("temps_diari")));
    Placer::of(w.Frame1_4)->place(w.Label2_5, 0.052, 0.1, 126, 20);
    w.temps_dia = make_label(w.Frame1_4, QStringLiteral("temps_dia"), arial(17, true), Qt::AlignHCenter);
    w.temps_dia->setText(QStringLiteral("00:00:00"));
    Placer::of(w.Frame1_4)->place(w.temps_dia, 0.058, 0.471, 137, 30);

    // Date and clock sit between the two frames. In an area 511 wide the date runs from about 179
    // to 329, while the first frame ends near 170 and the second begins near 340. The date gets no
    // text here; the clock gets a placeholder.
    w.data_txt = make_label(area, QStringLiteral("data_txt"), arial(11), Qt::AlignHCenter);
    place->place(w.data_txt, 0.35, 0.08, 150, 20);
    w.rellotge_txt = make_label(area, QStringLiteral("rellotge_txt"), arial(17, true), Qt::AlignHCenter);
    w.rellotge_txt->setText(QStringLiteral("00:00:00"));
    place->place(w.rellotge_txt, 0.388, 0.17, 118, 30);

    w.Label6 = make_label(area, QStringLiteral("Label6"), arial(11), Qt::AlignHCenter);
    w.Label6->setText(texts.get(QStringLiteral("projecte")));
    place->place(w.Label6, 0.059, 0.49, 70, 15);

    w.projectes = new AutocompleteCombobox(area);
    w.projectes->setObjectName(QStringLiteral("projectes"));
    w.projectes->setFont(arial(11));
    place->placeRelative(w.projectes, 0.059, 0.576, 0.405, 0.12);
    w.btn_start = new QPushButton(kStartGlyph + texts.get(QStringLiteral("start_button")), area);
    w.btn_start->setObjectName(QStringLiteral("btn_start"));
    w.btn_start->setCursor(Qt::PointingHandCursor);
    // Only a first look: show_buttons sets the style again together with whether the button is
    // enabled.
    set_button_style(w.btn_start, look::kStartPrimary);
    place->place(w.btn_start, 0.52, 0.545, 110, 40);
    w.btn_stop = new QPushButton(kStopGlyph + texts.get(QStringLiteral("stop_button")), area);
    w.btn_stop->setObjectName(QStringLiteral("btn_stop"));
    w.btn_stop->setCursor(Qt::PointingHandCursor);
    set_button_style(w.btn_stop, look::kStopGhost);
    place->place(w.btn_stop, 0.75, 0.545, 110, 40);
    return w;
}

// Style and enabled state both come from the same value, so they cannot disagree, and at most one
// button is enabled. With Stop, the stop button is primary and enabled and the start button ghost
// and disabled; with None both are ghost and disabled.
void show_buttons(QPushButton *start, QPushButton *stop, SessionButtons buttons)
{
    set_button_style(start, buttons == SessionButtons::Start ? look::kStartPrimary : look::kStartGhost);
    set_button_style(stop, buttons == SessionButtons::Stop ? look::kStopPrimary : look::kStopGhost);
    start->setEnabled(buttons == SessionButtons::Start);
    stop->setEnabled(buttons == SessionButtons::Stop);
}

// The language must match exactly: anything but "ca_ES" or "es_ES", a bare "ca" included, gets the
// English name.
QString weekday_name(const QDate &date, const QString &lang)
{
    static const QString ca[] = {QStringLiteral("Dilluns"), QStringLiteral("Dimarts"),   QStringLiteral("Dimecres"),
                                 QStringLiteral("Dijous"),  QStringLiteral("Divendres"), QStringLiteral("Dissabte"),
                                 QStringLiteral("Diumenge")};
    static const QString es[] = {QStringLiteral("Lunes"),  QStringLiteral("Martes"),  QStringLiteral("Miércoles"),
                                 QStringLiteral("Jueves"), QStringLiteral("Viernes"), QStringLiteral("Sábado"),
                                 QStringLiteral("Domingo")};
    static const QString en[] = {QStringLiteral("Monday"),   QStringLiteral("Tuesday"), QStringLiteral("Wednesday"),
                                 QStringLiteral("Thursday"), QStringLiteral("Friday"),  QStringLiteral("Saturday"),
                                 QStringLiteral("Sunday")};
    // Qt numbers the days from Monday as 1 to Sunday as 7, so a Wednesday gives 3, index 2,
    // "Dimecres" in Catalan. The date must be valid, as Qt returns 0 for an invalid one, which is
    // no index into these tables.
    const int i = date.dayOfWeek() - 1;
    if (lang == QLatin1String("ca_ES")) {
        return ca[i];
    }
    if (lang == QLatin1String("es_ES")) {
        return es[i];
    }
    return en[i];
}
