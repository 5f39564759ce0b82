/*
 * Makes one group of the preferences window's controls follow a check box, for two check boxes,
 * and lets a button choose the sound file. Installing hooks the clicks, and a click runs the same
 * check as the fill, so the enabled states are right both after loading and after a change.
 * Controls are looked up by component name at each use and nothing is kept here; a name that is
 * missing or belongs to another class is skipped silently.
 */
#include "prefs/window/pagehandlers.h"

#include "platform/vcl/stdctrls.h"
#include "prefs/window/prefswindow.h"
#include "runtime/dialogs.h"
#include "shell/userdata.h"

namespace {

template <class T> T* Find(TPreferencesWindow& w, const char* name) {
    return dynamic_cast<T*>(w.FindComponent(name));
}

void EnableAll(TPreferencesWindow& w, bool on, std::initializer_list<const char*> names) {
    for (const char* name : names)
        if (auto* control = Find<TControl>(w, name)) control->SetEnabled(on);
}

void CalendarClick(void* context, TObject*) {
    EnabledFieldsCheck(*static_cast<TPreferencesWindow*>(context));
}

void SoundClick(void* context, TObject*) {
    SoundEnabledCheck(*static_cast<TPreferencesWindow*>(context));
}

void BrowseClick(void* context, TObject*) {
    SoundBrowseClick(*static_cast<TPreferencesWindow*>(context));
}

} // namespace

void PageHandlersInstall(TPreferencesWindow& w) {
    // The window's address is stored in each event as its context, so the events must not fire
    // once the window is gone.
    if (auto* box = Find<TCheckBox>(w, "Cstore_calendar_on_server"))
        box->OnClick = TNotifyEvent(&CalendarClick, &w);
    if (auto* box = Find<TCheckBox>(w, "Cplay_sound")) box->OnClick = TNotifyEvent(&SoundClick, &w);
    if (auto* button = Find<TButton>(w, "SoundBrowse"))
        button->OnClick = TNotifyEvent(&BrowseClick, &w);
}

void PageHandlersFill(TPreferencesWindow& w) {
    EnabledFieldsCheck(w);
    SoundEnabledCheck(w);
}

void EnabledFieldsCheck(TPreferencesWindow& w) {
    auto* box = Find<TCheckBox>(w, "Cstore_calendar_on_server");
    if (!box) return;
    EnableAll(w, box->Checked(),
              {"CalendarShareContactsLabel", "EditContactsButton",
               "Ccalendar_share_with_all_local_users"});
}

void SoundEnabledCheck(TPreferencesWindow& w) {
    auto* box = Find<TCheckBox>(w, "Cplay_sound");
    if (!box) return;
    EnableAll(w, box->Checked(),
              {"SoundLabel", "Csound_filename", "SoundBrowse", "Csound_internal_speaker"});
}

void SoundBrowseClick(TPreferencesWindow& w) {
    MyPlaySound();
    auto* file = Find<TCustomEdit>(w, "Csound_filename");
    if (!file) return;
    const AnsiString chosen = MyOpenDialog2(&w, file->Text(), true, false);
    // An empty answer means no file was chosen, so the present text stays.
    if (!chosen.IsEmpty()) file->SetText(chosen);
}
