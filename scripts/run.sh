#!/bin/sh
# Builds Quillmate and starts it: installs what it needs, configures build-run
# (RelWithDebInfo), builds the program with the horolink library beside it, checks that both
# are there and runs the program with the given arguments. It needs a desktop (an X
# display); without one it says so and ends.
set -e
cd "$(dirname "$0")/.."
./scripts/setup.sh
cmake -S . -B build-run -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
# The program and the library it loads from its own folder (libhorolink.so).
cmake --build build-run -j "$(nproc)" --target quillmate horolink
for file in quillmate libhorolink.so; do
    if [ ! -f "build-run/bin/$file" ]; then
        echo "run.sh: build-run/bin/$file was not built" >&2
        exit 1
    fi
done
exec build-run/bin/quillmate "$@"
