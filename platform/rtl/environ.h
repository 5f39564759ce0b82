// The process's environment as the run-time API offered it: variables, the process id
// and the text of an error code.
#pragma once

// A variable of the environment, or null when it is not set. "USERPROFILE", the user's own
// folder in the API system, falls back to HOME when it is not set itself.
const char* rtl_getenv(const char* name);

// The id of this process.
int rtl_getpid();
