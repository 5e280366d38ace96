// A bare window with the main window's client size: the yardstick for bench/startup.
#include <QApplication>
#include <QMainWindow>
#include <QWidget>

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    QMainWindow window;
    window.setWindowTitle(QStringLiteral("Bare - Window"));
    auto *central = new QWidget(&window);
    central->setFixedSize(511, 258);
    window.setCentralWidget(central);
    window.show();
    return app.exec();
}
