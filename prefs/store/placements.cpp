/*
 * Finds the store's placement record for a form by the form's class name. The three form finders
 * pass a fixed name to OfClass, which answers null unless the form has that class and the global
 * store exists; PlacementOfClass then picks the field from a table. AddStoreWindowPlacementFinders
 * registers these finders and the messaging one with the window registry.
 */
#include "prefs/store/placements.h"

#include "platform/vcl/forms.h"
#include "prefs/store/preferences.h"
#include "shell/messaging.h"
#include "shell/windowregistry.h"

#include <cstring>

namespace {

WinInfo* OfClass(TCustomForm* form, const char* class_name) {
    if (!form || !Preferences || form->ClassName() != class_name) return nullptr;
    return PlacementOfClass(*Preferences, class_name);
}

} // namespace

WinInfo* PlacementOfClass(TPreferences& store, const AnsiString& class_name) {
    const struct {
        const char* class_name;
        // A pointer to member, so the same row works for whichever store is passed in.
        WinInfo TPreferences::*record;
    } table[] = {
        {"TPutFile", &TPreferences::putfile_window},
        {"TChooseFolder", &TPreferences::choose_folder_window},
        {"TNotifyCalendarEvent", &TPreferences::notify_event_window},
    };
    for (const auto& row : table)
        if (class_name == row.class_name) return &(store.*row.record);
    return nullptr;
}

WinInfo* PutFileWindowPlacement(TCustomForm* form) {
    return OfClass(form, "TPutFile");
}

WinInfo* ChooseFolderWindowPlacement(TCustomForm* form) {
    return OfClass(form, "TChooseFolder");
}

WinInfo* NotifyEventWindowPlacement(TCustomForm* form) {
    return OfClass(form, "TNotifyCalendarEvent");
}

void AddStoreWindowPlacementFinders() {
    for (PlacementFinder finder : {&PutFileWindowPlacement, &ChooseFolderWindowPlacement,
                                   &NotifyEventWindowPlacement, &MessagingWindowPlacement}) {
        // Taking the finder out first keeps a repeated call from registering it twice.
        RemoveWindowPlacementFinder(finder);
        AddWindowPlacementFinder(finder);
    }
}
