// Handlers of the preferences window's Features - Calendar and Getting Attention pages: the
// calendar sharing controls follow the check box that keeps the calendar on the server, the
// sound controls follow Play Sound, and Choose File picks the sound file. They only enable
// controls and fill the file name's edit; every value changes at the window's apply.
// User-interface thread only.
#pragma once

class TPreferencesWindow;

// Hooks the check boxes' and the button's OnClick (after the pages are built).
void PageHandlersInstall(TPreferencesWindow& window);
// The pages' part of the fill: both checks below.
void PageHandlersFill(TPreferencesWindow& window);
// CalendarShareContactsLabel, EditContactsButton and Ccalendar_share_with_all_local_users
// enabled exactly while Cstore_calendar_on_server is checked.
void EnabledFieldsCheck(TPreferencesWindow& window);
// SoundLabel, Csound_filename, SoundBrowse and Csound_internal_speaker enabled exactly while
// Cplay_sound is checked.
void SoundEnabledCheck(TPreferencesWindow& window);
// Plays the sound the stored preferences describe (not the page's unapplied settings), then
// asks for a sound file starting at the edit's file; a chosen file becomes the edit's text.
void SoundBrowseClick(TPreferencesWindow& window);
