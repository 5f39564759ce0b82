// The yardstick of the idle benchmark: a bare Qt Widgets program whose only work is a 100 ms
// timer that does nothing, on Qt's own event dispatcher as the program runs, with the same
// precise timer type as the program's timers, in QApplication::exec.
//
// Usage: idleqt_testprog <seconds> <report file>
// Idles for the given wall time (counted from the first tick's start, so that the toolkit's
// start-up is not part of it) and then writes one line to the report file:
//   "idle <wall seconds> <processor seconds> <ticks> <voluntary context switches>"
// The processor time is the whole process's (every thread); the context switches are the
// main thread's, one per wake-up of the loop.
#include <QApplication>
#include <QTimer>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <string>

#include "bench/procstatus.h"

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: idleqt_testprog <seconds> <report file>\n");
        return 2;
    }
    const double seconds = std::atof(argv[1]);
    const std::string report = argv[2];
    setenv("QT_NO_GLIB", "1", 0);
    QApplication app(argc, argv);
    QTimer timer;
    timer.setTimerType(Qt::PreciseTimer);
    long ticks = -1;
    std::clock_t cpu_start = 0;
    long switches_start = 0;
    auto wall_start = std::chrono::steady_clock::now();
    QObject::connect(&timer, &QTimer::timeout, [&] {
        const auto now = std::chrono::steady_clock::now();
        if (ticks < 0) {
            // The first tick starts the measured time.
            ticks = 0;
            cpu_start = std::clock();
            switches_start = ThreadVoluntarySwitches();
            wall_start = now;
            return;
        }
        ++ticks;
        if (std::chrono::duration<double>(now - wall_start).count() < seconds) return;
        const double cpu = static_cast<double>(std::clock() - cpu_start) / CLOCKS_PER_SEC;
        const long switches = ThreadVoluntarySwitches() - switches_start;
        const double wall = std::chrono::duration<double>(now - wall_start).count();
        if (FILE* out = std::fopen(report.c_str(), "w")) {
            std::fprintf(out, "idle %.6f %.6f %ld %ld\n", wall, cpu, ticks, switches);
            std::fclose(out);
        }
        app.quit();
    });
    timer.start(100);
    return app.exec();
}
