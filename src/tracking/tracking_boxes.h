#pragma once
// The error boxes of the main window's tracking, shown over the window from its text table: the project names the
// list could not offer and a stored day total that cannot be read (each told once), and a session that could not
// be recorded.

#include "shell/texts.h"

#include <QSet>
#include <QString>
#include <QStringList>

#include <optional>

class QWidget;

class TrackingBoxes
{
  public:
    // `texts` is the window's and outlives the boxes.
    TrackingBoxes(QWidget *parent, const TextTable &texts);

    // Project names the list load could not offer (a NUL byte, not UTF-8), logged and told in an error box once
    // for each new set: a reload that finds the same names again says nothing more.
    void refused_names(const QStringList &refused);
    // A day's stored total that cannot be read, logged and told once for each day and text.
    void unreadable_total(const QString &day, const QString &text);
    // An exit that could not record the session of `projecte` shown as `temps`; `kept`, when its checkpoint holds
    // less than the session, is what it keeps. A text the table lacks costs the box only.
    void session_not_saved(const QString &projecte, const QString &temps, const std::optional<QString> &kept);
    // A session whose checkpoint keeps only `kept` of it, under the box title `title_key`. `unbidden`: told after an
    // automatic stop, in front without taking the keyboard. Throws TextError when a text is missing.
    void session_not_kept(const QString &title_key, const QString &projecte, const QString &temps, const QString &kept,
                          bool unbidden = false);

  private:
    QWidget *m_parent;
    const TextTable &m_texts;
    // The refused project names last told.
    QStringList m_refusedTold;
    // The unreadable stored totals told, as "day|text".
    QSet<QString> m_unreadableTold;
};
