// The yardstick of the idle and start-up benchmarks: a bare Qt Widgets program that shows a
// tray icon and runs a 100 ms timer doing nothing, on Qt's own event dispatcher as the program
// runs (QT_NO_GLIB), with the program's precise timer type, in QApplication::exec. It has
// nothing of the program; it runs until it is ended (SIGTERM or SIGKILL), and the benchmarks
// measure it from outside as they measure the program (/proc, the tray host's strip).
//
// Usage: trayqt_testprog
#include <QApplication>
#include <QColor>
#include <QIcon>
#include <QPixmap>
#include <QSystemTrayIcon>
#include <QTimer>

#include <cstdlib>

int main(int argc, char** argv) {
    setenv("QT_NO_GLIB", "1", 0);
    QApplication app(argc, argv);
    QPixmap picture(16, 16);
    picture.fill(QColor(0x1E, 0x8E, 0x3E));
    const QIcon icon(picture);
    QSystemTrayIcon tray(icon);
    tray.setToolTip("Bare Qt");
    tray.show();
    QTimer timer;
    timer.setTimerType(Qt::PreciseTimer);
    QObject::connect(&timer, &QTimer::timeout, [] {});
    timer.start(100);
    return app.exec();
}
