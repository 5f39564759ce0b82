// The mail client's X server tests run the client as a person would meet it with the feature
// switched on: this program links its own answer of the switch, which the program itself
// never holds (the shell's one answers false).
#include "shell/messaging.h"

bool MessagingAllowed() {
    return true;
}
