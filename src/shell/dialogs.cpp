/*
 * Shows message boxes and file dialogs with Qt's modal widgets and waits for the user's answer.
 * Callers go through Dialogs::instance(), which hands out the object given to install() or, when
 * there is none, the built-in one. The boxes all end in show_box(), which fixes the plain-text
 * format and can hold back the focus. The save dialog and with_default_suffix() both take their
 * extension from the filter through filter_suffix().
 */
#include "shell/dialogs.h"

#include <QFileDialog>
#include <QFileInfo>
#include <QMessageBox>
#include <QRegularExpression>
#include <QWindow>

namespace {
// "zip" for "ZIP Files (*.zip)"; empty when the filter names no single extension.
QString filter_suffix(const QString &filter)
{
    // The closing bracket must follow the extension directly, so "(*.zip)" gives "zip" while
    // "(*.jpg *.png)" and "(*)" give nothing.
    static const QRegularExpression pattern(QStringLiteral("\\(\\*\\.([A-Za-z0-9]+)\\)"));
    const QRegularExpressionMatch match = pattern.match(filter);
    return match.hasMatch() ? match.captured(1) : QString();
}

std::unique_ptr<Dialogs> &installed()
{
    static std::unique_ptr<Dialogs> dialogs;
    return dialogs;
}

// Takes the keyboard away from a box until its window is on the screen: a modal window asks to be activated as it
// comes, and the window manager would grant it. Once it is there the box takes the keyboard again when the user
// clicks it or switches to it.
class WithoutFocusUntilShown : public QObject
{
  public:
    explicit WithoutFocusUntilShown(QMessageBox &box)
        : QObject(&box)
        , m_box(box)
    {
        box.setAttribute(Qt::WA_ShowWithoutActivating);
        box.setWindowFlag(Qt::WindowDoesNotAcceptFocus);
        // winId() makes the native window now, with the flag above already set; before that
        // windowHandle() may be null and there would be nothing to filter.
        box.winId();
        box.windowHandle()->installEventFilter(this);
    }

  protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        // An expose event can also tell that a window is no longer visible, hence the isExposed()
        // test. The filter acts once: it removes itself, then lifts the flag.
        if (event->type() == QEvent::Expose && m_box.windowHandle() == watched && m_box.windowHandle()->isExposed()) {
            m_box.windowHandle()->removeEventFilter(this);
            m_box.windowHandle()->setFlag(Qt::WindowDoesNotAcceptFocus, false);
        }
        return false;
    }

  private:
    QMessageBox &m_box;
};

QMessageBox::StandardButton show_box(QMessageBox::Icon icon, QWidget *parent, const QString &title, const QString &text,
                                     QMessageBox::StandardButtons buttons, bool focus = true)
{
    QMessageBox box(icon, title, text, buttons, parent);
    box.setTextFormat(Qt::PlainText);
    if (!focus) {
        // Owned by the box, which deletes it when it goes out of scope after exec().
        new WithoutFocusUntilShown(box);
    }
    return QMessageBox::StandardButton(box.exec());
}
} // namespace

void Dialogs::information(QWidget *parent, const QString &title, const QString &text)
{
    show_box(QMessageBox::Information, parent, title, text, QMessageBox::Ok);
}

void Dialogs::error(QWidget *parent, const QString &title, const QString &text)
{
    show_box(QMessageBox::Critical, parent, title, text, QMessageBox::Ok);
}

void Dialogs::error_without_focus(QWidget *parent, const QString &title, const QString &text)
{
    show_box(QMessageBox::Critical, parent, title, text, QMessageBox::Ok, false);
}

bool Dialogs::question(QWidget *parent, const QString &title, const QString &text)
{
    return show_box(QMessageBox::Question, parent, title, text, QMessageBox::Yes | QMessageBox::No) == QMessageBox::Yes;
}

QString Dialogs::saveFile(QWidget *parent, const QString &title, const QString &dir, const QString &filter)
{
    // A dialog object rather than Qt's static call, because a default suffix can only be set on an
    // object.
    QFileDialog dialog(parent, title, dir, filter);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    const QString suffix = filter_suffix(filter);
    if (!suffix.isEmpty()) {
        dialog.setDefaultSuffix(suffix);
    }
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
    // Kept apart from the installed object, so that there is something to fall back to after
    // install(nullptr).
    static Dialogs real;
    return installed() ? *installed() : real;
}

// The previous object is destroyed here, so a reference to it kept from instance() must not be
// used afterwards.
void Dialogs::install(std::unique_ptr<Dialogs> dialogs)
{
    installed() = std::move(dialogs);
}

QString with_default_suffix(const QString &path, const QString &filter)
{
    const QString suffix = filter_suffix(filter);
    // With "ZIP Files (*.zip)", "report" becomes "report.zip", while "report.txt" stays as it is:
    // any extension counts, not just the filter's.
    if (path.isEmpty() || suffix.isEmpty() || !QFileInfo(path).suffix().isEmpty()) {
        return path;
    }
    return path + QLatin1Char('.') + suffix;
}
