/*
 * Builds the appearance the windows share, partly as a wrapped Fusion style for the whole
 * application and partly as style sheet text and small widget makers. The four button looks depend
 * on two halves meeting: one function writes a sheet whose selectors test a dynamic property, and
 * another sets that property on a button and has it styled again. The buttons take these colours
 * only where that sheet is applied to them. The other sheet functions just return text built from
 * the palette, and the caller applies it. Nothing here keeps state between calls; the mnemonic
 * helper records used letters in a string its caller owns.
 */
#include "shell/look.h"

#include "shell/ico_icon.h"

#include <QApplication>
#include <QFrame>
#include <QLabel>
#include <QProxyStyle>
#include <QPushButton>
#include <QStyle>
#include <QStyleFactory>
#include <QStyleOption>

namespace look {

namespace {

// Used both in the sheet's selectors and when the property is set or read, so the two sides cannot
// drift apart.
const char *kStyleProperty = "buttonStyle";

// Filled by position in button_style_sheet, so reordering the fields would silently swap colours
// there.
struct ButtonColours {
    QString name;
    bool bold;
    QString pressed; // empty: no colour of its own when pressed
    QString active;
    QString enabled;
    QString disabled;
    QString text;
};

} // namespace

namespace {

// The flat theme, with the icon every menu bar asks for as it is made (its extension button) read from Qt's own
// images by the PNG reader built into Qt: the style's own way of reading them probes, and keeps loaded, every image
// plugin (svg, gif, ico, jpeg) at start-up.
class FlatStyle : public QProxyStyle
{
  public:
    using QProxyStyle::QProxyStyle;

