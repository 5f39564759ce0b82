#!/bin/sh
# Builds Quillmate and starts it: installs what it needs, configures build-run
# (RelWithDebInfo), builds the program and runs it with the given arguments. It needs a
# desktop (an X display); without one it says so and ends.
set -e
cd "$(dirname "$0")/.."
./scripts/setup.sh
cmake -S . -B build-run -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build-run -j "$(nproc)" --target quillmate
exec build-run/bin/quillmate "$@"
