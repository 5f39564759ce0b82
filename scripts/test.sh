#!/bin/sh
# Builds Quillmate and runs every test: the unit tests offscreen, the X server tests under
# xvfb-run, the unit tests again in the optimised build that users run (RelWithDebInfo), then
# each fuzz target for a bounded time. Installs what it needs first and checks
# that every include keeps to the layer graph (cmake/layers.txt) before building.
set -e
cd "$(dirname "$0")/.."
./scripts/setup.sh
JOBS=$(nproc)
# Most tests wait (on sockets, child processes and timers) far longer than they compute, so
# twice as many run at once as there are cores.
TEST_JOBS=$((JOBS * 2))

./scripts/check-layers.sh --self-test
./scripts/check-layers.sh

# The benchmarks are built once, in the optimised build, and the X server tests, run in
# Debug only, are built there only.
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Debug -DQM_BENCH=OFF >/dev/null
cmake --build build -j "$JOBS"
cd build
ctest --output-on-failure -j "$TEST_JOBS" -L unit --no-tests=ignore
# The X server tests move the focus and the pointer, so a server runs one at a time; as many
# servers as tests run at once above (k) stand side by side, the n-th taking tests n, n + k,
# n + 2k and so on.
# Each share's output is shown whole once all are done.
x_share() {
    xvfb-run -a -n "$((99 + 100 * $1))" -s "-screen 0 1280x1024x24" \
        ctest --output-on-failure -j 1 -L x11 -I "$1,,$TEST_JOBS" --no-tests=ignore \
        >"x11-$1.log" 2>&1
}
pids=""
share=1
while [ "$share" -le "$TEST_JOBS" ]; do
    x_share "$share" &
    pids="$pids $!"
    share=$((share + 1))
done
x_status=0
for pid in $pids; do
    wait "$pid" || x_status=1
done
cat x11-*.log
[ "$x_status" -eq 0 ]
cd ..

# The optimiser removes and reorders what Debug keeps, so the program users run is tested too
# (the test programs' own files are compiled without optimisation there: cmake/quillmate.cmake).
cmake -S . -B build-rel -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQM_XTESTS=OFF >/dev/null
cmake --build build-rel -j "$JOBS"
(cd build-rel && ctest --output-on-failure -j "$TEST_JOBS" -L unit --no-tests=ignore)

CC=clang CXX=clang++ cmake -S . -B build-fuzz -G Ninja -DQM_FUZZ=ON \
    -DCMAKE_BUILD_TYPE=Debug >/dev/null
cmake --build build-fuzz -j "$JOBS" --target fuzz_all
# The fuzzing takes a fixed total of 200 target-seconds however many targets there are (the
# ten of the lower layers had 20 s each), at least 5 s per target; QM_FUZZ_SECONDS sets the
# time of each target instead.
targets=$(find build-fuzz/bin -maxdepth 1 -name '*_fuzz' -type f -perm -u+x | wc -l)
per_target=$((200 / (targets > 0 ? targets : 1)))
[ "$per_target" -ge 5 ] || per_target=5
./scripts/run-fuzz.sh build-fuzz/bin "${QM_FUZZ_SECONDS:-$per_target}" "$JOBS"
