#!/bin/sh
# Builds Quillmate and starts it: installs what it needs, configures build-run
# (RelWithDebInfo), builds the program with the horolink library beside it, checks that both
# are there and runs the program with the given arguments. It needs a desktop (an X
# display); without one it says so and ends before anything else.
#
# When the user has no account set (no e-mail address in the program's local preference file
# of the user's data folder), it starts the Quillpost test server on a free loopback port with
# a demo account (a few shared files, a folder of pictures, two events and one that repeats
# every day) and a second user, sam, who lets the demo account read his calendar and shares
# one of his events with it, and runs the program set up for it in a
# data folder of its own (build-run/demo: its own home, XDG folders and run-time folder, never
# the user's); the server ends when the program ends, and keeps the demo account's state in
# build-run/demo/server/state for the next run. While the demo runs, a further call hands its
# arguments ("-prefs", "-stop" ...) to the running copy and does nothing else. With an account
# set it runs the program alone. It says in one line which it did.
#
# The packages, the configuration and the build are looked at only when the program has
# not been built yet or a source is newer than it; a call for a running copy builds nothing.
set -e
cd "$(dirname "$0")/.."
root="$(pwd)"

if [ -z "${DISPLAY:-}" ]; then
    echo "run.sh: there is no X display (DISPLAY is not set): Quillmate runs on a desktop" >&2
    exit 2
fi

demo="$root/build-run/demo"
server_pid_file="$demo/server/pid"

# The demo's own home: nothing of the user's is read or written while it runs.
demo_environment() {
    export HOME="$demo/home" XDG_CONFIG_HOME="$demo/config" XDG_DATA_HOME="$demo/data"
    export XDG_RUNTIME_DIR="$demo/run"
}

# Whether the demo server of an earlier call still runs (its program is the test server).
demo_running() {
    [ -f "$server_pid_file" ] || return 1
    pid=$(cat "$server_pid_file" 2>/dev/null) || return 1
    [ -n "$pid" ] && kill -0 "$pid" 2>/dev/null &&
        [ "$(cat "/proc/$pid/comm" 2>/dev/null)" = "quillpost_serve" ]
}

# The user's own preference file: the user data folder is the application-data folder
# ($XDG_DATA_HOME) and the program name.
prefs="${XDG_DATA_HOME:-$HOME/.local/share}/Quillmate/Quillmate_Local_Prefs.txt"
account_set=false
if [ -f "$prefs" ] && grep -q 'upload_email [^:]' "$prefs"; then
    account_set=true
fi

# A running demo copy gets the arguments, and nothing else is done: no second server, no
# rewritten preferences, no build.
if [ "$account_set" = false ] && [ -x build-run/bin/quillmate ] && demo_running; then
    demo_environment
    echo "run.sh: the demo runs: handing the arguments to its running copy"
    exec build-run/bin/quillmate "$@"
fi

# Whether the program must be (re)built: not built yet, or a source or build file newer.
needs_build() {
    for file in quillmate libhorolink.so quillpost_server; do
        [ -f "build-run/bin/$file" ] || return 0
    done
    [ -f build-run/build.ninja ] || return 0
    [ -n "$(find CMakeLists.txt cmake scripts/setup.sh app appearance baselib calendar \
        contacts controls foundation horolink lang net notify pictures platform prefs runtime \
        shell sync tests mail sharing -newer build-run/bin/quillmate -type f -print 2>/dev/null |
        head -n 1)" ]
}

if needs_build; then
    if [ ! -f build-run/bin/quillmate ]; then
        echo "run.sh: building Quillmate for the first time in build-run (several minutes; ninja shows its progress)"
    fi
    ./scripts/setup.sh
    [ -f build-run/build.ninja ] ||
        cmake -S . -B build-run -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
    # The program, the library it loads from its own folder (libhorolink.so) and the test
    # server.
    cmake --build build-run -j "$(nproc)" --target quillmate horolink quillpost_server
    touch build-run/bin/quillmate
fi
for file in quillmate libhorolink.so quillpost_server; do
    if [ ! -f "build-run/bin/$file" ]; then
        echo "run.sh: build-run/bin/$file was not built" >&2
        exit 1
    fi
