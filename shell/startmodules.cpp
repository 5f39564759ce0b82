// The entry points of the modules above the shell (see startmodules.h).
#include "shell/startmodules.h"

StartupModules& StartupModuleHooks() {
    static StartupModules modules;
    return modules;
}
