// One copy of the program per program file and per user data folder, and the means by which a
// second copy finds the first:
//   - the instance mutex, named after the program's path, held by the running copy;
//   - the instance lock: a lock file held open and locked, with a second mutex named after the
//     lock file's path;
//   - the hidden messaging window, whose window and class names are formed from the program's
//     path, so that another copy can find it and send it messages;
//   - the dummy form, a 1 by 1 off-screen tool window that gives the program a window of its
//     own before it opens a notification window.
// Everything is held until the process ends (the system releases it then), except the instance
// mutex, which FreeInstanceMutex can give up. User-interface thread only.
#pragma once

#include "controls/iform.h"
#include "platform/vcl/ansistring.h"
#include "platform/win/windowtypes.h"

// "InstanceMutex" and the path exactly as it stands (file names here differ in case and in
// every byte, so no folding: program files in two folders never share a name; the system layer
// hashes the name, so no length cuts it). The lock file's mutex is named from its path the
// same way.
AnsiString InstanceMutexName(const char* path);
// Takes the instance mutex for the program's own path (the argument list's index 0).
bool GetInstanceMutex();
// Takes the instance mutex for the path. True when this process now holds it (at once, for
// any path, when it holds one already); false when another process holds that name, and
// false as well when the mutex cannot be made at all (then nothing is held, and a later call
// tries again).
bool GetInstanceMutexDo(const char* path);
// Tells the three outcomes of a false answer of GetInstanceMutexDo, GetInstanceMutex2 and
// GetInstanceLock apart: empty when another copy holds the name or the lock; otherwise the
// mutex or lock could not be made at all, and this is why, as a sentence for the user (the
// refused run-time folder, a planted lock file, the system's reason).
AnsiString InstanceFailure();
// Closes the instance mutex, when one is held, and forgets it.
void FreeInstanceMutex();
// Takes a mutex named like the instance mutex for the lock file's path and keeps it until the
// process ends. Fails as GetInstanceMutexDo does.
bool GetInstanceMutex2(const char* path);
// Takes the instance lock on the file: opens it for writing (created or emptied), takes the
// file's mutex and, on the NT family, an exclusive byte-range lock of 4 GiB, failing at once.
// False when any step fails (another copy uses the same file); the file stays open and locked
// until the process ends.
bool GetInstanceLock(AnsiString lock_file);
// "MessagingWindow" and the path exactly as it stands.
AnsiString GuiUtilitiesMessagingName();
AnsiString GuiUtilitiesMessagingNameDo(const char* path);
// "ClassMessagingWindow" and the path exactly as it stands.
AnsiString GuiUtilitiesMessagingClassName();
AnsiString GuiUtilitiesMessagingClassNameDo(const char* path);
// Registers the messaging class with the procedure and creates the hidden messaging window.
// False when the class cannot be registered (it exists already) or the window not created.
bool CreateMessagingWindow(WNDPROC procedure);
// The messaging window, or null before it exists.
HWND GetMessagingWindowHandle();
// Shows the dummy form (made on the first call, a tool window) at (-9000, -9000), 1 by 1.
void FocusDummyWindow();

// A plain form of the program that adds nothing to the base form.
class TDummyForm : public TIForm {
  public:
    explicit TDummyForm(TComponent* owner);

  protected:
    void CreateParams(TCreateParams& params) override;
};
