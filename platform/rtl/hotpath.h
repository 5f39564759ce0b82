// QM_IDLE_PATH marks a function that runs on every wake-up of an idle program: the scheduler's
// tick and what it calls while there is nothing to do, the idle handler, the clock reads, the
// trace's hooks on that way and the layer's code between Qt and them. An idle program sleeps
// 100 ms between wake-ups; what each wake-up costs beyond Qt's own work depends on how many
// places in the program's code it visits (the idle benchmark, bench/idle.cpp, measured it).
// GCC puts functions marked hot into one text section of their own, next to each other, so
// that the idle path lies in a page or two instead of one place per source file. Nothing else
// changes: the marked functions do what they did. With LLVM's linker the section is only kept
// together when the program is linked with "-z keep-text-section-prefix" (GNU ld always keeps
// it). Other compilers: no mark.
#pragma once

#if defined(__GNUC__) && !defined(__clang__)
#define QM_IDLE_PATH __attribute__((hot))
#else
#define QM_IDLE_PATH
#endif
