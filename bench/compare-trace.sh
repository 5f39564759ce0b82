#!/bin/sh
# What the trace costs: runs the benchmarks of the program's hot paths twice, as the program
# is built (RelWithDebInfo, traced) and without tracing (QM_TRACE=OFF, which exists for this
# comparison only), interleaved round by round (the order alternating), and prints every
# benchmark line's median time in both builds and the traced/untraced ratio (goal 1.5x).
# Lines that measure a yardstick (find, libical, libcsv, reading or writing the bytes) run
# the same code in both builds: their ratio shows how much the machine's load moved the
# figures.
#
#   bench/compare-trace.sh [rounds] [benchmark ...]     (default 3 rounds and every benchmark
#                                                        below; medians of the rounds are shown)
#
# The time of a line is the one the benchmark reports: wall time for lines measured by the
# wall clock or by hand ("/real_time", "/manual_time"), otherwise the processor time of the
# benchmark's thread; the processor-time ratio is shown beside it. The builds are made in
# $TRACED_BUILD and $UNTRACED_BUILD (default build-rel and build-rel-untraced; configured
# when missing; NO_BUILD=1 runs them as they are). $BENCH_ARGS is handed to every benchmark program (e.g.
# --benchmark_min_time=0.1). The two-computer benchmark needs an X display and the tray host (DISPLAY
# set, trayer installed); it is left out otherwise. Pin the run to the cores you may use:
#   taskset -c 2-7 bench/compare-trace.sh
set -e
cd "$(dirname "$0")/.."
ROUNDS=${1:-3}
[ $# -gt 0 ] && shift
BENCHES=${*:-"calendar_store calendar_days addressbook csvimport rescan xfilelisting dirscan pairs twocomputers"}
JOBS=${JOBS:-4}
TRACED_BUILD=${TRACED_BUILD:-build-rel}
UNTRACED_BUILD=${UNTRACED_BUILD:-build-rel-untraced}

# The two-computer benchmark: only its small files, the other lines measure the network and
# the screen.
filter_of() {
    case $1 in
    twocomputers) echo SmallFilesFromAToBsDisk ;;
    *) echo . ;;
    esac
}

run_list=""
for bench in $BENCHES; do
    if [ "$bench" = twocomputers ] && { [ -z "$DISPLAY" ] || ! command -v trayer >/dev/null; }; then
        echo "left out: twocomputers (needs DISPLAY and trayer)" >&2
        continue
    fi
    run_list="$run_list $bench"
done
[ -n "$run_list" ] || { echo "no benchmark to run" >&2; exit 1; }

for config in traced untraced; do
    [ -n "$NO_BUILD" ] && break
    dir=$TRACED_BUILD trace=ON
    [ "$config" = untraced ] && dir=$UNTRACED_BUILD trace=OFF
    if [ ! -f "$dir/CMakeCache.txt" ]; then
        cmake -S . -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQM_XTESTS=OFF \
            -DQM_BENCH=ON -DQM_TRACE=$trace >/dev/null
    fi
    grep -q "^QM_TRACE:BOOL=$trace\$" "$dir/CMakeCache.txt" || {
        echo "$dir is not built with QM_TRACE=$trace" >&2
        exit 1
    }
    targets=""
    for bench in $run_list; do targets="$targets bench_$bench"; done
    # shellcheck disable=SC2086
    cmake --build "$dir" -j "$JOBS" --target $targets >/dev/null
done

out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT
# The benchmarks' own files go to a folder of this run, apart from any other run's.
mkdir "$out/tmp"
export TMPDIR="$out/tmp"

# One run of a benchmark program: appends "name wall_ms cpu_ms" lines to $out/<config>.
run_one() {
    config=$1 bench=$2
    dir=$TRACED_BUILD
    [ "$config" = untraced ] && dir=$UNTRACED_BUILD
    # Only the two-computer benchmark shows windows; the others need no display.
    platform=${QT_QPA_PLATFORM:-offscreen}
    [ "$bench" = twocomputers ] && platform=${QT_QPA_PLATFORM:-xcb}
    # shellcheck disable=SC2086
    QT_QPA_PLATFORM=$platform "$dir/bin/bench_$bench" --benchmark_filter="$(filter_of "$bench")" \
        --benchmark_out="$out/run.json" --benchmark_out_format=json $BENCH_ARGS \
        >/dev/null 2>"$out/run.err" || {
        echo "bench_$bench ($config) failed:" >&2
        tail -5 "$out/run.err" >&2
        echo "$bench:(the program failed) error error" >>"$out/$config"
        return 0
    }
    python3 - "$bench" "$out/run.json" >>"$out/$config" <<'PY'
import json, sys
scale = {"ns": 1e-6, "us": 1e-3, "ms": 1.0, "s": 1e3}
for run in json.load(open(sys.argv[2]))["benchmarks"]:
    if run.get("run_type", "iteration") != "iteration":
        continue
    name = sys.argv[1] + ":" + run["name"]
    if run.get("error_occurred"):
        print(name, "error", "error")
        continue
    f = scale[run.get("time_unit", "ns")]
    print(name, "%.6f" % (run["real_time"] * f), "%.6f" % (run["cpu_time"] * f))
PY
}

load() { cut -d' ' -f1-3 /proc/loadavg; }
echo "load average at the start: $(load)"
round=1
while [ "$round" -le "$ROUNDS" ]; do
    for bench in $run_list; do
        if [ $((round % 2)) -eq 1 ]; then
            run_one traced "$bench"
            run_one untraced "$bench"
        else
            run_one untraced "$bench"
            run_one traced "$bench"
        fi
    done
    echo "round $round of $ROUNDS done, load average $(load)"
    round=$((round + 1))
done

# Medians per line and the ratios, in the order the lines first came.
awk '
    function median(list,    n, v, i, j, t) {
        n = split(list, v, " ")
        for (i = 1; i <= n; i++) for (j = i + 1; j <= n; j++) if (v[j] + 0 < v[i] + 0) { t = v[i]; v[i] = v[j]; v[j] = t }
        if (n == 0) return -1
        return n % 2 ? v[(n + 1) / 2] : (v[n / 2] + v[n / 2 + 1]) / 2
    }
    FNR == 1 { config++ }
    {
        if (!($1 in seen)) { seen[$1] = 1; order[++lines] = $1 }
        if ($2 == "error") { failed[$1] = 1; next }
        wall[config, $1] = wall[config, $1] " " $2
        cpu[config, $1] = cpu[config, $1] " " $3
    }
    END {
        printf "%-72s %11s %11s %7s %7s\n", "benchmark line (ms: the line'\''s own time)", "traced", "untraced", "ratio", "cpu"
        for (i = 1; i <= lines; i++) {
            name = order[i]
            if (name in failed) { printf "%-72s failed\n", name; continue }
            by_wall = name ~ /\/(real|manual)_time$/
            tw = median(wall[1, name]); uw = median(wall[2, name])
            tc = median(cpu[1, name]); uc = median(cpu[2, name])
            t = by_wall ? tw : tc; u = by_wall ? uw : uc
            ratio = u > 0 ? t / u : 0; cratio = uc > 0 ? tc / uc : 0
            printf "%-72s %11.5g %11.5g %6.2fx %6.2fx%s\n", name, t, u, ratio, cratio, (ratio > 1.5 ? "  over 1.5x" : "")
        }
    }' "$out/traced" "$out/untraced"
echo "load average at the end: $(load)"
