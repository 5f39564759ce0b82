// The tray's and presence detection's start and stop (see notifystart.h).
#include "notify/notifystart.h"

#include "notify/guitray.h"
#include "notify/notifyqueue.h"
#include "notify/online.h"
#include "notify/traymenu.h"
#include "notify/traystate.h"
#include "prefs/store/preferences.h"
#include "runtime/log.h"
#include "runtime/trace.h"
#include "sync/syncstate.h"

namespace {

// Null until NotifyTrayInit stores a handler, so TrayIconClicked tests it before the call.
TrayClickHandler shell_click = nullptr;

void TrayIconClicked(int id, bool left, bool double_click) {
    if (id == 1 && shell_click) shell_click(left, double_click);
}

void PrefsChangedOrLoadedHeard(void*, bool) {
    OnlinePrefsChangedOrLoaded();
}

// Ticks go to TrayTenthPassed and account notices are dropped; every other kind, including one
// added later, ends in TrayStateChanged.
void SyncStateHeard(void*, int kind) {
    if (kind == kSyncNoticeTick)
        TrayTenthPassed();
    else if (kind != kSyncNoticeAccount)
        TrayStateChanged();
}

} // namespace

void NotifyTrayInit(TrayClickHandler click) {
    QM_TRACE();
    // Stored before the window is made, so a click that arrives as soon as the icon library runs
    // already finds its handler.
    shell_click = click;
    if (!GuiTrayInit(&TrayIconClicked)) emsg("The tray icon's window could not be made");
}

void NotifyTrayShutdown() {
    QM_TRACE();
    GuiTrayShutdown();
    ExpandLeftClickActionsClear();
}

bool NotifyTicksMayPair() {
    // OnlineNextCallChecks only predicts the divider's next value, so asking here does not advance
    // the detector.
    return NotifyGetState() == 0 && SyncState() != 2 && OnlineNextCallChecks();
}

void NotifyStart() {
    QM_TRACE();
    TrayMenusInstall();
    PrefsChangedOrLoaded().Add(ListenerList<bool>::Listener(&PrefsChangedOrLoadedHeard, nullptr));
    SyncStateNotice().Add(ListenerList<int>::Listener(&SyncStateHeard, nullptr));
}
