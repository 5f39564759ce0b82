// What start-up and shutdown call of the tray and the presence detection (through the shell's
// start-up table, shell/startmodules.h, which the program's wiring fills): the tray icon
// library made with the shell's click handler, its shutdown, and the presence detection's
// start, which follows every load and save of the preferences.
//
// User-interface thread only.
#pragma once

#include "shell/startmodules.h"

// Makes the tray icon library's hidden window; clicks on icon 1 go to the handler.
void NotifyTrayInit(TrayClickHandler click);
// Removes the icons and the hidden window (which ends the message loop) and forgets the
// menus' section actions.
void NotifyTrayShutdown();
// Listens to the preference store's "changed or loaded" notice for the presence detection and
// to the session's state notice for the tray icon, and makes the shared pop-up menu the menu
// of the named actions.
void NotifyStart();
// The scheduler's pairing hook (runtime/scheduler.h): the tenth-second ticks may run in pairs
// while nothing the tray, the status strips and the sync status window show moves with them
// (no alert waits, the session is not synchronising) and the presence detection's next call
// is a check, so that each pair checks on the readings asked for at the last pair and asks
// again: the checks stay five a second.
bool NotifyTicksMayPair();
