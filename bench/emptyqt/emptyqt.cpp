// An empty Qt Widgets program, the yardstick of the start-up benchmark.
#include "bench/emptyqt/emptyqt.h"

#include <QApplication>
#include <QAbstractEventDispatcher>
#include <QFile>
#include <QTextStream>
#include <QWidget>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

#include "bench/procstatus.h"

namespace {

const auto started = std::chrono::steady_clock::now();

} // namespace

int RunEmptyQtProgram(int argc, char** argv) {
    // Like with like: the program runs on Qt's own event dispatcher (not GLib's) and shows no
    // window by the time it first waits, so the yardstick does the same.
    setenv("QT_NO_GLIB", "1", 0);
    QApplication app(argc, argv);
    QWidget window;
    window.resize(480, 320);
    bool reported = false;
    QObject::connect(
        QAbstractEventDispatcher::instance(), &QAbstractEventDispatcher::aboutToBlock, [&] {
            if (reported) return;
            reported = true;
            auto elapsed = std::chrono::duration_cast<std::chrono::microseconds>(
                std::chrono::steady_clock::now() - started);
            QString path = QCoreApplication::applicationDirPath() + "/entry_out.txt";
            if (FILE* out = std::fopen(path.toLocal8Bit().constData(), "w")) {
                std::fprintf(out, "idle %lld %ld\n", static_cast<long long>(elapsed.count()),
                             ProcMemoryKb("VmRSS:"));
                std::fclose(out);
            }
            QMetaObject::invokeMethod(&app, &QApplication::quit, Qt::QueuedConnection);
        });
    return app.exec();
}
