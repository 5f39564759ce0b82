// The start flags and switches (see startflags.h).
#include "shell/startflags.h"

#include "runtime/log.h"
#include "runtime/trace.h"

#include <cstring>

namespace {

// Turns command-line arguments into start flags by matching them against a fixed table, and passes
// the names after "-sharefile" to a registered handler. That handler is the only state that
// changes, and it has to be set before a line is parsed, or the names are dropped with a log line.
struct Switch {
    const char* text;
    int flag;
};

// In the order they are compared.
const Switch kSwitches[] = {
    {"-tray", kStartTray},
    {"-notray", kStartKeepRunning},
    {"-prefs", kStartPreferences},
    {"-stop", kStartStop},
    {"-cal", kStartCalendar},
    {"-calendar", kStartCalendar},
    {"-msg", kStartMessaging},
    {"-messaging", kStartMessaging},
    {"-test", kStartTestMode},
    {"-fs", kStartFileSharing},
    {"-filesharing", kStartFileSharing},
    {"-putfile", kStartFileSharing},
    {"-crash", kStartCrashTest},
    {"-memcrash", kStartMemoryTest},
};

ShareFilesHandler share_files = nullptr;

} // namespace

int QuillmateParseArg(const char* argument) {
    int flags = 0;
    if (!argument) return 0;
    for (const Switch& s : kSwitches)
        if (std::strcmp(argument, s.text) == 0) flags |= s.flag;
    return flags;
}

int QuillmateParseArgs(const char* const* arguments, int count) {
    QM_TRACE();
    int flags = kStartTray;
    for (int i = 1; i < count; ++i) {
        if (arguments[i] && std::strcmp(arguments[i], "-sharefile") == 0) {
            // With count 4 and the switch at index 1, two names go over, from index 2; the break
            // keeps a name like "-stop" from setting a flag.
            QuillmateParseShareFileArgs(arguments + i + 1, count - i - 1);
            break;
        }
        flags |= QuillmateParseArg(arguments[i]);
    }
    // Cleared after the loop, so the order of "-tray" and "-notray" does not matter: 0x201 becomes
    // 0x200.
    if (flags & kStartKeepRunning) flags &= ~kStartTray;
    return flags;
}

int QuillmateParseShareFileArgs(const char* const* names, int count) {
    QM_TRACE();
    if (count <= 0) return 0;
    AList<AnsiString> list;
    for (int i = 0; i < count; ++i)
        list.Add(names[i] ? names[i] : "");
    if (share_files)
        share_files(list);
    else
        imsg("%d file(s) to share, but file sharing is not running", count);
    return 0;
}

bool LibHasPath(AnsiString name) {
    const char* p = name.c_str();
    if (p[0] == '\\' || p[0] == '/') return true;
    // The empty test comes first so that p[1] is never read past the closing zero.
    return p[0] != '\0' && p[1] == ':';
}

void SetShareFilesHandler(ShareFilesHandler handler) {
    share_files = handler;
}