    QIcon standardIcon(StandardPixmap sp, const QStyleOption *option, const QWidget *widget) const override
    {
        // Stays empty for every other pixmap, which sends the request straight to the base style.
        QStringList sizes;
        QString form;
        if (sp == SP_ToolBarHorizontalExtensionButton) {
            // Without an option there is no widget direction to follow, so the application's own
            // decides which way the arrow points.
            const Qt::LayoutDirection direction = option ? option->direction : QGuiApplication::layoutDirection();
            form = direction == Qt::RightToLeft ? QStringLiteral("h-rtl") : QStringLiteral("h");
            sizes = {QStringLiteral("8"), QStringLiteral("16"), QStringLiteral("32")};
        } else if (sp == SP_ToolBarVerticalExtensionButton) {
            form = QStringLiteral("v");
            sizes = {QStringLiteral("5"), QStringLiteral("10"), QStringLiteral("20")};
        }
        if (!sizes.isEmpty()) {
            QStringList files;
            for (const QString &size : sizes) {
                // With form "h-rtl" and size "16" the name ends in "toolbar-ext-h-rtl-16.png".
                files.append(
                    QStringLiteral(":/qt-project.org/styles/commonstyle/images/toolbar-ext-%1-%2.png").arg(form, size));
            }
            QIcon icon = icon_from_pngs(files);
            // If the images give no icon, the base style's slower lookup below still supplies one.
            if (!icon.isNull()) {
                return icon;
            }
        }
        return QProxyStyle::standardIcon(sp, option, widget);
    }
};

} // namespace

void use_flat_theme(QApplication &app)
{
    // Keeps a repeated call from putting one wrapper over another.
    if (dynamic_cast<FlatStyle *>(QApplication::style())) {
        return;
    }
    if (QStyle *flat = QStyleFactory::create(QStringLiteral("Fusion"))) {
        // The proxy takes ownership of the Fusion style and the application takes ownership of the
        // proxy, so neither is deleted here.
        app.setStyle(new FlatStyle(flat));
    }
}

QString button_style_sheet()
{
    const ButtonColours styles[] = {
        {kStartPrimary, true, QStringLiteral("#0fa45f"), QStringLiteral("#15d077"), QStringLiteral("#12c06a"),
         QStringLiteral("#e6e6e6"), QStringLiteral("white")},
        {kStartGhost, false, QString(), QStringLiteral("#e2f6ec"), QStringLiteral("#d9f2e5"), QStringLiteral("#efefef"),
         QStringLiteral("#2a6b46")},
        {kStopPrimary, true, QStringLiteral("#c14646"), QStringLiteral("#ea6a6a"), QStringLiteral("#e05252"),
         QStringLiteral("#e6e6e6"), QStringLiteral("white")},
        {kStopGhost, false, QString(), QStringLiteral("#fae4e4"), QStringLiteral("#f6d3d3"), QStringLiteral("#efefef"),
         QStringLiteral("#7a2a2a")},
    };
    QString sheet;
    // The state rules of one style have equal weight, so the later one wins: pressed must follow
    // hover, because a pressed button is usually under the pointer too, and disabled comes last to
    // override both.
    for (const ButtonColours &s : styles) {
        const QString sel = QStringLiteral("QPushButton[%1=\"%2\"]").arg(QLatin1String(kStyleProperty), s.name);
        sheet += QStringLiteral("%1 { font-family: \"Segoe UI\"; font-size: 12pt; font-weight: %2; "
                                "padding: 8px 16px; border: 1px solid #b0b0b0; border-radius: 3px; "
                                "background-color: %3; color: %4; }\n")
                     .arg(sel, s.bold ? QStringLiteral("bold") : QStringLiteral("normal"), s.enabled, s.text);
        sheet += QStringLiteral("%1:hover { background-color: %2; }\n").arg(sel, s.active);
        // The ghost styles have no pressed colour, so they keep the hover colour while held down;
        // writing the rule with an empty colour would be invalid.
        if (!s.pressed.isEmpty()) {
            sheet += QStringLiteral("%1:pressed { background-color: %2; }\n").arg(sel, s.pressed);
        }
        sheet += QStringLiteral("%1:disabled { background-color: %2; color: #bdbdbd; }\n").arg(sel, s.disabled);
    }
    return sheet;
}

void set_button_style(QPushButton *button, const QString &style)
{
    if (button_style(button) == style) {
        return;
    }
    button->setProperty(kStyleProperty, style);
    // Property selectors are matched when the widget is polished, so changing the property alone
    // would leave the old colours on screen.
    button->style()->unpolish(button);
    button->style()->polish(button);
    button->update();
}

QString button_style(const QPushButton *button)
{
    // A button never given a style has no such property and yields an empty string.
    return button->property(kStyleProperty).toString();
}

QFont arial(int points, bool bold)
{
    QFont font(QStringLiteral("Arial"), points);
    font.setBold(bold);
    return font;
}

QLabel *make_label(QWidget *parent, const QString &name, const QFont &font, Qt::Alignment align)
{
    auto *label = new QLabel(parent);
    label->setObjectName(name);
    label->setFont(font);
    // Callers choose the horizontal alignment; the vertical centring is added for them.
    label->setAlignment(align | Qt::AlignVCenter);
    label->setStyleSheet(QStringLiteral("QLabel { background-color: %1; color: %2; }")
                             .arg(QLatin1String(kBackgroundName), QLatin1String(kAccentName)));
    return label;
}

QFrame *make_frame(QWidget *parent, const QString &name)
{
    auto *frame = new QFrame(parent);
    frame->setObjectName(name);
    frame->setFrameStyle(QFrame::Box | QFrame::Sunken);
    frame->setLineWidth(1);
    frame->setMidLineWidth(0);
    fill_background(frame);
    return frame;
}

void fill_background(QWidget *widget)
{
    QPalette pal = widget->palette();
    // Here kBackground is the QColor of this namespace; the sheets below use the text constant of
    // the same name in colours. Changing a copy of the widget's palette keeps its other roles.
    pal.setColor(QPalette::Window, kBackground);
    widget->setPalette(pal);
    // Without this a child widget would not paint its own Window colour.
    widget->setAutoFillBackground(true);
}

QString accent_label_sheet(bool greyWhenDisabled)
{
    QString sheet = QStringLiteral("QLabel { background-color: %1; color: %2; }")
                        .arg(QLatin1String(colours::kBackground), QLatin1String(colours::kAccent));
    if (greyWhenDisabled) {
        // The added state makes this selector more specific than the plain one, so it overrides
        // the accent colour only while the label is disabled.
        sheet += QStringLiteral("QLabel:disabled { color: %1; }").arg(QLatin1String(colours::kDisabledText));
    }
    return sheet;
}

QString accent_text_sheet()
{
    return QStringLiteral("QPlainTextEdit { background-color: white; color: %1; }")
        .arg(QLatin1String(colours::kAccent));
}

QString total_button_sheet()
{
    // The dark accent, %2, serves as both the normal border and the pressed background; keyboard
    // focus shows as a thicker border in the darkest shade.
    return QStringLiteral("QPushButton { background-color: %1; color: white; border: 1px solid %2; padding: 3px 10px; }"
                          "QPushButton:focus { border: 2px solid %3; }"
                          "QPushButton:pressed { background-color: %2; }")
        .arg(QLatin1String(colours::kAccent), QLatin1String(colours::kAccentDark),
             QLatin1String(colours::kAccentDarker));
}

QString footer_label_sheet()
{
    return QStringLiteral("QLabel { background-color: %1; color: %2; }")
        .arg(QLatin1String(colours::kBackground), QLatin1String(colours::kFooterText));
}

QString menu_bar_sheet()
{
    return QStringLiteral("QMenuBar { background-color: %1; color: %2; }"
                          "QMenuBar::item { background: transparent; color: %2; }"
                          "QMenuBar::item:selected { background-color: %3; }")
        .arg(QLatin1String(colours::kBackground), QLatin1String(colours::kAccent),
             QLatin1String(colours::kMenuSelected));
}

// Scans the escaped text once for a free letter, remembering the first usable one as a fallback.
// For "Save & exit" with "s" taken, the text becomes "Save && exit", "S" is skipped, "a" is free,
// and the result is "S&ave && exit" with `taken` now "sa".
QString mnemonic(const QString &text, QString &taken)
{
    QString escaped = text;
    // Doubling has to come before the mark is inserted, or the mark itself would be doubled and
    // shown as a plain character.
    escaped.replace(QLatin1Char('&'), QStringLiteral("&&"));
    qsizetype first = -1;
    for (qsizetype i = 0; i < escaped.size(); ++i) {
        const QChar c = escaped.at(i);
        if (c == QLatin1Char('&') || !c.isLetterOrNumber()) {
            continue;
        }
        if (first < 0) {
            first = i;
        }
        if (!taken.contains(c.toLower())) {
            taken += c.toLower();
            return escaped.left(i) + QLatin1Char('&') + escaped.mid(i);
        }
    }
    if (first < 0) {
        return escaped;
    }
    // Every candidate was taken, so `taken` needs no new entry: "No" with "no" taken gives "&No".
    return escaped.left(first) + QLatin1Char('&') + escaped.mid(first);
}

} // namespace look
