// The window registry (see windowregistry.h).
#include "shell/windowregistry.h"

#include "platform/vcl/application.h"
#include "platform/win/messages.h"
#include "platform/win/wndmgr.h"
#include "runtime/desktop.h"
#include "runtime/iconcache.h"
#include "runtime/log.h"
#include "runtime/scheduler.h"
#include "runtime/trace.h"
#include "shell/prefshooks.h"

#include <algorithm>
#include <vector>

namespace {

// Keeps the list of open windows, remembers their placement and asks the application to close once
// nothing needs it any more. OpenWindow registers a form, swaps its OnClose for OnCloseHook and
// asks the watcher to be told of its destruction. A form leaves the list through WindowClosing,
// which saves its placement, or through the watcher if it is destroyed first, and both ways
// request a close check. Other modules plug in through placement finders, the addresses of their
// window pointers and the tray query, all held as process-wide state without locking.
struct QuillmateWindow {
    TIForm* form = nullptr;
    TCloseEvent saved_close;
};

AList<QuillmateWindow> windows;
std::vector<PlacementFinder> finders;
// Each slot holds the address of a module's own pointer, not the window, so the module may create
// and destroy its window after registering. Either level can be null, which Module turns into a
// plain null.
TIForm** module_windows[kModuleWindowCount] = {};
bool keep_running = false;
TrayStartedQuery tray_started = nullptr;

// Drops the record of a registered form that is destroyed without having been closed, so
// that the registry never holds a pointer to a form that is gone.
class Watcher : public TComponent {
  public:
    Watcher() : TComponent(nullptr) {}

  protected:
    void Notification(TComponent* component, TOperation operation) override;
};
Watcher* watcher = nullptr;

Watcher* TheWatcher() {
    // Created on first use and without an owner. Nothing here deletes it, so it can serve every
    // form opened later.
    if (!watcher) watcher = new Watcher();
    return watcher;
}

int Find(TCustomForm* form) {
    for (int i = 0; i < windows.Count(); ++i)
        if (windows.Item(i).form == form) return i;
    return -1;
}

TIForm* Module(ModuleWindow which) {
    return module_windows[which] ? *module_windows[which] : nullptr;
}

void Watcher::Notification(TComponent* component, TOperation operation) {
    TComponent::Notification(component, operation);
    if (operation != opRemove) return;
    for (int i = 0; i < windows.Count(); ++i) {
        // The form is already being destroyed, so only its address is compared and none of its
        // members are used. For the same reason no placement is saved on this path.
        if (static_cast<TComponent*>(windows.Item(i).form) != component) continue;
        dmsg("A registered window was destroyed while open");
        windows.Delete(i);
        QuillmateCloseCheck();
        return;
    }
}

void QuillmateCloseCheckDo(void*, TObject*) {
    QM_TRACE();
    // The conditions are read when the deferred call runs, so a window opened in the meantime
    // still keeps the program alive. A started tray or the keep_running flag does the same without
    // any window.
    if (windows.Count() > 0) return;
    if (tray_started && tray_started()) return;
    if (keep_running) return;
    imsg("Closing Now...");
    PostMessage(Application->Handle(), WM_CLOSE, 0, 0);
}

void WindowClosing(TIForm* form) {
    QM_TRACE();
    const int at = Find(form);
    if (at >= 0) {
        // The placement is saved while the form is still registered and intact. A second call for
        // the same form finds no record and only asks for another close check.
        QuillmateWindowPrefsDo(form, true);
        windows.Delete(at);
        form->RemoveFreeNotification(TheWatcher());
    }
    QuillmateCloseCheck();
}

// Stands in the OnClose of every registered form.
void OnCloseHook(void*, TObject* sender, TCloseAction& action) {
    QM_TRACE();
    auto* form = dynamic_cast<TIForm*>(sender);
    if (!form) return;
    const int at = Find(form);
    if (at < 0) return;
    // Copied out of the record, because the form's own handler may change the list and the index
    // would then no longer fit.
    const TCloseEvent saved = windows.Item(at).saved_close;
    form->OnClose = saved;
    if (saved) saved(sender, action);
    // The form's own handler has the last word: if it sets caNone, the form stays open and keeps
    // its record.
    if (action != caNone) WindowClosing(form);
}

WinInfo* EntryOf(TCustomForm* form) {
    // Finders are asked in the order they were added, and the first one that knows the form wins.
    for (PlacementFinder finder : finders)
        if (WinInfo* entry = finder(form)) return entry;
    return nullptr;
}

} // namespace

void OpenWindow(TIForm* form) {
    QM_TRACE();
    if (!form) return;
    // A form gets one record only. Registering it again would store OnCloseHook itself as the
    // saved handler, so an open form is just restored and brought to the front.
    if (Find(form) >= 0) {
        if (form->WindowState() == wsMinimized) form->SetWindowState(wsNormal);
        SetForegroundWindow(form->Handle());
        return;
    }
    QuillmateWindow record;
    record.form = form;
    record.saved_close = form->OnClose;
    form->OnClose = TCloseEvent(&OnCloseHook, nullptr);
    windows.Add(record);
    form->FreeNotification(TheWatcher());
    // Applied before Show, so the window appears in its place and does not jump there.
    QuillmateWindowPrefsDo(form, false);
    form->Show();
    SetForegroundWindow(form->Handle());
}

bool QuillCloseWindow(TIForm* form) {
    QM_TRACE();
    form->Close();
    // A form that is still visible has refused to close. Otherwise WindowClosing covers a form
    // that closed without passing through the hook, and does little if the hook has already
    // removed it.
    if (form->Visible()) return false;
    WindowClosing(form);
    return true;
}

