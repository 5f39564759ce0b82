// DiskFree over the system layer's free-space call (see diskfree.h).
#include "platform/vcl/diskfree.h"

#include "platform/win/files.h"

std::int64_t DiskFree(int drive) {
    if (drive < 0 || drive > 26) return -1;
    char root[4] = {static_cast<char>(drive == 0 ? 'c' : 'a' + drive - 1), ':', '\\', 0};
    ULARGE_INTEGER free_bytes{};
    if (!GetDiskFreeSpaceExA(root, &free_bytes, nullptr, nullptr)) return -1;
    return static_cast<std::int64_t>(free_bytes.QuadPart);
}
