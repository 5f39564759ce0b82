// The instance lock's file: "instance.lock" in the user data folder, which one running copy
// holds (GetInstanceLock, runtime/instance.h).
#pragma once

// The lock file's path; the same text for the whole run.
const char* InstanceLockPath();
