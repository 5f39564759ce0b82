// The program's icons in the desktop's icon theme. Where the API gives a link an icon file
// (an ".ico" the shell reads), a desktop entry names an icon of the user's icon theme
// (freedesktop.org icon theme specification): the program's icons are installed for the user
// into the "hicolor" theme, the theme every desktop falls back to, as PNG files at the theme's
// sizes and an SVG one, and the entries name them by their theme name ("Icon=quillmate").
//
// A program folder carries its theme icons in its "icons/" folder laid out as the user's icon
// folder is ("icons/hicolor/48x48/apps/quillmate.png"); installing copies that tree into the
// user's icon folder, $XDG_DATA_HOME/icons (~/.local/share/icons when the variable is unset).
// The theme's index lies with the desktop (the hicolor-icon-theme package); nothing of ours
// is written beside it.
#pragma once

#include <string>
#include <vector>

// The user's icon folder, without a closing '/'.
std::string ThemeIconFolder();

// The files below "<folder>icons/" (folder ending in '/'), as paths relative to that "icons/"
// folder with '/' between names, in name order; empty when there are none or the folder
// cannot be read.
std::vector<std::string> ThemeIconFiles(const std::string& folder);

// Copies each of ThemeIconFiles(folder) to the same place below ThemeIconFolder(), making the
// folders it needs and replacing an older copy (each file whole or not at all), then sets the
// time of each theme folder it wrote into to now, so that the desktop's icon caches, which go
// by that time, read the theme again. A file that cannot be copied is left out (one error
// line on the error output names it) and the others are still copied. Gives the number of
// files copied.
int InstallThemeIcons(const std::string& folder);

// Removes from ThemeIconFolder() the files InstallThemeIcons(folder) puts there, then each of
// their folders below the theme's own that is left empty, and marks the theme changed as
// above. Gives the number of files removed.
int RemoveThemeIcons(const std::string& folder);
