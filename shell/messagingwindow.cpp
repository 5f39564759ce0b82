// The messaging window's procedure and the second-instance record (see messagingwindow.h).
#include "shell/messagingwindow.h"

#include "platform/win/messages.h"
#include "runtime/log.h"
#include "runtime/scheduler.h"
#include "runtime/trace.h"
#include "shell/startflags.h"
#include "shell/startmodules.h"
#include "shell/startup.h"
#include "shell/systemhotkeys.h"
#include "shell/uploadcmd.h"
#include "shell/uploadfiles.h"

#include <cstring>
#include <string>
#include <vector>

namespace {

// A stop handed over by another copy may ask the user first (an editor with unsaved changes
// asks whether to save them): it runs from the call-soon queue once the other copy has had its
// answer, never in a question's loop inside the message that carried it, which would leave
// that copy waiting until it gives up and says this one does not answer.
void StopAskedByAnotherCopy(void*, TObject*) {
    QuillmateStartDo(kStartStop);
}

} // namespace

AnsiString QuillmateArgumentBlock(const char* const* arguments, int count) {
    QM_TRACE();
    std::string block;
    for (int i = 0; i < count; ++i) {
        if (arguments[i]) block += arguments[i];
        block += '\0';
    }
    block += '\0';
    block += '\0';
    return AnsiString(block.data(), static_cast<int>(block.size()));
}

LRESULT QuillmateProcessCommandLineArguments(const char* data, int length) {
    QM_TRACE();
    if (!data || length < 0) length = 0;
    std::vector<char> copy(static_cast<size_t>(length) + 2, '\0');
    if (length > 0) std::memcpy(copy.data(), data, static_cast<size_t>(length));
    // The two closing zeros of the copy stop both the scan and every text inside it.
    std::vector<const char*> arguments;
    size_t at = 0;
    while (copy[at] != '\0' && static_cast<int>(arguments.size()) < kMaxForwardedArguments) {
        arguments.push_back(&copy[at]);
        at += std::strlen(&copy[at]) + 1;
    }
    imsg("Command line of another copy: %d argument(s)", static_cast<int>(arguments.size()));
    // A copy started with the upload client's options ("-upload FILE", "-folder=", "-start"
    // ...) shares the file as the upload client's request would; the file's path comes made
    // whole by that copy (startup.cpp).
    bool upload = false;
    for (const char* argument : arguments)
        upload = upload || std::strcmp(argument, "-upload") == 0;
    if (upload) {
        UploadRequest request;
        for (const char* argument : arguments)
            request.arguments.push_back(AnsiString(argument));
        const UploadCommand command = UploadCommandParse(request);
        if (!command.reply.IsEmpty())
            emsg("Another copy's upload options: %s", command.reply.c_str());
        if (!command.file.IsEmpty()) {
            AList<AnsiString> files;
            files.Add(command.file);
            UploadFiles(files, command.options);
        }
        QuillmateStartDo(command.start_flags);
        return 1;
    }
    const int flags = QuillmateParseArgs(arguments.data(), static_cast<int>(arguments.size()));
    if (flags & kStartStop) {
        MakeCallSoon(TNotifyEvent(&StopAskedByAnotherCopy, nullptr), nullptr);
        return 1;
    }
    QuillmateStartDo(flags);
    return 1;
}

LRESULT QuillmateLoop(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
    QM_TRACE();
    const QuillmateMessageNumbers& numbers = QuillmateMessages();
    if (numbers.taskbar_created != 0 && message == numbers.taskbar_created) {
        emsg("TASK BAR RESTART");
    } else if (numbers.spawn != 0 && message == numbers.spawn) {
        if (wparam == 0 || wparam == 1) {
            if (StartupModuleHooks().main_tray_click)
                StartupModuleHooks().main_tray_click(true, false);
        } else {
            QuillmateStartDo(static_cast<int>(wparam));
        }
    } else if (message == WM_COPYDATA) {
        const auto* record = reinterpret_cast<const COPYDATASTRUCT*>(lparam);
        if (record && numbers.cmd_line != 0 && record->dwData == numbers.cmd_line)
            return QuillmateProcessCommandLineMessage(record->lpData, record->cbData);
        if (record && numbers.command_line_args != 0 && record->dwData == numbers.command_line_args)
            return QuillmateProcessCommandLineArguments(static_cast<const char*>(record->lpData),
                                                        static_cast<int>(record->cbData));
    } else if (message == WM_HOTKEY) {
        QuillmateHotKeyPressed(static_cast<int>(wparam));
    } else if (message == WM_DESTROY) {
        PostQuitMessage(0);
    }
    return DefWindowProc(window, message, wparam, lparam);
}
