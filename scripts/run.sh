#!/bin/sh
# Builds Quillmate and starts it: installs what it needs, configures build-run
# (RelWithDebInfo), builds the program with the horolink library beside it, checks that both
# are there and runs the program with the given arguments. It needs a desktop (an X
# display); without one it says so and ends.
#
# When the user has no account set (no e-mail address in the program's local preference file
# of the user's data folder), it starts the Quillpost test server on a free loopback port with
# a demo account, two shared files and two events, and runs the program set up for it in a
# data folder of its own (build-run/demo: its own home, XDG folders and run-time folder, never
# the user's); the server ends when the program ends. With an account set it runs the program
# alone. It says in one line which it did.
set -e
cd "$(dirname "$0")/.."
./scripts/setup.sh
cmake -S . -B build-run -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
# The program, the library it loads from its own folder (libhorolink.so) and the test server.
cmake --build build-run -j "$(nproc)" --target quillmate horolink quillpost_server
for file in quillmate libhorolink.so quillpost_server; do
    if [ ! -f "build-run/bin/$file" ]; then
        echo "run.sh: build-run/bin/$file was not built" >&2
        exit 1
    fi
done

# The user's own preference file: the user data folder is the application-data folder
# ($XDG_DATA_HOME) and the program name.
prefs="${XDG_DATA_HOME:-$HOME/.local/share}/Quillmate/Quillmate_Local_Prefs.txt"
if [ -f "$prefs" ] && grep -q 'upload_email [^:]' "$prefs"; then
    echo "run.sh: an account is set in $prefs: starting Quillmate alone"
    exec build-run/bin/quillmate "$@"
fi

# The demo: a home of its own, so that nothing of the user's is read or written.
demo="$(pwd)/build-run/demo"
mkdir -p "$demo/home" "$demo/config" "$demo/data/Quillmate" "$demo/server/web/Notes"
mkdir -p -m 0700 "$demo/run"
export HOME="$demo/home" XDG_CONFIG_HOME="$demo/config" XDG_DATA_HOME="$demo/data"
export XDG_RUNTIME_DIR="$demo/run"
case " $* " in
*" -stop "*)
    # Ends the demo's running copy: no server is started for it.
    exec build-run/bin/quillmate "$@"
    ;;
esac

password="demo-$(od -An -N8 -tx1 /dev/urandom | tr -d ' \n')"
umask 077
printf '%s\n' "$password" >"$demo/server/password"
umask 022
printf 'Welcome to the Quillmate demo.\r\n' >"$demo/server/web/Welcome.txt"
printf 'Things to try: the tray menu, the preferences window.\r\n' \
    >"$demo/server/web/Notes/Ideas.txt"
tomorrow=$(($(date +%s) + 86400))
rm -f "$demo/server/log"
build-run/bin/quillpost_server --port 0 --user demo --password-file "$demo/server/password" \
    --data "$demo/server" \
    --event "1001=x_name=\"Demo lunch\" x_event_start=\"$tomorrow\" x_duration=\"3600\"" \
    --event "1002=x_name=\"Demo review\" x_event_start=\"$((tomorrow + 7200))\" x_duration=\"1800\"" \
    >"$demo/server/log" 2>&1 &
server=$!
trap 'kill "$server" 2>/dev/null || true' EXIT INT TERM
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
# this computer; the program stores the password protected when it first reads it.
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
umask 022
rm -f "$demo/server/password"
echo "run.sh: no account is set: started the Quillpost test server on 127.0.0.1:$port with the demo account demo@quillpost.test and Quillmate set up for it in $demo"
build-run/bin/quillmate "$@"
