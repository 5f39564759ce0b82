#!/bin/sh
# Runs every fuzz target in the given folder for the given number of seconds, starting from
# the seed inputs in its source folder's fuzz/<target>/ when there are any (a folder of the
# source root, or one below it such as calendar/model/ or tests/quillpost/), as many targets at
# a time as the third argument says (1 when it is left out). A crash, leak or time-out fails
# the run, shows the end of that target's log and leaves the input in build-fuzz/findings/.
set -e
bindir=$1
seconds=$2
jobs=${3:-1}
top=$(cd "$(dirname "$0")/.." && pwd)
findings=build-fuzz/findings
# The leak checker leaves out what libraries outside the program keep (see the file).
export LSAN_OPTIONS="suppressions=$top/scripts/lsan-suppressions.txt${LSAN_OPTIONS:+:$LSAN_OPTIONS}"
mkdir -p "$findings"
rm -f "$findings"/*.failed

# One target: its log and, when it finds a fault, a marker beside the log.
fuzz_one() {
    target=$1
    name=$(basename "$target")
    corpus=$(mktemp -d)
    for seeds in "$top"/*/fuzz/"$name" "$top"/*/*/fuzz/"$name"; do
        [ -d "$seeds" ] && cp -r "$seeds"/. "$corpus"/
    done
    "$target" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 \
        -artifact_prefix="$findings/$name-" -print_final_stats=0 "$corpus" \
        >"$findings/$name.log" 2>&1 || touch "$findings/$name.failed"
    rm -rf "$corpus"
}

running=0
for target in "$bindir"/*_fuzz; do
    [ -x "$target" ] || continue
    echo "fuzzing $(basename "$target") for ${seconds}s"
    fuzz_one "$target" &
    running=$((running + 1))
    if [ "$running" -ge "$jobs" ]; then
        wait
        running=0
    fi
done
wait

status=0
for failed in "$findings"/*.failed; do
    [ -e "$failed" ] || continue
    name=$(basename "$failed" .failed)
    tail -n 60 "$findings/$name.log"
    echo "fuzz target $name found a fault"
    status=1
done
exit $status
