// The registry of open windows: every window the user opens is shown through OpenWindow,
// which remembers it, restores its saved placement and watches its closing (the form's own
// close handler still runs). Closing saves the placement again and unregisters the form; the
// registry closes every window at shutdown or before an upgrade, stopping at the first that
// refuses; it translates every open window when the language changes; and when nothing is
// left open, no tray icon was started and the program is not to keep running, it ends the
// program. Modules find their open windows in a copy of the registry (QuillmateGetWindows),
// never in a list of their own. User-interface thread only.
#pragma once

#include "controls/iform.h"
#include "runtime/alist.h"
#include "runtime/placement.h"

// Registers, restores the placement of and shows the form; a registered form is only
// restored from minimised. Either way its window is asked to come to the foreground.
void OpenWindow(TIForm* form);
// Closes the form: true when it is hidden afterwards (its placement saved, no longer
// registered), false when its close query refused (it stays open and registered).
bool QuillCloseWindow(TIForm* form);
// Closes every registered window but keep (none: all), in registration order; false as soon
// as one refuses (those before it stay closed, it and those after it stay open). When all
// closed, the calendar, shared files and message list windows are deleted.
bool QuillmateCloseAllWindowsExcept(TIForm* keep);
bool QuillmateCloseAllWindows();
// A copy of the registered forms in registration order; the caller owns (and deletes) it.
AList<TIForm*>* QuillmateGetWindows();
// Restores (save false) or saves the form's placement: with a placement entry (see below)
// the entry's rules, otherwise restoring centres the form on the desktop and saving does
// nothing.
void QuillmateWindowPrefsDo(TIForm* form, bool save);
void QuillmateWindowPrefsSave(TIForm* form);
// Translates every open window again (DoLang(false) once each), and the module windows below
// that exist, open or not; the translation layer's language-changed hook.
void QuillmateLangChanged();
// Gives the form the program's common icon.
void QuillmateSetCommonIcon(TIForm* form);
// The common icon's file name of a mode: "Quillmate.ico" for every mode.
AnsiString GetCommonIconDo(int mode);
// Schedules the close check on the call-soon queue.
void QuillmateCloseCheck();

// The placement entry of a form: each window kind that keeps its size, position and state
// adds a finder that answers the entry for a form of its class, null for any other form; the
// finders are asked in the order added and the first entry found is used.
using PlacementFinder = WinInfo* (*)(TCustomForm* form);
void AddWindowPlacementFinder(PlacementFinder finder);
void RemoveWindowPlacementFinder(PlacementFinder finder);
// The entry's rules: saving stores the width, height, left and top (a negative left or top
// as 0) when the form is wider and taller than 100 pixels and in the normal state, stores the
// state unless minimised, and saves the preferences. Restoring with a stored width above 0
// sets the size and the non-negative left and top, then moves the form into the work area;
// otherwise centres it; with a stored width or state above 0 it also sets the state.
void WindowPlacementDo(TCustomForm* form, WinInfo& entry, bool save);

// The module windows that the registry treats by name: it translates them whether open or
// not, and deletes the first three (clearing their global) once every window has closed.
// Each module hands over the address of its global pointer when it starts.
enum ModuleWindow {
    kCalendarDayWindow,
    kPutFileWindow,
    kMessageListWindow,
    kUpgradeWindow,
    kPreferencesWindow,
    kModuleWindowCount
};
void SetModuleWindow(ModuleWindow which, TIForm** global);

// What the close check asks: whether the program keeps running without windows (the
// "-notray" start) and whether the tray icon was started (the tray sets the query).
void QuillmateSetKeepRunning(bool keep);
bool QuillmateKeepRunning();
using TrayStartedQuery = bool (*)();
void SetTrayStartedQuery(TrayStartedQuery query);
