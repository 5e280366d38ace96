/*
 * Builds the tray icon with its menu and keeps both in step with the session state handed in. The
 * constructor makes the entries without text, labels the two fixed ones and applies an empty state
 * before the icon appears. After that, set_state rewrites the tooltip and the start entry whenever
 * the state differs from the one held in m_state. A language switch relabels everything by
 * emptying m_state and applying the same state again. Clicks run the callbacks given at creation.
 */
#include "tracking/tray_icon.h"

#include "shell/guard.h"
#include "shell/ico_icon.h"
#include "shell/look.h"
#include "shell/notifications.h"

#include <QAction>
#include <QCoreApplication>
#include <QIcon>
#include <QMenu>
#include <QPainter>
#include <QPixmap>
#include <QSystemTrayIcon>
#include <QTextDocument>
#include <QWidget>

#include <utility>

namespace {

// The glyphs of the main window's Start and Stop buttons.
const QString kStartGlyph = QStringLiteral("\u25B6  ");
const QString kStopGlyph = QStringLiteral("\u25A0  ");

// The program's icon; a plain mark in the program's colours where the file cannot be read.
QIcon tray_picture(const QWidget *window)
{
    QIcon file = icon_from_ico(QCoreApplication::applicationDirPath() + QStringLiteral("/img/veltrum.ico"));
    if (!file.isNull()) {
        return file;
    }
    // Second choice: an icon the window already carries. The drawn mark is reached only when both
    // are null.
    if (!window->windowIcon().isNull()) {
        return window->windowIcon();
    }
    QPixmap mark(32, 32);
    // A new pixmap's contents are undefined, so it is cleared first. The circle spans 2 to 30 of
    // the 32 pixels, which leaves a margin of 2 on each side.
    mark.fill(Qt::transparent);
    QPainter painter(&mark);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setBrush(QColor(QLatin1String(look::kAccentName)));
    painter.setPen(Qt::NoPen);
    painter.drawEllipse(2, 2, 28, 28);
    return QIcon(mark);
}

} // namespace

QString tray_tooltip(const TextTable &texts, const TrayState &state)
{
    if (state.running) {
        return fill(texts.get(QStringLiteral("tray_en_marxa")),
                    {{QStringLiteral("projecte"), state.projecte}, {QStringLiteral("temps"), state.temps}});
    }
    return texts.get(QStringLiteral("tray_aturat"));
}

QString plain_tooltip(const QString &text)
{
#ifdef Q_OS_WIN
    return text;
#else
    if (!Qt::mightBeRichText(text)) {
        return text;
    }
    // Escaping turns "<b>" into "&lt;b&gt;", so the tags are shown as typed; the pre style keeps
    // runs of spaces that rich text would collapse.
    return QStringLiteral("<p style=\"white-space:pre\">") + text.toHtmlEscaped() + QStringLiteral("</p>");
#endif
}

QString plain_menu_text(const QString &text)
{
    QString doubled = text;
    // "R&D" becomes "R&&D", which the menu draws as "R&D".
    return doubled.replace(QLatin1Char('&'), QStringLiteral("&&"));
}

TrayIcon *TrayIcon::create(QWidget *window, const TextTable &texts, Commands commands, bool always)
{
    if (!always && !QSystemTrayIcon::isSystemTrayAvailable()) {
        return nullptr;
    }
    // The window is the parent and deletes the object; the caller must not.
    return new TrayIcon(window, texts, std::move(commands));
}

TrayIcon::TrayIcon(QWidget *window, const TextTable &texts, Commands commands)
    : QObject(window)
    , m_texts(texts)
    , m_commands(std::move(commands))
{
    setObjectName(QStringLiteral("tray"));
    // The tray icon does not take ownership of its context menu, so the window owns it.
    m_menu = new QMenu(window);
    m_menu->setObjectName(QStringLiteral("tray_menu"));
    m_start = m_menu->addAction(QString());
    m_start->setObjectName(QStringLiteral("tray_inicia"));
    m_stop = m_menu->addAction(QString());
    m_stop->setObjectName(QStringLiteral("tray_atura"));
    m_menu->addSeparator();
    m_show = m_menu->addAction(QString());
    m_show->setObjectName(QStringLiteral("tray_mostra"));
    label_fixed_entries();
    connect(m_start, &QAction::triggered, this,
            guard(QStringLiteral("Error a tray_inicia: "), [this] { m_commands.start(); }));
    connect(m_stop, &QAction::triggered, this,
            guard(QStringLiteral("Error a tray_atura: "), [this] { m_commands.stop(); }));
    connect(m_show, &QAction::triggered, this,
            guard(QStringLiteral("Error a tray_mostra: "), [this] { m_commands.show(); }));

    m_icon = new QSystemTrayIcon(tray_picture(window), this);
    m_icon->setObjectName(QStringLiteral("tray_icon"));
    m_icon->setContextMenu(m_menu);
    connect(m_icon, &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason reason) {
        // Other reasons, such as the context click that opens the menu, must not bring the window
        // up.
        if (reason == QSystemTrayIcon::Trigger || reason == QSystemTrayIcon::DoubleClick) {
            guarded(QStringLiteral("Error a tray_mostra: "), [this] { m_commands.show(); });
        }
    });
    // m_state is still empty here, so even a default state passes the equality test and gets
    // applied.
    set_state({});
    m_icon->show();
    use_tray_for_notifications(m_icon);
}

void TrayIcon::label_fixed_entries()
{
    guarded(QStringLiteral("Error a la icona de la safata: "), [this] {
        m_stop->setText(plain_menu_text(kStopGlyph + m_texts.get(QStringLiteral("stop_button"))));
        m_show->setText(plain_menu_text(m_texts.get(QStringLiteral("tray_mostra"))));
    });
}

void TrayIcon::set_texts(const TextTable &texts)
{
    m_texts = texts;
    label_fixed_entries();
    // Emptying m_state first keeps set_state from returning early on an equal state, which would
    // leave the old language showing.
    if (const std::optional<TrayState> shown = std::exchange(m_state, std::nullopt)) {
        set_state(*shown);
    }
}

void TrayIcon::set_state(const TrayState &state)
{
    if (m_state && *m_state == state) {
        return;
    }
    m_state = state;
    // A text the table cannot give costs the tooltip only.
    guarded(QStringLiteral("Error a la icona de la safata: "),
            [&] { m_icon->setToolTip(plain_tooltip(tray_tooltip(m_texts, state))); });
    guarded(QStringLiteral("Error a la icona de la safata: "), [&] {
        m_start->setText(plain_menu_text(state.startable.isEmpty()
                                             ? kStartGlyph + m_texts.get(QStringLiteral("start_button"))
                                             : kStartGlyph + fill(m_texts.get(QStringLiteral("tray_inicia")),
                                                                  {{QStringLiteral("projecte"), state.startable}})));
    });
    // Outside the guarded steps, so the entries follow the state even when a text fails.
    m_start->setEnabled(!state.startable.isEmpty());
    m_stop->setEnabled(state.can_stop);
}
