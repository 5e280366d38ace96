#pragma once
// The main window's new-version notice: one plain-text line showing the version check's state; a left click on the
// notice of a newer version runs what the window gives it (the pre-update copy, then the download page).

#include "safety/version_check.h"
#include "shell/texts.h"

#include <QObject>

#include <functional>

class QLabel;
class QWidget;

class VersionNotice : public QObject
{
  public:
    // The label "Label3", placed in `area`, showing the notice as the window is created. Throws TextError when a
    // notice text is missing from `texts`.
    VersionNotice(QWidget *area, const TextTable &texts, std::function<void()> on_click);

    QLabel *label() const { return m_label; }
    // The notice's texts, which the version check fills.
    const NoticeTexts &texts() const { return m_texts; }
    // Shows a state from the version check (the notice keeps a copy of its own).
    void apply(const NoticeState &state);

  protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

  private:
    NoticeTexts m_texts;
    std::function<void()> m_onClick;
    QLabel *m_label = nullptr;
    NoticeState m_state;
};
