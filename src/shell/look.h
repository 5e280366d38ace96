#pragma once
// The look every window shares: the palette, the fonts, the label and frame makers and the four button styles.

#include <QColor>
#include <QFont>
#include <QString>

class QApplication;
class QFrame;
class QLabel;
class QPushButton;
class QWidget;

namespace look {

// Palette.
inline const QColor kBackground{0xd9, 0xd9, 0xd9};
inline constexpr const char *kBackgroundName = "#d9d9d9";
inline constexpr const char *kAccentName = "#40729c";
inline constexpr const char *kFooterTextName = "#333333";
inline constexpr const char *kDarkFieldName = "#3e4451";
inline constexpr const char *kDisabledTextName = "#a3a3a3";

// The window frame's title for every window until a language switch relabels the main window.
inline const QString kTitle = QStringLiteral("Veltrum - Quennet");

// The four button styles, set on a button with set_button_style.
inline const QString kStartPrimary = QStringLiteral("Start.Primary.TButton");
inline const QString kStartGhost = QStringLiteral("Start.Ghost.TButton");
inline const QString kStopPrimary = QStringLiteral("Stop.Primary.TButton");
inline const QString kStopGhost = QStringLiteral("Stop.Ghost.TButton");

// The flat theme, under which the per-state button colours apply. Set once for the application; if the theme is
// not there the platform's look stays.
void use_flat_theme(QApplication &app);

// The style sheet of the four button styles: the first matching state applies (pressed, under the pointer,
// enabled, disabled).
QString button_style_sheet();
// Gives a button one of the four styles (and re-polishes it when the style changes).
void set_button_style(QPushButton *button, const QString &style);
QString button_style(const QPushButton *button);

QFont arial(int points, bool bold = false);

// A label on the window's background in the accent colour.
QLabel *make_label(QWidget *parent, const QString &name, const QFont &font, Qt::Alignment align);
// A grooved frame on the window's background.
QFrame *make_frame(QWidget *parent, const QString &name);
// Paints a widget's background in the window colour.
void fill_background(QWidget *widget);

} // namespace look
