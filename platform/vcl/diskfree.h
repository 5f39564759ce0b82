// The class library's free-space question for a drive number (DiskFree), which the
// foundation's disk-space helper asks.
//
// Where the layer departs from the API, and why: drives do not exist here. Every drive number that
// names a letter (1 'a' to 26 'z') and 0 (the current drive) ask the volume that holds the
// file-system root, as the system layer reads a drive text ("c:\") as the root; a number
// outside 0..26 gives -1, as a drive that does not exist does in the API.
#pragma once

#include <cstdint>

// The free bytes of the drive (0 the current drive, 1 'a', 2 'b', ...) for this user, or -1
// when the drive does not exist or cannot be examined.
std::int64_t DiskFree(int drive);
