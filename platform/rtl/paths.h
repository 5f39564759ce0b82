// The path rule of the run-time layer. The program's code writes paths with '\' (as the
// API does) or '/', and every run-time call of this layer takes both: each one
// turns its path arguments into system form here before it reaches the system. Paths that
// the layer gives back (the current folder, the program's path) use '/'.
#pragma once

#include <string>

// The system form of a path: every '\' made '/'. A null path gives the empty text. Drive
// letters do not exist on this system and are not touched: "c:\x" becomes the relative
// "c:/x".
std::string rtl_native_path(const char* path);

// The program's own file as an absolute path with '/' separators, whatever folder it was
// started from and however argv[0] was written. Never null; empty only when the system
// cannot tell (no /proc).
const char* rtl_program_path();
