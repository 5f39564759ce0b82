#!/bin/sh
# Builds Quillmate and runs every test: the unit tests offscreen, the X server tests under
# xvfb-run, the unit tests again in the optimised build that users run (RelWithDebInfo), then each fuzz target for a bounded time. Installs what it needs first and checks
# that every include keeps to the layer graph (cmake/layers.txt) before building.
set -e
cd "$(dirname "$0")/.."
./scripts/setup.sh
JOBS=$(nproc)

./scripts/check-layers.sh --self-test
./scripts/check-layers.sh

# The benchmarks are built once, in the optimised build, and the X server tests, run in
# Debug only, are built there only.
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Debug -DQM_BENCH=OFF >/dev/null
cmake --build build -j "$JOBS"
cd build
ctest --output-on-failure -j "$JOBS" -L unit --no-tests=ignore
xvfb-run -a -s "-screen 0 1280x1024x24" \
    ctest --output-on-failure -j 1 -L x11 --no-tests=ignore
cd ..

# The optimiser removes and reorders what Debug keeps, so the program users run is tested too.
cmake -S . -B build-rel -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQM_XTESTS=OFF >/dev/null
cmake --build build-rel -j "$JOBS"
(cd build-rel && ctest --output-on-failure -j "$JOBS" -L unit --no-tests=ignore)

CC=clang CXX=clang++ cmake -S . -B build-fuzz -G Ninja -DQM_FUZZ=ON \
    -DCMAKE_BUILD_TYPE=Debug >/dev/null
cmake --build build-fuzz -j "$JOBS" --target fuzz_all
./scripts/run-fuzz.sh build-fuzz/bin "${QM_FUZZ_SECONDS:-20}"