done

if [ "$account_set" = true ]; then
    echo "run.sh: an account is set in $prefs: starting Quillmate alone"
    exec build-run/bin/quillmate "$@"
fi

case " $* " in
*" -stop "* | *" -kill "*)
    # Meant for a running demo copy, and none runs: no server is started for it.
    demo_environment
    exec build-run/bin/quillmate "$@"
    ;;
esac

# The demo server keeps its account in build-run/demo/server/state from run to run, so the
# program's data folder and the server always agree on what was synchronised. A data folder
# without the server's state beside it (made before the state was kept, or the state was
# removed) would meet a server that has none of what it synchronised, and take that as
# deleted elsewhere: it is moved aside to build-run/demo-earlier and the demo starts afresh.
if [ ! -f "$demo/server/state/state.txt" ] && [ -d "$demo/data" ]; then
    rm -rf "$root/build-run/demo-earlier"
    mv "$demo" "$root/build-run/demo-earlier"
    echo "run.sh: the demo server kept no state beside the demo's data folder: moved it to build-run/demo-earlier and starting the demo afresh"
fi
mkdir -p "$demo/home" "$demo/config" "$demo/data/Quillmate" "$demo/server/seed/web/Notes" \
    "$demo/server/seed/web/Pictures"
mkdir -p -m 0700 "$demo/run"
demo_environment

# The demo account's password, new each run, readable by the user only; the wizard can be
# tried with it.
password="demo-$(od -An -N8 -tx1 /dev/urandom | tr -d ' \n')"
umask 077
printf '%s\n' "$password" >"$demo/server/password"
umask 022
# The first run's files and events; later runs serve what the state kept.
seed="$demo/server/seed"
printf 'Welcome to the Quillmate demo.\r\n' >"$seed/web/Welcome.txt"
printf 'Things to try: the tray menu, the calendar window, the shared files window.\r\n' \
    >"$seed/web/Notes/Ideas.txt"
printf 'Milk\r\nBread\r\nCoffee\r\n' >"$seed/web/Notes/Shopping list.txt"
printf 'Flour, eggs, milk: mix, rest, fry.\r\n' >"$seed/web/Pancakes.txt"

# A picture of 160 by 120 pixels as a 24-bit BMP file: a sky from the first colour at the top
# to the second at the foot, a disc of the third colour, and the lower third in the fourth
# (each "R G B").
demo_picture() {
    LC_ALL=C awk -v sky="$2" -v low="$3" -v sun="$4" -v land="$5" '
        function le(v, n,   i) { for (i = 0; i < n; i++) { printf "%c", v % 256; v = int(v / 256) } }
        BEGIN {
            split(sky, a); split(low, b); split(sun, c); split(land, d)
            w = 160; h = 120; row = w * 3
            printf "BM"; le(54 + row * h, 4); le(0, 4); le(54, 4)
            le(40, 4); le(w, 4); le(h, 4); le(1, 2); le(24, 2); le(0, 4); le(row * h, 4)
            le(2835, 4); le(2835, 4); le(0, 4); le(0, 4)
            for (y = 0; y < h; y++) {          # the foot row first
                t = y / (h - 1)
                for (x = 0; x < w; x++) {
                    if (y < h / 3) { r = d[1]; g = d[2]; bl = d[3] }
                    else if ((x - 110) ^ 2 + (y - 85) ^ 2 < 324) { r = c[1]; g = c[2]; bl = c[3] }
                    else {
                        r = b[1] + (a[1] - b[1]) * t; g = b[2] + (a[2] - b[2]) * t
                        bl = b[3] + (a[3] - b[3]) * t
                    }
                    printf "%c%c%c", int(bl), int(g), int(r)
                }
            }
        }' >"$1"
}
demo_picture "$seed/web/Pictures/Sunrise.bmp" "70 90 160" "250 170 110" "255 230 120" "60 110 60"
demo_picture "$seed/web/Pictures/Beach.bmp" "90 170 240" "200 230 255" "255 250 200" "235 210 150"
demo_picture "$seed/web/Pictures/Night.bmp" "10 10 40" "40 50 100" "230 230 210" "20 40 30"

