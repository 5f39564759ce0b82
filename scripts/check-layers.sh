#!/bin/sh
# Checks every #include of the source folders against the layer graph in cmake/layers.txt
# (see docs/architecture.md):
#   - a folder includes only its own headers and those of the folders it may use; its tests
#     (name_test.cpp, name_xtest.cpp, name_testprog.cpp, name_fuzz.cpp, name_testing.h) also
#     those of the folder's test extras; one header may be sanctioned for a folder ("allow");
#   - a layer-private header (name_private.h) is included only inside platform/;
#   - a test helper (name_testing.h) is included only by tests and other test helpers;
#   - program code (every folder but platform/ and horolink/) includes no Qt, X11, OpenSSL,
#     libjpeg, libsecret (GLib) or POSIX header.
# bench/ and tests/ may use every folder, but no private header.
#
#   scripts/check-layers.sh [tree]    checks the tree (default: this checkout); exit 1 on a fault
#   scripts/check-layers.sh --self-test   shows that the check fails on faulty includes
set -e

check_tree() {
    root=$1
    [ -f "$root/cmake/layers.txt" ] || { echo "check-layers: no $root/cmake/layers.txt" >&2; return 2; }
    (
        cd "$root"
        folders=$(awk '$1 == "layer" { sub(":", "", $2); split($2, p, "/"); print p[1] }' \
            cmake/layers.txt | sort -u)
        find $folders bench tests -type f \( -name '*.cpp' -o -name '*.h' \) 2>/dev/null |
            LC_ALL=C sort | xargs -r awk "$CHECK_AWK" cmake/layers.txt
    )
}

