// The empty Qt program of the start-up benchmark (see emptyqt.h).
#include "bench/emptyqt/emptyqt.h"

int main(int argc, char** argv) {
    return RunEmptyQtProgram(argc, argv);
}
