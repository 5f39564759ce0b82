// The upgrade's part of the server session (see upgradesession.h).
#include "shell/upgradesession.h"

#include "foundation/format.h"
#include "net/guipop.h"
#include "runtime/trace.h"
#include "runtime/translate.h"
#include "shell/upgradewindow.h"

#include <cstring>

namespace {

// Function-local, so it exists with every hook null before the sync has set any.
UpgradeSyncHooks& Hooks() {
    static UpgradeSyncHooks hooks;
    return hooks;
}

// Remembered because UpgradeBegin may change the window's version while the request is out; the
// reply is then still filed under the version it was asked for.
AnsiString& AskedVersion() {
    static AnsiString version; // UpgradeAskedVersion: the version whose name was asked for
    return version;
}

void SetStatus(const AnsiString& text) {
    if (Hooks().set_status_text) Hooks().set_status_text(text);
}

// Ends a running long poll; false when the session is still not idle.
bool MakeAvailable(PopState* state) {
    // The state is read again after the hook, because ending the poll may change it through the
    // same pointer.
    if (*state == POP_S_LISTENING && Hooks().listen_abort) Hooks().listen_abort();
    return *state == POP_S_AVAIL;
}

} // namespace

// Replaces the whole set: a hook left null in the argument is unset from then on.
void SetUpgradeSyncHooks(const UpgradeSyncHooks& hooks) {
    Hooks() = hooks;
}

const UpgradeSyncHooks& GetUpgradeSyncHooks() {
    return Hooks();
}

bool PopUpgradeDo(GuiPop* pop, PopState* state) {
    QM_TRACE();
    TUpgrade* window = Upgrade;
    if (!pop || !window) return false;
    // The name comes first, since without it there is nothing to fetch. A failed reply leaves
    // download_name empty, so a later pass asks again.
    if (!window->version.IsEmpty() && window->download_name.IsEmpty()) {
        if (!MakeAvailable(state)) return false;
        *state = POP_UPGRADE1;
        AskedVersion() = window->version;
        SetStatus(alang_getf("Getting download name for %s", window->version.c_str()));
        pop->DoCommand("xquillmate_download_name " + window->version, false, true);
        return true;
    }
    if (window->downloading && !window->download_name.IsEmpty()) {
        if (!MakeAvailable(state)) return false;
        const AnsiString name = window->FetchName();
        // When GetFile refuses, this returns before *state is set to POP_UPGRADE2, and downloading
        // stays set for another try.
        if (!pop->GetFile(name, "$quillmate")) return false;
        *state = POP_UPGRADE2;
        if (Hooks().set_transfer_name) Hooks().set_transfer_name(name);
        SetStatus(alang_getf("Downloading %s", name.c_str()));
        return true;
    }
    return false;
}

// The session is marked idle before the window is told, because GetRefSuccess may start the
// download and run the scheduler at once.
void PopUpgrade1Callback(PopState* state, AnsiString reply) {
    QM_TRACE();
    *state = POP_S_AVAIL;
    if (!Upgrade) return;
    // The first line of the reply; one longer than 999 characters would name a cut file.
    const int cut = static_cast<int>(std::strcspn(reply.c_str(), "\r\n"));
    const AnsiString line = reply.SubString(1, cut);
    const int at = line.Pos("+OK ");
    // "+OK setup.exe" has at = 1 and length 13, so the name starts at character 5. A bare "+OK "
    // has length 4, not above at + 3, and counts as failed.
    if (at > 0 && line.Length() > at + 3 && line.Length() <= 999)
        Upgrade->GetRefSuccess(AskedVersion(), line.SubString(at + 4, line.Length()));
    else
        Upgrade->GetRefFailed(reply);
}

void PopUpgrade2Callback(PopState* state, AnsiString reply, const char* data, int length) {
    QM_TRACE();
    *state = POP_S_AVAIL;
    if (!Upgrade) return;
    // AnsiString counts from 1, so reply[1] is the first character.
    if (reply.Length() >= 2 && reply[1] == '+')
        Upgrade->DownloadComplete(data, length);
    else
        Upgrade->DownloadFailed(reply);
}

bool SyncIsUpgrading(int state) {
    return state == POP_UPGRADE1 || state == POP_UPGRADE2;
}

bool SyncIsUpgrading() {
    return Hooks().session_state && SyncIsUpgrading(Hooks().session_state());
}

void UpgradeRunScheduler() {
    if (Hooks().do_next_pending) Hooks().do_next_pending();
}

void UpgradeCancelCommand() {
    if (Hooks().cancel) Hooks().cancel();
}
