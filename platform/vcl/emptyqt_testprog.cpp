// The empty Qt program of the start-up benchmark (see emptyqt.h).
#include "platform/vcl/emptyqt.h"

int main(int argc, char** argv) {
    return RunEmptyQtProgram(argc, argv);
}
