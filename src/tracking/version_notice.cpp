#include "tracking/version_notice.h"

#include "shell/guard.h"
#include "shell/look.h"
#include "shell/placer.h"

#include <QEvent>
#include <QLabel>
#include <QMouseEvent>

#include <utility>

VersionNotice::VersionNotice(QWidget *area, const TextTable &texts, std::function<void()> on_click)
    : QObject(area)
    , m_texts(texts)
    , m_onClick(std::move(on_click))
{
    m_label = look::make_label(area, QStringLiteral("Label3"), look::arial(11), Qt::AlignLeft);
    // Part of the text comes from the version endpoint: never read as markup.
    m_label->setTextFormat(Qt::PlainText);
    m_label->installEventFilter(this);
    Placer::of(area)->place(m_label, 0.039, 0.761, 370, 21);
    apply(m_texts.created());
}

void VersionNotice::apply(const NoticeState &state)
{
    // The state comes from the checking thread: the notice keeps a copy of its own.
    m_state = owned(state);
    m_label->setText(m_state.text);
    m_label->setStyleSheet(QStringLiteral("QLabel { background-color: %1; color: %2; }")
                               .arg(QLatin1String(look::kBackgroundName), m_state.colour));
    m_label->setCursor(m_state.cursor);
}

bool VersionNotice::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_label && event->type() == QEvent::MouseButtonPress &&
        static_cast<QMouseEvent *>(event)->button() == Qt::LeftButton && m_state.clickable) {
        guarded(QStringLiteral("Error a fer_copia_seguretat: "), m_onClick);
        return true;
    }
    return QObject::eventFilter(watched, event);
}
