// The tables through which the shared-file index reaches the modules around it.
#include "sync/xfilehooks.h"

SharedFilesWindowHooks& SharedFilesWindow() {
    static SharedFilesWindowHooks hooks;
    return hooks;
}

XFileSessionHooks& XFileSession() {
    static XFileSessionHooks hooks;
    return hooks;
}
