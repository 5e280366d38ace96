/*
 * Turns tracking failures into error boxes whose title and message come from the window's text
 * table. The refused names and the unreadable totals also go to the log, and each remembers what
 * it has told, so repeated loads do not raise the same box again. The two session boxes keep no
 * memory: every call asks for a box, and the exit one hands over to the other when a checkpoint
 * holds part of the session.
 */
#include "tracking/tracking_boxes.h"

#include "shell/dialogs.h"
#include "shell/guard.h"
#include "shell/log.h"

TrackingBoxes::TrackingBoxes(QWidget *parent, const TextTable &texts)
    : m_parent(parent)
    , m_texts(texts)
{
}

void TrackingBoxes::refused_names(const QStringList &refused)
{
    // An empty list also clears the memory, so names that go away and come back are told again: A,
    // A, none, A gives a box, silence, silence, a box. The comparison heeds order, so the same
    // names in another order count as new.
    if (refused.isEmpty() || refused == m_refusedTold) {
        m_refusedTold = refused;
        return;
    }
    // Remembered before the log and the box, so a box that fails is not tried again for the same
    // names; the log still has them.
    m_refusedTold = refused;
    QStringList quoted;
    for (const QString &name : refused) {
        quoted.append(QLatin1Char('"') + name + QLatin1Char('"'));
    }
    logger().error(QStringLiteral("Noms de projecte que no es poden fer servir: ") + quoted.join(QStringLiteral(", ")));
    guarded(QStringLiteral("Error a dades_combobox: "), [&] {
        Dialogs::instance().error(m_parent, m_texts.get(QStringLiteral("not_err_noms_titol")),
                                  fill(m_texts.get(QStringLiteral("not_err_noms_text")),
                                       {{QStringLiteral("noms"), quoted.join(QStringLiteral(", "))}}));
    });
}

void TrackingBoxes::unreadable_total(const QString &day, const QString &text)
{
    // The text is part of the key, so a day whose stored text changes to another unreadable one is
    // told again. Keys are never removed while this object lives.
    const QString key = day + QLatin1Char('|') + text;
    if (m_unreadableTold.contains(key)) {
        return;
    }
    m_unreadableTold.insert(key);
    logger().error(
        QStringLiteral("El total desat del dia %1 (\"%2\") no es pot llegir: es deixa com està").arg(day, text));
    guarded(QStringLiteral("Error onLoad: "), [&] {
        Dialogs::instance().error(m_parent, m_texts.get(QStringLiteral("not_err_total_dia_titol")),
                                  fill(m_texts.get(QStringLiteral("not_err_total_dia_text")),
                                       {{QStringLiteral("dia"), day}, {QStringLiteral("temps"), text}}));
    });
}

void TrackingBoxes::session_not_saved(const QString &projecte, const QString &temps, const std::optional<QString> &kept)
{
    // The guard also covers session_not_kept, which lets a missing text throw.
    guarded(QStringLiteral("Error a onExit: "), [&] {
        if (kept) {
            session_not_kept(QStringLiteral("not_err_sortida_titol"), projecte, temps, *kept);
            return;
        }
        Dialogs::instance().error(m_parent, m_texts.get(QStringLiteral("not_err_sortida_titol")),
                                  fill(m_texts.get(QStringLiteral("not_err_sortida_text")),
                                       {{QStringLiteral("projecte"), projecte}, {QStringLiteral("temps"), temps}}));
    });
}

// Both the message and the title are looked up before the box is called, so a missing text throws
// with nothing shown.
void TrackingBoxes::session_not_kept(const QString &title_key, const QString &projecte, const QString &temps,
                                     const QString &kept, bool unbidden)
{
    // The notification's "not lost" would not be true: the user hears what part of the session is kept.
    const QString text = fill(
        m_texts.get(QStringLiteral("not_err_no_guardat_text")),
        {{QStringLiteral("projecte"), projecte}, {QStringLiteral("temps"), temps}, {QStringLiteral("guardat"), kept}});
    // After an automatic stop the user may be typing in another program: the box comes in front, as the window
    // does, without taking the keyboard.
    if (unbidden) {
        Dialogs::instance().error_without_focus(m_parent, m_texts.get(title_key), text);
    } else {
        Dialogs::instance().error(m_parent, m_texts.get(title_key), text);
    }
}
