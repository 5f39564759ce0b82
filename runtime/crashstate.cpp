// The crash state: in-progress flag, one modal permission and the crash note. Not traced: the
// crash machinery reads it while the trace is being reported.
#include "runtime/crashstate.h"

#include <atomic>

namespace {

std::atomic<bool> in_progress{false};
bool modal_permission = false;
AnsiString& Note() {
    static AnsiString note;
    return note;
}

} // namespace

void crash_note_set(const AnsiString& text) {
    Note() = text;
}

AnsiString crash_note_take() {
    AnsiString note = Note();
    Note() = AnsiString();
    return note;
}

bool crash_in_progress() {
    return in_progress.load();
}

bool crash_claim() {
    bool clear = false;
    return in_progress.compare_exchange_strong(clear, true);
}

void crash_set_in_progress(bool value) {
    in_progress.store(value);
}

bool crash_modal_permission() {
    bool granted = modal_permission;
    modal_permission = false;
    return granted;
}

void crash_set_modal_permission(bool granted) {
    modal_permission = granted;
}
