// The bound controls of the preferences window's Features, Features - Calendar, Features -
// Calendar Events, Features - File Sharing, System and Getting Attention pages, their
// translation and layout, and the fill steps that only these pages have.
//
// Every control bound to a preference is named by the window's naming rule ("C" + key, the
// radio buttons "C1".."C3" + key, an up-down "UpDown_" + key), so that the window's generic
// fill and parse move its value. The pages are built on the window's tab sheets, found by
// name ("FeaturesTab", "CalendarTab", "CalendarEventsTab", "FileSharingTab", "SystemTab",
// "AttentionTab").
//
// User-interface thread only.
#pragma once

#include "platform/vcl/ansistring.h"

class TPreferencesWindow;
class TPreferences;

// Builds the pages' controls with their English captions (prefsbuild.h).
void PrefsPagesBuild(TPreferencesWindow& window);

// The pages' part of the window's translation: the weekday names of
// Ccalendar_weekday_start (the selected index kept), the captions that embed an edit ("Split
// each hour into %s parts", "Notify %s minutes prior to events occuring") with the edit at
// the "%s", and the rows laid out to their translated captions.
void PrefsPagesDoLang(TPreferencesWindow& window);

// The pages' part of the fill: with refill false, the language choice (shown only when the
// translation files name more than one language, the current one selected); the page
// texts of FeaturesIntro and VirusScannerInfo; the share check box shown only when sharing
// with the local users is available, captioned with the user's domain.
void PrefsPagesFill(TPreferencesWindow& window, bool refill);

// Captions Ccalendar_share_with_all_local_users "Also allow all %s users to view your entire
// calendar" with the user's domain (the translated "local" without one).
void PrefsLocalCaptionsDo(TPreferencesWindow& window);

// The language picked in LanguageCombo when it is shown and differs (ignoring case) from the
// current language; empty otherwise.
AnsiString PrefsPagesChosenLanguage(TPreferencesWindow& window);

// Shows the Features page's offer to start the tray icon (StartTrayPanel) exactly while the
// icon has not been started.
void PrefsTrayButtonCheck(TPreferencesWindow& window);

// Sizes the introduction panels of the Features and System pages (and the Account page's
// IntroPanel, when that page has one) to the height of their texts.
void PrefsFeaturePanelSizeCheck(TPreferencesWindow& window);
