// Veltrum: a single-user desktop time tracker.

#include "shell/dialogs.h"
#include "shell/log.h"
#include "shell/look.h"
#include "shell/single_instance.h"
#include "shell/startup.h"
#include "shell/when_shown.h"
#include "tracking/ui.h"

#include <QApplication>
#include <QDir>
#include <QPointer>

#include <cstdio>
#include <cstdlib>

namespace {
int fail(const char *what)
{
    std::fprintf(stderr, "veltrum: cannot start: %s\n", what);
    return EXIT_FAILURE;
}
} // namespace

int main(int argc, char **argv)
{
    QCoreApplication::setApplicationName(QStringLiteral("Veltrum"));
    QApplication app(argc, argv);
    // The flat theme, under which the buttons' per-state colours apply, for every window.
    look::use_flat_theme(app);

    Toplevel1 *window = nullptr;
    // One program per working folder: a second start there brings the first one's window forward and ends, before
    // it touches the database.
    SingleInstance instance(instance_name_for_folder(QDir::currentPath()));
    try {
        StartupTexts texts = load_startup(Log::defaultFolder());
        switch (instance.claim()) {
        case SingleInstance::Claim::First:
            break;
        case SingleInstance::Claim::Answered:
            logger().info(QStringLiteral("Ja hi ha un programa obert en aquesta carpeta: se n'ha mostrat la finestra"));
            return EXIT_SUCCESS;
        case SingleInstance::Claim::NotAnswering:
            logger().error(QStringLiteral("Ja hi ha un programa obert en aquesta carpeta i no respon; no s'obre"));
            Dialogs::instance().error(nullptr, texts.main.get(QStringLiteral("not_err_obert_titol")),
                                      texts.main.get(QStringLiteral("not_err_obert_text")));
            return EXIT_FAILURE;
        }
        set_startup_texts(texts);
        window = new Toplevel1(texts.main);
    } catch (const std::exception &e) {
        return fail(e.what());
    }
    instance.handle(kShowRequest, [window = QPointer<Toplevel1>(window)](const QByteArray &) {
        if (window) {
            window->come_forward();
        }
        return QByteArray();
    });
    QObject::connect(window, &QObject::destroyed, &app, &QCoreApplication::quit);
    // The window first: the start-up sequence's database steps and their boxes come once it is on the screen, and
    // so does the socket a second start asks over (it waits for it), which loads QtNetwork.
    window->show();
    when_window_shown([&instance] { instance.listen(); });
    window->init_threads();
    const int status = app.exec();

    // Workers still running (a database read, the version check) are not waited for: end the process here
    // rather than tear down what they may still be using.
    std::fflush(nullptr);
    std::_Exit(status); // std::quick_exit without handlers; MinGW's C library has no quick_exit
}
