/*
 * Shows message boxes and file choosers through one replaceable Dialogs object, which instance()
 * picks: the installed one, or else a built-in default. Saving and with_default_suffix read the
 * extension from the filter text by the same pattern.
 */
#include "shell/dialogs.h"

#include <QFileDialog>
#include <QFileInfo>
#include <QMessageBox>
#include <QRegularExpression>

namespace {
// "zip" for "ZIP Files (*.zip)"; empty when the filter names no single extension.
QString filter_suffix(const QString &filter)
{
    // Only a lone, simple extension matches: "(*.tar.gz)", "(*.*)" and "(*.png *.jpg)" give none.
    // Of several filters, the first match counts.
    static const QRegularExpression pattern(QStringLiteral("\\(\\*\\.([A-Za-z0-9]+)\\)"));
    const QRegularExpressionMatch match = pattern.match(filter);
    return match.hasMatch() ? match.captured(1) : QString();
}

std::unique_ptr<Dialogs> &installed()
{
    static std::unique_ptr<Dialogs> dialogs;
    return dialogs;
}
} // namespace

void Dialogs::information(QWidget *parent, const QString &title, const QString &text)
{
    QMessageBox::information(parent, title, text);
}

void Dialogs::error(QWidget *parent, const QString &title, const QString &text)
{
    QMessageBox::critical(parent, title, text);
}

bool Dialogs::question(QWidget *parent, const QString &title, const QString &text)
{
    return QMessageBox::question(parent, title, text, QMessageBox::Yes | QMessageBox::No) == QMessageBox::Yes;
}

QString Dialogs::saveFile(QWidget *parent, const QString &title, const QString &dir, const QString &filter)
{
    QFileDialog dialog(parent, title, dir, filter);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    const QString suffix = filter_suffix(filter);
    if (!suffix.isEmpty()) {
        dialog.setDefaultSuffix(suffix);
    }
    // Cancelling yields an empty path, which with_default_suffix passes through unchanged.
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) {
        return QString();
    }
    return dialog.selectedFiles().constFirst();
}

QString Dialogs::openFile(QWidget *parent, const QString &title, const QString &dir, const QString &filter)
{
    return QFileDialog::getOpenFileName(parent, title, dir, filter);
}

Dialogs &Dialogs::instance()
{
    static Dialogs real;
    return installed() ? *installed() : real;
}

void Dialogs::install(std::unique_ptr<Dialogs> dialogs)
{
    // A null pointer brings the default back. The previous replacement is destroyed here, so no
    // reference to it from instance() may still be in use.
    installed() = std::move(dialogs);
}

QString with_default_suffix(const QString &path, const QString &filter)
{
    const QString suffix = filter_suffix(filter);
    // A suffix already there is kept even if it differs: for "(*.zip)", "a" becomes "a.zip" but
    // "a.txt" stays.
    if (path.isEmpty() || suffix.isEmpty() || !QFileInfo(path).suffix().isEmpty()) {
        return path;
    }
    return path + QLatin1Char('.') + suffix;
}
