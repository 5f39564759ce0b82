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
# twice as many run at once as there are cores, and at least eight: on two cores four at once
# left half of the processor time unused.
TEST_JOBS=$((JOBS * 2))
[ "$TEST_JOBS" -ge 8 ] || TEST_JOBS=8
# Each stage says how long it took and the processor time its programs used (on a machine
# shared with others the second is what the stage costs), so that a slow run shows where
# its time went. The shell's own "times" is read in the shell itself: a subshell has its own.
times_file=$(mktemp)
background_pid=""
stop_background() {
    [ -z "$background_pid" ] || kill -TERM "-$background_pid" 2>/dev/null || true
}
trap 'stop_background; rm -f "$times_file"' EXIT
trap 'exit 130' INT
trap 'exit 143' TERM
cpu_seconds() {
    awk 'NR == 2 { split($1, u, "m"); split($2, s, "m")
        printf "%.0f\n", u[1] * 60 + u[2] + s[1] * 60 + s[2] }' "$times_file"
}
times >"$times_file"
stage_start=$(date +%s)
stage_cpu=$(cpu_seconds)
stage_done() {
    times >"$times_file"
    now=$(date +%s)
    cpu=$(cpu_seconds)
    echo "test.sh: $1 took $((now - stage_start)) s, processor $((cpu - stage_cpu)) s"
    stage_start=$now
    stage_cpu=$cpu
}

# The compiler cache keys a compile by the paths below the source folder, not by the build
# folder it runs in: a test file compiled alike in the Debug and the optimised build (below)
# is compiled once. The sloppiness lets it cache compiles that use precompiled headers, which
# ccache's manual asks for.
export CCACHE_BASEDIR="$(pwd)" CCACHE_NOHASHDIR=1
export CCACHE_SLOPPINESS=include_file_ctime,include_file_mtime,pch_defines,time_macros

./scripts/check-layers.sh --self-test
./scripts/check-layers.sh
stage_done "set-up and the layer check"

# The benchmarks are built once, in the optimised build, and the X server tests, run in
# Debug only, are built there only.
# Both builds' debug information is the line tables and the functions (-g1), which is what
# the crash report and the trace read (libbacktrace); nothing in a test run reads the
# variables' locations. The Debug options are given to both builds, since the test programs'
# files are compiled with them in each (below).
debug_flags="-g1"
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Debug -DQM_BENCH=OFF \
    -DCMAKE_C_FLAGS_DEBUG="$debug_flags" -DCMAKE_CXX_FLAGS_DEBUG="$debug_flags" >/dev/null
cmake --build build -j "$JOBS"
stage_done "the Debug build"

# The optimised build (below) runs beside the Debug build's tests, at the lowest priority: the
# tests wait on sockets, child processes and timers far longer than they compute (on two cores
# the unit tests used two thirds of the processor time, the X server tests half), and the build
# takes only what they leave. Its output is shown once it is waited for.
# The optimiser removes and reorders what Debug keeps, so the program users run is tested too.
# The test programs' own files are compiled there with the Debug options, the same command as
# in the Debug build (tests/CMakeLists.txt), so the compiler cache hands this build the Debug
# build's test objects instead of compiling every test file again.
# The variables' locations (-g) would cost most here: their tracking through the optimiser took
# nearly half of an optimised file's compile (a benchmark's file: 7.6 s of processor time with
# -g, 4.3 s with -g1). GCC makes the same code at every level of debug information.
rel_flags="-O2 -g1 -DNDEBUG"
cmake -S . -B build-rel -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQM_XTESTS=OFF \
    -DCMAKE_C_FLAGS_RELWITHDEBINFO="$rel_flags" -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="$rel_flags" \
    -DCMAKE_C_FLAGS_DEBUG="$debug_flags" -DCMAKE_CXX_FLAGS_DEBUG="$debug_flags" >/dev/null
# in_background LOG COMMAND...: runs the command at the lowest priority, its output in LOG;
# waited for by wait_for_background, which shows the output and fails the run when it failed.
# It runs in a process group of its own, so that a run that stops early (a failed test, an
# interrupt) stops the whole build with it instead of leaving its compilers running.
in_background() {
    background_log=$1
    shift
    setsid -w nice -n 19 "$@" >"$background_log" 2>&1 &
    background_pid=$!
}
wait_for_background() {
    background_status=0
    wait "$background_pid" || background_status=$?
    background_pid=""
    cat "$background_log"
    [ "$background_status" -eq 0 ]
}
in_background "$(pwd)/build-rel/background.log" cmake --build build-rel -j "$JOBS"
cd build
ctest --output-on-failure -j "$TEST_JOBS" -L unit --no-tests=ignore
stage_done "the Debug unit tests"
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
stage_done "the X server tests"
cd ..

wait_for_background
stage_done "the rest of the RelWithDebInfo build"
# The fuzz build runs beside the optimised build's tests in the same way.
CC=clang CXX=clang++ cmake -S . -B build-fuzz -G Ninja -DQM_FUZZ=ON \
    -DCMAKE_BUILD_TYPE=Debug >/dev/null
in_background "$(pwd)/build-fuzz/background.log" cmake --build build-fuzz -j "$JOBS" --target fuzz_all
(cd build-rel && ctest --output-on-failure -j "$TEST_JOBS" -L unit --no-tests=ignore)
stage_done "the RelWithDebInfo unit tests"
wait_for_background
stage_done "the rest of the fuzz build"
# The fuzzing takes a fixed total of 200 target-seconds however many targets there are (the
# ten of the lower layers had 20 s each), at least 5 s per target; QM_FUZZ_SECONDS sets the
# time of each target instead.
targets=$(find build-fuzz/bin -maxdepth 1 -name '*_fuzz' -type f -perm -u+x | wc -l)
per_target=$((200 / (targets > 0 ? targets : 1)))
[ "$per_target" -ge 5 ] || per_target=5
./scripts/run-fuzz.sh build-fuzz/bin "${QM_FUZZ_SECONDS:-$per_target}" "$JOBS"
stage_done "the fuzzing"
