// 64-bit positions of open streams and the cutting of a file under an open stream, for files
// that may pass 2 GiB and are appended to record by record (the mail folders): a store that
// appends cuts a record whose write failed half-way, so that the next record never follows a
// partial one. Failures return -1 and leave the reason in errno.
#pragma once

#include <cstdio>

// Cuts (or extends with zero bytes) the file under an open binary stream to size bytes, after
// writing out what the stream holds; the stream's position is left where it was. 0, or -1.
int rtl_ftruncate(FILE* stream, long long size);

// Writes out what the stream holds and waits until the system has it on the device, so that
// what was written survives a power cut. 0, or -1.
int rtl_fsync(FILE* stream);

// Positions an open stream at a byte offset (origin SEEK_SET, SEEK_CUR or SEEK_END): 0, or -1.
int rtl_fseek64(FILE* stream, long long offset, int origin);

// The stream's byte offset, or -1.
long long rtl_ftell64(FILE* stream);
