#!/bin/sh
# What the trace costs: builds the folder scan and pair text benchmarks twice, as the
# program is built (RelWithDebInfo, traced) and without tracing (QM_TRACE=OFF, which exists
# for this comparison only), in build-bench-traced and build-bench-untraced, then prints the
# scan of the same 100,000-file tree beside `find -printf '%P %s %T@\n'` and the pair text
# writes traced beside untraced. The goals: the traced scan within 1.5x of find, traced pair
# text writes within 1.3x of the untraced build.
#
#   bench/compare-trace.sh [repetitions]      (default 5; medians are shown)
set -e
cd "$(dirname "$0")/.."
REPS=${1:-5}
JOBS=${JOBS:-$(nproc)}

for config in traced untraced; do
    trace=ON
    [ "$config" = untraced ] && trace=OFF
    cmake -S . -B "build-bench-$config" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
        -DQM_TRACE=$trace >/dev/null
    cmake --build "build-bench-$config" -j "$JOBS" --target bench_dirscan bench_pairs >/dev/null
done

# Median time of each benchmark in milliseconds, as "name value" lines: real time for the
# scan (find's work is done by another process), processor time for the pair text ($COL).
medians() {
    col=$1
    shift
    "$@" --benchmark_repetitions="$REPS" --benchmark_report_aggregates_only=true \
        --benchmark_format=csv 2>/dev/null |
        awk -F, -v c="$col" '$1 ~ /_median"?$/ {
            name = $1; gsub(/"/, "", name); sub(/_median$/, "", name); sub(/\/real_time$/, "", name)
            t = $c; u = $5; gsub(/"/, "", u)
            if (u == "ns") t /= 1e6; else if (u == "us") t /= 1e3; else if (u == "s") t *= 1e3
            printf "%s %.6f\n", name, t }'
}

out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT
for config in traced untraced; do
    medians 3 "build-bench-$config/bin/bench_dirscan" >"$out/scan-$config"
    medians 4 "build-bench-$config/bin/bench_pairs" --benchmark_filter=Write >"$out/pairs-$config"
done

value() { awk -v n="$2" '$1 == n { print $2 }' "$1"; }
find_ms=$(value "$out/scan-traced" BM_FindSameTree)
traced_ms=$(value "$out/scan-traced" BM_RecursiveDirectoryScan)
untraced_ms=$(value "$out/scan-untraced" BM_RecursiveDirectoryScan)

echo "Folder scan of 100,000 files (median of $REPS, ms):"
awk -v f="$find_ms" -v t="$traced_ms" -v u="$untraced_ms" 'BEGIN {
    printf "  find -printf          %8.1f\n", f
    printf "  scan, traced          %8.1f   %.2fx find   (goal 1.5x)\n", t, t / f
    printf "  scan, untraced        %8.1f   %.2fx find\n", u, u / f }'
echo "Pair text writes (median of $REPS, processor us per text):"
for name in $(awk '{ print $1 }' "$out/pairs-traced"); do
    awk -v n="$name" -v t="$(value "$out/pairs-traced" "$name")" \
        -v u="$(value "$out/pairs-untraced" "$name")" 'BEGIN {
        printf "  %-28s traced %8.2f   untraced %8.2f   %.2fx   (goal 1.3x)\n",
               n, t * 1e3, u * 1e3, t / u }'
done
