// Opening links and files (see linkopen.h).
#include "controls/linkopen.h"

#include <cstdint>

#include "platform/rtl/asciitext.h"
#include "platform/win/shell.h"
#include "platform/win/wndmgr.h"

// Hands targets to the desktop through ShellExecute. A clicked link goes from OpenClickedLink
// through the prefix test of LinkMayBeOpened and reaches dolink only if that agrees; a direct call
// of dolink skips the prefix test.
bool dolink(const char* target) {
    if (!target || !target[0]) return false;
    HINSTANCE result = ShellExecute(nullptr, nullptr, target, "", "", SW_SHOW);
    return reinterpret_cast<std::intptr_t>(result) >= 32;
}

bool LinkMayBeOpened(const AnsiString& link) {
    static const char* const kOpenable[] = {"http:", "https:", "mailto:", "ftp://"};
    const std::string_view text(link.c_str(), static_cast<size_t>(link.Length()));
    if (text.empty() || text[0] == '-') return false;
    for (const char* prefix : kOpenable) {
        const std::string_view p(prefix);
        // The size must exceed the prefix, so a bare "http:" (5 > 5) is refused while "https:x" (7
        // > 6) passes.
        if (text.size() > p.size() && ascii_equal_nocase(text.substr(0, p.size()), p)) return true;
    }
    return false;
}

bool OpenClickedLink(const AnsiString& link) {
    return LinkMayBeOpened(link) && dolink(link.c_str());
}
