// The mail client's side of the shell's messaging facade (shell/messaging.h) and of the
// start-up table (shell/startmodules.h): what the program's wiring installs. The facade
// consults it only while the messaging switch is on, which it is not in this build; the
// shutdown's free of the store runs in every build and finds nothing loaded.
#pragma once

// Fills the facade's module table and the start-up table's mail entries.
void MailInstallModule();
