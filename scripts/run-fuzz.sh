#!/bin/sh
# Runs every fuzz target in the given folder for the given number of seconds, starting from
# the seed inputs in its source folder's fuzz/<target>/ when there are any. A crash, leak or
# time-out fails the run and leaves the input in build-fuzz/findings/.
set -e
bindir=$1
seconds=$2
top=$(cd "$(dirname "$0")/.." && pwd)
mkdir -p build-fuzz/findings
for target in "$bindir"/*_fuzz; do
    [ -x "$target" ] || continue
    name=$(basename "$target")
    corpus=$(mktemp -d)
    for seeds in "$top"/*/fuzz/"$name" "$top"/tests/*/fuzz/"$name"; do
        [ -d "$seeds" ] && cp -r "$seeds"/. "$corpus"/
    done
    echo "fuzzing $name for ${seconds}s"
    "$target" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 \
        -artifact_prefix="build-fuzz/findings/$name-" -print_final_stats=0 "$corpus" \
        >"build-fuzz/findings/$name.log" 2>&1 || {
        tail -n 60 "build-fuzz/findings/$name.log"
        echo "fuzz target $name found a fault"
        exit 1
    }
    rm -rf "$corpus"
done
