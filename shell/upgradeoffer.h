// The upgrade offer: the order of version texts, whether a version the server reports is
// offered, and the upgrade settings kept with the preferences.
//
// The sync's version reply stores the latest release and beta versions in the settings below
// and calls QuillmateUpgradeAskCheck (also once a minute); an offer prepares the upgrade
// window (upgradewindow.h) without showing it.
#pragma once

#include "platform/vcl/ansistring.h"

// The upgrade's preferences, by their keys. The preference store reads and writes these
// values (saving them through SavePreferences, prefshooks.h); the defaults are the store's.
struct UpgradeSettings {
    bool notify_new_versions = true;
    bool notify_new_beta_versions = false;
    bool upgrade_auto_download = false;
    int upgrade_after_download = 0;           // 0 notify the user, 1 upgrade at once
    long long upgrade_dont_notify_before = 0; // seconds since 1970; 0: no delay
    AnsiString upgrade_notified_about;        // the release version declined last
    AnsiString upgrade_notified_about_beta;   // the beta version declined last
    AnsiString upgrade_latest_release;        // as the server last reported them
    AnsiString upgrade_latest_beta;
};
UpgradeSettings& UpgradePreferences();

// Whether version a is at least version b ("1.4e" against "1.4d"): both are cut at their
// first '.'; a without '.' is false, else b without '.' is true; then the major numbers, then
// the minor numbers after the '.' (leading blanks, an optional sign, the digits; 0 for none)
// decide, and when both are equal the suffixes after the minor digits are compared byte by
// byte as unsigned values: a is at least b unless its suffix sorts before b's.
bool VersionCheck(const char* a, const char* b);

// True when offered is not empty, not the running version's text, not declined's text, at
// least declined (when declined is not empty) and at least the running version.
bool VersionCheckAskUpgradeFrom(AnsiString offered, AnsiString declined, AnsiString running);
// The same against the running program's version.
bool VersionCheckAskUpgrade(AnsiString offered, AnsiString declined);

// Which offer the settings make at time now: 0 none, 1 the release, 2 the beta version.
int UpgradeOfferAt(const UpgradeSettings& settings, long long now, AnsiString running);

// Prepares the offer that UpgradeOfferAt makes now, if any (QuillmateUpgradeAsk).
void QuillmateUpgradeAskCheck();
// Creates the upgrade window when it does not exist and prepares the offer of the latest
// beta (beta) or release version.
void QuillmateUpgradeAsk(bool beta);
