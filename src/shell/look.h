#pragma once
// The look every window shares: the palette, the fonts, the label and frame makers and the four button styles.

#include "shell/colours.h"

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
inline constexpr const char *kBackgroundName = colours::kBackground;
inline constexpr const char *kAccentName = colours::kAccent;
inline constexpr const char *kFooterTextName = colours::kFooterText;
inline constexpr const char *kDarkFieldName = colours::kDarkField;
inline constexpr const char *kDisabledTextName = colours::kDisabledText;
inline const QColor kBackground{QLatin1String(kBackgroundName)};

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

// Style sheets of single widgets that several windows share.
// A QLabel in the accent colour on the window's background; `greyWhenDisabled` greys it while it is disabled.
QString accent_label_sheet(bool greyWhenDisabled);
// A QPlainTextEdit with accent-coloured text on white.
QString accent_text_sheet();
// The review windows' total button: white on the accent, darker when pressed.
QString total_button_sheet();
// The main window's footer label and its menu bar.
QString footer_label_sheet();
QString menu_bar_sheet();

// A menu or button label with a keyboard mnemonic that does not change the text shown: the text's own '&' doubled,
// the mark before its first letter or digit not yet in `taken`, which then holds it too (letters compared in lower
// case). When every letter of the text is taken the mark goes on its first letter, shared with another label; a
// text without letters or digits gets none. Each window or menu keeps one `taken` for the labels it shows together.
QString mnemonic(const QString &text, QString &taken);

} // namespace look
