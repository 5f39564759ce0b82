// The program's name and build: the name shown to the user ("Quillmate", or the first line of
// "program.name" beside the program, read once per run), the version text and the build date
// and time, and the support address.
#pragma once

#include "platform/vcl/ansistring.h"

// The program name: on the first call the first line of "program.name" in the program folder
// replaces the built-in name when it is not empty; later calls never read the file again.
char* ProgramName();
AnsiString AProgramName();

// Always the built-in name "Quillmate".
char* DefaultProgramName();

// Sets the title of the application object (the text of its taskbar button).
void SetApplicationTitle(AnsiString title);

// The version text of this build (the build's project version).
char* ProgramVersion();

// The build date in the compiler's form ("Dec  6 2004") and the build time ("08:13:33").
char* ProgramBuildDate();
char* ProgramBuildTime();

// The time value (seconds since 1970) of midnight, local time, of a date in the compiler's
// form; 0 when the text cannot be read or names a year before 2000, -1 when the date cannot
// be a time value (past 2038), which the caller checks for and refuses.
int BuildDateToTime(const char* date);

// BuildDateToTime of the build date.
int ProgramBuildTM();

// The address users send reports to (the build setting QM_SUPPORT_EMAIL).
const char* SupportEmail();
