#!/bin/sh
# Makes cmake/startup-order.txt, the order in which the optimised build places the program's
# functions: those that a start runs, from the program's first moment until it holds the long
# poll after the login, first and in the order they first run. The kernel maps a program's
# code in blocks around each page that runs, so a start whose functions lie spread over the
# whole code maps nearly all of it; gathered at its front, they map a quarter of it.
#
# The optimised build's program (the build folder given, build-rel by default) starts as the
# start-up benchmark starts it (bench/computer.h: its own folders and an account on the
# Quillpost test server on loopback, a tray host on a virtual X display): once to make its
# files, then under callgrind, whose counts are written out after 30 seconds. Names that no
# longer exist are passed over by the linker, so an old list only places less; run this again
# after changes to what a start runs. Needs valgrind, trayer and xvfb-run.
set -e
cd "$(dirname "$0")/.."
root="$(pwd)"
build="${1:-build-rel}"
case "$build" in /*) ;; *) build="$root/$build" ;; esac
bin="$build/bin"
for tool in valgrind callgrind_control trayer xvfb-run; do
    command -v "$tool" >/dev/null || { echo "startup-order.sh: $tool is needed" >&2; exit 2; }
done
if [ ! -x "$bin/quillmate" ] || [ ! -x "$bin/quillpost_server" ]; then
    echo "startup-order.sh: build the program and quillpost_server in $build first" >&2
    exit 2
fi

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
if [ -z "${QM_ORDER_ON_DISPLAY:-}" ]; then
    QM_ORDER_ON_DISPLAY=1 xvfb-run -a -n 1000 -s "-screen 0 1280x1024x24" "$0" "$build"
    exit $?
fi

mkdir -p "$work/bin" "$work/home" "$work/config" "$work/data/Quillmate" "$work/run"
chmod 700 "$work/run"
cp "$bin/quillmate" "$bin/libhorolink.so" "$work/bin/"
for picture in "$bin"/*.ico "$bin"/*.gif; do cp "$picture" "$work/bin/"; done
port=$((20000 + $$ % 20000))
printf '1:upload_pop_server 127.0.0.1\\c%s:\r\n1:upload_email alice@example.org:\r\n1:upload_smtp_server 127.0.0.1:\r\n1:upload_smtp_auth_user alice:\r\n1:upload_smtp_auth_pass secret:\r\n1:xfile_last_change_value 0:\r\n1:top_folder_sync 1:\r\n' \
    "$port" >"$work/data/Quillmate/Quillmate_Local_Prefs.txt"
echo secret >"$work/password"
"$bin/quillpost_server" --port "$port" --user alice --password-file "$work/password" \
    >"$work/server.log" 2>&1 &
server=$!
trayer --edge bottom --align right --widthtype request --height 32 --transparent false \
    --tint 0xffffff --SetDockType true >/dev/null 2>&1 &
tray=$!
sleep 1
# The program's environment; started in the background, the process is the program itself
# (or valgrind), so that its number is the one to signal.
run() {
    exec env -i HOME="$work/home" XDG_CONFIG_HOME="$work/config" XDG_DATA_HOME="$work/data" \
        XDG_RUNTIME_DIR="$work/run" PATH="$PATH" DISPLAY="$DISPLAY" QT_QPA_PLATFORM=xcb \
        XAUTHORITY="${XAUTHORITY:-}" "$@"
}
run "$work/bin/quillmate" &
program=$!
sleep 4
(run "$work/bin/quillmate" -stop)
wait "$program" || true
run valgrind --tool=callgrind --demangle=no --callgrind-out-file="$work/callgrind.out" \
    "$work/bin/quillmate" 2>"$work/valgrind.log" &
program=$!
sleep 30
callgrind_control -d "$program" >/dev/null 2>&1
sleep 2
(run "$work/bin/quillmate" -stop)
wait "$program" || true
kill "$tray" "$server"
wait "$tray" "$server" 2>/dev/null || true

# The functions of the program's own file, once each, in the order the counts first name
# them; callgrind's marks of a function's recursion depth ("'2") are taken off.
{
    echo "# The program's functions that a start runs, in the order they first run: made by"
    echo "# scripts/startup-order.sh; the optimised build places them first."
    awk -v target="/bin/quillmate" '
        function object(rest,   id, name) {
            if (!match(rest, /^\([0-9]+\)/)) return rest
            id = substr(rest, 2, RLENGTH - 2)
            name = substr(rest, RLENGTH + 1)
            sub(/^ /, "", name)
            if (name != "") objects[id] = name
            return objects[id]
        }
        function note(rest, in_object,   id, name) {
            if (!match(rest, /^\([0-9]+\)/)) return
            id = substr(rest, 2, RLENGTH - 2)
            name = substr(rest, RLENGTH + 1)
            sub(/^ /, "", name)
            if (name == "" || (id in seen)) return
            seen[id] = 1
            sub(/\047[0-9]+$/, "", name)
            # Code without a symbol is named by its address, which no section is named after.
            if (name ~ /^0x[0-9a-fA-F]+$/) return
            n = length(in_object) - length(target)
            if (n >= 0 && substr(in_object, n + 1) == target && !(name in printed)) {
                printed[name] = 1
                print name
            }
        }
        /^ob=/ { current = object(substr($0, 4)); callee = ""; next }
        /^cob=/ { callee = object(substr($0, 5)); next }
        /^fn=/ { note(substr($0, 4), current); callee = ""; next }
        /^cfn=/ { note(substr($0, 5), callee != "" ? callee : current); next }
        /^calls=/ { callee = ""; next }
    ' "$work/callgrind.out.1"
} >"$root/cmake/startup-order.txt"
echo "startup-order.sh: $(grep -vc '^#' "$root/cmake/startup-order.txt") functions in cmake/startup-order.txt"
