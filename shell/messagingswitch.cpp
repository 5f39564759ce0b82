// The messaging feature switch, alone in its file: the mail client is built complete and
// switched off. A test program that runs the mail client end to end links its own definition
// of MessagingAllowed in place of this file's (which the linker then never takes from the
// shell's library), so the program itself never holds a way to turn the switch on.
#include "shell/messaging.h"

bool MessagingAllowed() {
    return false;
}