# The address book, kept on the server: sam, whose calendar the demo account may read.
printf '[sam]\r\nabk_email sam@quillpost.test\r\nabk_full_name Sam Porter\r\n' >"$seed/default.abk"
tomorrow=$(($(date +%s) + 86400))
# The repeating event: every day at nine in the morning, from today.
nine=$(date -d 'today 09:00' +%s)
# The log is there before the server starts: the wait below reads it at once, and a read of
# a log not made yet would end this script (set -e) before the server had said where it listens.
: >"$demo/server/log"
build-run/bin/quillpost_server --port 0 --user demo --password-file "$demo/server/password" \
    --state "$demo/server/state" --data "$demo/server/seed" \
    --event "1001=x_name=\"Demo lunch\" x_event_start=\"$tomorrow\" x_duration=\"3600\"" \
    --event "1002=x_name=\"Demo review\" x_event_start=\"$((tomorrow + 7200))\" x_duration=\"1800\"" \
    --event "1003=x_name=\"Demo stand-up\" x_event_start=\"$nine\" x_duration=\"900\" x_repeat_type=\"1\" x_repeat_interval=\"86400\"" \
    --other-user sam \
    --other-event "2001=x_name=\"Sam's design review\" x_event_start=\"$((tomorrow + 3600))\" x_duration=\"3600\" p_share_with=\"demo@quillpost.test\"" \
    --other-event "2002=x_name=\"Sam's dentist\" x_event_start=\"$((tomorrow + 86400 + 5400))\" x_duration=\"1800\"" \
    >"$demo/server/log" 2>&1 &
server=$!
echo "$server" >"$server_pid_file"
trap 'kill "$server" 2>/dev/null || true; rm -f "$server_pid_file"' EXIT INT TERM
port=""
for _ in $(seq 1 100); do
    port=$(sed -n 's/^listening on 127\.0\.0\.1:\([0-9]*\)$/\1/p' "$demo/server/log")
    [ -n "$port" ] && break
    kill -0 "$server" 2>/dev/null || break
    sleep 0.1
done
if [ -z "$port" ]; then
    echo "run.sh: the Quillpost test server did not start:" >&2
    cat "$demo/server/log" >&2
    exit 1
fi
# The demo account in the program's local preference file, in place of the last run's (the
# port changes; a ":" in a value is written "\c"), with the shared folders downloaded on
# this computer, the folders at the top of the shared folder included; the program stores
# the password protected when it first reads it.
local_prefs="$demo/data/Quillmate/Quillmate_Local_Prefs.txt"
umask 077
if [ -f "$local_prefs" ]; then
    grep -v -e ':upload_pop_server ' -e ':upload_email ' -e ':upload_smtp_server ' \
        -e ':upload_smtp_auth_user ' -e ':upload_smtp_auth_pass ' -e ':top_folder_sync ' \
        "$local_prefs" >"$local_prefs.new" || true
else
    : >"$local_prefs.new"
fi
printf '1:upload_pop_server 127.0.0.1\\c%s:\r\n1:upload_email demo@quillpost.test:\r\n1:upload_smtp_server 127.0.0.1:\r\n1:upload_smtp_auth_user demo:\r\n1:upload_smtp_auth_pass %s:\r\n1:top_folder_sync 1:\r\n' \
    "$port" "$password" >>"$local_prefs.new"
mv "$local_prefs.new" "$local_prefs"
# Events that sam shares with the demo account show in its own calendar too (a global
# preference, which the server then keeps; set once, so a later choice of the user stands).
global_prefs="$demo/data/Quillmate/Quillmate_Global_Prefs.txt"
if ! grep -q ':calendar_show_shared_events ' "$global_prefs" 2>/dev/null; then
    printf '%s:calendar_show_shared_events 1:\r\n' "$(date +%s)" >>"$global_prefs"
fi
umask 022
echo "run.sh: no account is set: started the Quillpost test server on 127.0.0.1:$port with the demo account demo@quillpost.test (its password is in $demo/server/password) and Quillmate set up for it in $demo"
build-run/bin/quillmate "$@"