bool QuillmateCloseAllWindowsExcept(TIForm* keep) {
    QM_TRACE();
    int i = 0;
    while (i < windows.Count()) {
        TIForm* form = windows.Item(i).form;
        if (form == keep) {
            ++i;
            continue;
        }
        if (!QuillCloseWindow(form)) {
            // The first refusal stops the run: windows closed so far stay closed, and the module
            // windows below are not touched.
            dmsg("Failed to close window (%s)", form->Caption().c_str());
            return false;
        }
        // A form that closed but whose own handler kept it registered is not met again.
        if (i < windows.Count() && windows.Item(i).form == form) ++i;
    }
    for (ModuleWindow which : {kCalendarDayWindow, kPutFileWindow, kMessageListWindow}) {
        if (!module_windows[which] || !*module_windows[which]) continue;
        delete *module_windows[which];
        *module_windows[which] = nullptr;
    }
    return true;
}

bool QuillmateCloseAllWindows() {
    return QuillmateCloseAllWindowsExcept(nullptr);
}

AList<TIForm*>* QuillmateGetWindows() {
    // The list is a new snapshot that the caller has to delete. The forms in it still belong to
    // others.
    auto* list = new AList<TIForm*>();
    for (int i = 0; i < windows.Count(); ++i)
        list->Add(windows.Item(i).form);
    return list;
}

void WindowPlacementDo(TCustomForm* form, WinInfo& entry, bool save) {
    QM_TRACE();
    if (save) {
        // Size and position are taken only from a normal window larger than 100 by 100, so a
        // maximized one keeps its earlier normal rectangle on record. A left edge of -8 is stored
        // as 0.
        if (form->Width() > 100 && form->Height() > 100 && form->WindowState() == wsNormal) {
            entry.width = form->Width();
            entry.height = form->Height();
            entry.left = std::max(form->Left(), 0);
            entry.top = std::max(form->Top(), 0);
        }
        if (form->WindowState() != wsMinimized)
            entry.state = static_cast<std::uint8_t>(form->WindowState());
        SavePreferences();
        return;
    }
    // A width of 0 means that no rectangle was ever saved, so the window is centred.
    if (entry.width > 0) {
        form->SetWidth(entry.width);
        if (entry.height > 0) form->SetHeight(entry.height);
        if (entry.left >= 0) form->SetLeft(entry.left);
        if (entry.top >= 0) form->SetTop(entry.top);
        FitToDesktop2(form);
    } else {
        CentreToDesktop(form);
    }
    // A window that was only ever saved maximized has width 0 but a state above 0. It is centred
    // first and then maximized.
    if (entry.width > 0 || entry.state > 0)
        form->SetWindowState(static_cast<TWindowState>(entry.state));
}

void QuillmateWindowPrefsDo(TIForm* form, bool save) {
    QM_TRACE();
    if (WinInfo* entry = EntryOf(form)) {
        WindowPlacementDo(form, *entry, save);
        return;
    }
    // Without an entry there is nowhere to save to, so saving does nothing, while opening still
    // centres the form.
    if (!save) CentreToDesktop(form);
}

void QuillmateWindowPrefsSave(TIForm* form) {
    QuillmateWindowPrefsDo(form, true);
}

void QuillmateLangChanged() {
    QM_TRACE();
    TIForm* calendar = Module(kCalendarDayWindow);
    TIForm* put_file = Module(kPutFileWindow);
    TIForm* upgrade = Module(kUpgradeWindow);
    TIForm* preferences = Module(kPreferencesWindow);
    // A copy: a translation may open or close windows.
    AList<QuillmateWindow> open = windows;
    for (int i = 0; i < open.Count(); ++i) {
        TIForm* form = open.Item(i).form;
        if (form != calendar && form != put_file) form->DoLang(false);
    }
    // The put file window and the calendar are held back from the loop and translated last,
    // registered or not. The comparison avoids doing one window twice if both slots name it.
    if (put_file) put_file->DoLang(false);
    if (calendar && calendar != put_file) calendar->DoLang(false);
    auto registered = [&](TIForm* form) {
        // Looks in the copy, not the live list, so a window that the loop has translated is not
        // translated again even if its record has gone since.
        for (int i = 0; i < open.Count(); ++i)
            if (open.Item(i).form == form) return true;
        return false;
    };
    if (upgrade && !registered(upgrade)) upgrade->DoLang(false);
    if (preferences && preferences != upgrade && !registered(preferences))
        preferences->DoLang(false);
}

void QuillmateSetCommonIcon(TIForm* form) {
    QM_TRACE();
    SetWindowIcon(form->Handle(), GetCommonIconDo(2));
}

AnsiString GetCommonIconDo(int) {
    // The argument has no influence: every caller gets the same icon name.
    return "Quillmate.ico";
}

void QuillmateCloseCheck() {
    QM_TRACE();
    // The check is only scheduled, since callers may be in the middle of closing or destroying a
    // form.
    MakeCallSoon(TNotifyEvent(&QuillmateCloseCheckDo, nullptr), nullptr);
}

void AddWindowPlacementFinder(PlacementFinder finder) {
    finders.push_back(finder);
}

void RemoveWindowPlacementFinder(PlacementFinder finder) {
    // Removes every copy of the finder, as adding does not check for duplicates.
    finders.erase(std::remove(finders.begin(), finders.end(), finder), finders.end());
}

void SetModuleWindow(ModuleWindow which, TIForm** global) {
    module_windows[which] = global;
}

void QuillmateSetKeepRunning(bool keep) {
    keep_running = keep;
}
bool QuillmateKeepRunning() {
    return keep_running;
}
void SetTrayStartedQuery(TrayStartedQuery query) {
    tray_started = query;
}
