// The placement records of the windows that keep their size, position and state, and the
// finders that give the window registry (shell/windowregistry.h) the record of a form. The
// registry's rules save and restore a placement; the records are the store's nine window
// placement entries, kept in the local preference file and saved with it.
//
// The shared files window (class TPutFile), the folder sharing dialog (TChooseFolder) and
// the reminder pop-up (TNotifyCalendarEvent) are known here by their class names, since
// their modules sit above the store; the preferences window's finder is its own
// (prefs/window/prefswindow.h). The calendar windows' records are given by the calendar
// module, the mail windows' by the message store (shell/messaging.h), whose finder is added
// here too and answers nothing while the mail client is off.
//
// User-interface thread only.
#pragma once

#include "platform/vcl/ansistring.h"
#include "runtime/placement.h"

class TPreferences;
class TCustomForm;

// The store's record of a window class named here, null for any other name.
WinInfo* PlacementOfClass(TPreferences& store, const AnsiString& class_name);
// Finders over the program's store (Preferences): the record of the form's class, null for
// other forms or while there is no store.
WinInfo* PutFileWindowPlacement(TCustomForm* form);
WinInfo* ChooseFolderWindowPlacement(TCustomForm* form);
WinInfo* NotifyEventWindowPlacement(TCustomForm* form);
// Adds the three finders above and the message store's; adding again adds nothing.
void AddStoreWindowPlacementFinders();