CHECK_AWK=$(cat <<'AWK'
# The layer graph first: uses[folder, other], allow[folder, header], extra[folder, other].
FNR == NR {
    if ($1 == "layer") {
        f = $2; sub(":$", "", f); known[f] = 1
        if (f ~ /\//) { top_of_split = f; sub("/.*", "", top_of_split); split_top[top_of_split] = 1 }
        for (i = 3; i <= NF; i++) uses[f, $i] = 1
    } else if ($1 == "allow") {
        f = $2; sub(":$", "", f); allow[f, $3] = 1
    } else if ($1 == "tests") {
        f = $2; sub(":$", "", f)
        for (i = 3; i <= NF; i++) extra[f, $i] = 1
    }
    next
}
# The folder a path belongs to: "<top>/<part>" inside a folder split into sub-folder layers
# (platform/, prefs/, calendar/), else its first name; tests/<folder>/... counts as <folder>.
# A file directly in a split folder belongs to no layer.
function folder_of(path,    p, n) {
    n = split(path, p, "/")
    if (p[1] == "tests" && n > 2) return folder_of(substr(path, 7))
    if ((p[1] in split_top) && n > 2) return p[1] "/" p[2]
    return p[1]
}
function may_use(from, to, is_test) {
    if (from == to) return 1
    if ((from, to) in uses) return 1
    if (to ~ /^platform\// && (from, "platform") in uses) return 1
    if (is_test && (from, to) in extra) return 1
    if (is_test && to ~ /^platform\// && (from, "platform") in extra) return 1
    return 0
}
function fault(text) {
    printf "%s:%d: %s\n", FILENAME, FNR, text
    faults++
}
FNR == 1 {
    self = folder_of(FILENAME)
    top = FILENAME; sub("/.*", "", top)
    is_test = FILENAME ~ /_(test|xtest|testprog|fuzz)\.cpp$/ || FILENAME ~ /_testing\.h$/
    free_user = top == "bench" || (top == "tests" && !(self in known))
    program = !free_user && top != "platform" && self != "horolink" && top != "bench" && top != "tests"
    if (!free_user && top != "tests" && !(self in known))
        fault(FILENAME " lies in no folder of cmake/layers.txt")
}
/^[ \t]*#[ \t]*include[ \t]*"/ {
    header = $0
    sub(/^[^"]*"/, "", header); sub(/".*$/, "", header)
    to = folder_of(header)
    if (header ~ /_private\.h$/ && top != "platform")
        fault("includes " header ": a private header of the platform layer")
    else if (header ~ /_testing\.h$/ && !is_test && !free_user)
        fault("includes " header ": test helpers are for tests only")
    else if (!free_user && !may_use(self, to, is_test) && !((self, header) in allow))
        fault("includes " header ": " self " may not use " to " (cmake/layers.txt)")
    next
}
/^[ \t]*#[ \t]*include[ \t]*</ {
    if (!program) next
    header = $0
    sub(/^[^<]*</, "", header); sub(/>.*$/, "", header)
    if (header ~ /^Q[A-Za-z]*$/ || header ~ /^(Qt[A-Za-z]*|X11|xcb|openssl|sys|libsecret|glib|gio)\// ||
        header ~ /^(unistd|fcntl|dlfcn|dirent|pthread|jpeglib|pwd|signal|termios|glib|gio)\.h$/)
        fault("includes <" header ">: program code uses the platform layer, not the system")
}
END { exit faults > 0 ? 1 : 0 }
AWK
)

self_test() {
    here=$(cd "$(dirname "$0")/.." && pwd)
    work=$(mktemp -d)
    trap 'rm -rf "$work"' EXIT
    failed=0
    # Each case: a file, its one include line, and whether the check must pass.
    run_case() {
        file=$1 line=$2 want=$3
        rm -rf "$work/tree"
        mkdir -p "$work/tree/cmake" "$work/tree/$(dirname "$file")"
        cp "$here/cmake/layers.txt" "$work/tree/cmake/"
        printf '%s\n' "$line" >"$work/tree/$file"
        if check_tree "$work/tree" >"$work/out" 2>&1; then got=pass; else got=fail; fi
        if [ "$got" != "$want" ]; then
            echo "check-layers self-test: $file with '$line' should $want, did $got:" >&2
            cat "$work/out" >&2
            failed=1
        elif [ "$got" = fail ] && ! grep -q "^$file:1: " "$work/out"; then
            echo "check-layers self-test: $file: fault not reported at its line" >&2
            failed=1
        fi
    }
    run_case runtime/frame.cpp '#include "runtime/log.h"' pass
    run_case runtime/frame.cpp '#include "baselib/text.h"' pass
    run_case runtime/frame.cpp '#include "platform/vcl/forms.h"' pass
    run_case runtime/frame.cpp '#include "shell/guicustom.h"' fail
    run_case runtime/frame.cpp '#include "net/teardown.h"' fail
    run_case runtime/frame.cpp '#include "lang/lang.h"' fail
    run_case foundation/format.cpp '#include "lang/lang.h"' fail
    run_case foundation/tokenize.cpp '#include "controls/linktext.h"' fail
    run_case foundation/tokenize_test.cpp '#include "controls/linktext.h"' pass
    run_case controls/linktext.cpp '#include "foundation/paths.h"' fail
    run_case baselib/text.cpp '#include "runtime/log.h"' fail
    run_case runtime/instance.h '#include "controls/iform.h"' pass
    run_case runtime/statusbar.cpp '#include "controls/istatusbar.h"' fail
    run_case platform/rtl/files.cpp '#include "platform/win/files.h"' fail
    run_case platform/win/files.cpp '#include "platform/vcl/forms.h"' fail
    run_case platform/win/files.cpp '#include "runtime/log.h"' fail
    run_case platform/vcl/forms.cpp '#include "platform/win/layerwindow_private.h"' pass
    run_case runtime/desktop.cpp '#include "platform/win/layerwindow_private.h"' fail
    run_case foundation/connection.cpp '#include "platform/win/connection_private.h"' fail
    run_case bench/idle.cpp '#include "platform/vcl/qtbridge_private.h"' fail
    run_case bench/idle.cpp '#include "shell/guicustom.h"' pass
    run_case runtime/log.cpp '#include "runtime/logring_testing.h"' fail
    run_case runtime/log_test.cpp '#include "runtime/logring_testing.h"' pass
    run_case runtime/desktop.cpp '#include <QWidget>' fail
    run_case lang/lang.cpp '#include <unistd.h>' fail
    run_case lang/lang.cpp '#include <cstring>' pass
    run_case platform/vcl/forms.cpp '#include <QWidget>' pass
    run_case app/wiring.cpp '#include "shell/guicustom.h"' pass
    # The module folders, lowest first; prefs/ and calendar/ are two layers each.
    run_case prefs/store/prefs.cpp '#include "shell/startmodules.h"' pass
    run_case prefs/store/prefs.cpp '#include "net/teardown.h"' pass
    run_case prefs/store/prefs.cpp '#include "prefs/store/entries.h"' pass
    run_case prefs/store/prefs.cpp '#include "prefs/window/prefswindow.h"' fail
    run_case prefs/store/prefs.cpp '#include "calendar/model/event.h"' fail
    run_case calendar/model/event.cpp '#include "prefs/store/prefs.h"' pass
    run_case calendar/model/event.cpp '#include "contacts/contact.h"' fail
    run_case calendar/model/event.cpp '#include "calendar/window/editor.h"' fail
    run_case calendar/model/event.cpp '#include "calendar/event.h"' fail
    run_case contacts/contact.cpp '#include "calendar/model/event.h"' pass
    run_case contacts/contact.cpp '#include "sync/session.h"' fail
    run_case sync/session.cpp '#include "contacts/contact.h"' pass
    run_case sync/session.cpp '#include "notify/tray.h"' fail
    run_case notify/tray.cpp '#include "sync/session.h"' pass
    run_case notify/tray.cpp '#include "sharing/shareform.h"' fail
    run_case sharing/shareform.cpp '#include "notify/tray.h"' pass
    run_case sharing/shareform.cpp '#include "calendar/window/editor.h"' fail
    run_case calendar/window/editor.cpp '#include "calendar/model/event.h"' pass
    run_case calendar/window/editor.cpp '#include "sharing/shareform.h"' pass
    run_case calendar/window/editor.cpp '#include "prefs/window/prefswindow.h"' fail
    run_case prefs/window/prefswindow.cpp '#include "sync/session.h"' pass
    run_case prefs/window/prefswindow.cpp '#include "calendar/window/editor.h"' pass
    run_case prefs/window/prefswindow.cpp '#include "mail/store.h"' fail
    run_case mail/store.cpp '#include "prefs/window/prefswindow.h"' pass
    run_case app/wiring.cpp '#include "prefs/window/prefswindow.h"' pass
    run_case notify/tray.cpp '#include <QSystemTrayIcon>' fail
    run_case prefs/loose.cpp '#include "baselib/text.h"' fail
    # The test server is for the tests of the folders that name it.
    run_case sync/session_test.cpp '#include "tests/quillpost/testserver.h"' pass
    run_case sync/session.cpp '#include "tests/quillpost/testserver.h"' fail
    run_case tests/prefs/store/serverfiles_test.cpp '#include "tests/quillpost/testserver.h"' pass
    run_case calendar/model/event_test.cpp '#include "tests/quillpost/testserver.h"' fail
    if [ "$failed" -ne 0 ]; then
        echo "check-layers self-test FAILED" >&2
        return 1
    fi
    echo "check-layers self-test: all cases behave"
}

if [ "${1:-}" = "--self-test" ]; then
    self_test
else
    check_tree "${1:-$(cd "$(dirname "$0")/.." && pwd)}"
    echo "check-layers: every include keeps to cmake/layers.txt"
fi
