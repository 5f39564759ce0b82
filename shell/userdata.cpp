// The user data folder and the shell helpers (see userdata.h).
#include "shell/userdata.h"

#include "foundation/fileops.h"
#include "foundation/filetext.h"
#include "foundation/format.h"
#include "foundation/osversion.h"
#include "foundation/paths.h"
#include "foundation/shellfolders.h"
#include "runtime/frame.h"
#include "runtime/framestate.h"
#include "runtime/keyboard.h"
#include "runtime/log.h"
#include "runtime/trace.h"
#include "runtime/translate.h"
#include "runtime/version.h"
#include "platform/rtl/files.h"
#include "platform/rtl/confined.h"
#include "platform/vcl/dialogs.h"
#include "platform/win/sound.h"
#include "shell/messagequeue.h"
#include "shell/prefshooks.h"
#include "shell/startflags.h"

#include <cerrno>
#include <cstdarg>
#include <cstring>

namespace {

// Works out where the user's files live and offers small shell helpers on top of the saving,
// message and sound services. QuillmateDataInUserDirectory settles the location once and keeps the
// answer in decision_made and data_in_user_directory. FileUser builds its paths from that answer,
// and FileUserDocuments and FileTemp lead back to it. The first FileUser call also prepares the
// folders, which folders_made remembers. Failures reach the user through the message queue, and a
// change of preferences passes through QuillmatePrefsChangedOrLoaded to the Send To entry and then
// to the one registered hook.
bool decision_made = false;
bool data_in_user_directory = true;
bool folders_made = false;
// Holds 999 characters and the closing zero. Every lib_extract_email call overwrites it, so a
// caller that needs two addresses has to copy the first.
char extracted_email[1000];
PrefsChangedHook online_prefs_changed = nullptr;

} // namespace

bool QuillmateDataInUserDirectory() {
    if (decision_made) return data_in_user_directory;
    // The marker is looked up only here. Adding or removing it later cannot split one run's files
    // between two places.
    data_in_user_directory = !lib_exists(PathFile("UseThisDirectory.dat").c_str());
    decision_made = true;
    return data_in_user_directory;
}

AnsiString FileAppDataQuillmate(AnsiString name) {
    return ToForwardSlash(AppDataFolder()) + ProgramName() + "/" + name;
}

AnsiString FileUser(AnsiString name) {
    QM_TRACE();
    AnsiString path;
    if (QuillmateDataInUserDirectory()) {
        path = FileAppDataQuillmate(name);
    } else {
        AnsiString user = GetCurrentWindowsUser();
        // The separator belongs to the user part: user "ann" and name "a.txt" give
        // "data/ann/a.txt", while an empty user gives "data/a.txt" without a doubled slash.
        if (!user.IsEmpty()) user += "/";
        path = PathFile("data/" + user + name);
    }
    if (!folders_made) {
        // The data folder is the user's alone: nobody else on the computer reads the calendar,
        // the index, the address book or the preferences.
        if (QuillmateDataInUserDirectory()) {
            // The program's own folder is made private before lib_mkdir creates anything below it.
            // A failure is only logged, and the path is still returned.
            const AnsiString folder = ToForwardSlash(AppDataFolder()) + ProgramName();
            const int made = rtl_private_folder(folder.c_str());
            if (made > 0)
                imsg("The data folder %s could be read by other users; it is now this user's "
                     "alone",
                     folder.c_str());
            else if (made < 0)
                emsg("The data folder %s could not be made private: %s", folder.c_str(),
                     std::strerror(errno));
        }
        // Only this first path gets its folders: after "temp/a.tmp", a later "x/y.txt" is returned
        // without x being made.
        lib_mkdir(path.c_str());
        folders_made = true;
    }
    return path;
}

AnsiString FileUserDocuments(AnsiString name) {
    if (QuillmateDataInUserDirectory()) return ToForwardSlash(DocumentsFolder()) + name;
    return FileUser(name);
}

AnsiString FileTemp(AnsiString name) {
    return FileUser("temp/" + name);
}

AnsiString FirstUserIn(AnsiString users) {
    return users;
}

const char* lib_extract_email(const char* text) {
    std::strncpy(extracted_email, text, sizeof extracted_email - 1);
    // strncpy writes no closing zero when the text fills the space, so the last byte is set by
    // hand.
    extracted_email[sizeof extracted_email - 1] = '\0';
    bool in_quotes = false;
    char* p = extracted_email;
    for (; *p; ++p) {
        if (*p == '"')
            in_quotes = !in_quotes;
        else if (*p == '<' && !in_quotes)
            break;
    }
    if (!*p) return text;
    char* start = p + 1;
    char* end = std::strchr(start, '>');
    if (!end) return text;
    *end = '\0';
    return start;
}

void user_emsg(const char* format, ...) {
    QM_TRACE();
    char reason[1000];
    va_list args;
    va_start(args, format);
    lib_vsnprintf(reason, sizeof reason - 1, format, args);
    va_end(args);
    AnsiString message =
        alang_get("An operation could not be completed because of the following reason:") + "\n\n" +
        reason;
    // The finished message goes in as an argument, so a percent sign inside the reason is not read
    // as a format again.
    emsg("User Error:[%s]", message.c_str());
    QuillmateAddOKMessage(alang_getf("%s Error", ProgramName()), message);
}

void SaveFileError(AnsiString path) {
    QM_TRACE();
    QuillmateAddOKMessage("", alang_getf("Can't save to '%s'", path.c_str()));
}

bool SaveFileWithError(AnsiString path, const char* bytes, int length) {
    QM_TRACE();
    if (SaveFile(path, bytes, length)) return true;
    SaveFileError(path);
    return false;
}

void ViewTextData(AnsiString name, const char* text) {
    QM_TRACE();
    AnsiString path = PathFile(name + ".txt");
    if (!SaveFile(path, text, static_cast<int>(std::strlen(text)))) return;
    MyShellExecute(path, false);
}

void MyPlaySound() {
    QM_TRACE();
    const ShellPreferences& prefs = ShellPrefs();
    if (!prefs.play_sound) return;
    if (prefs.sound_internal_speaker) {
        dmsg("sound: the simple beep");
        MessageBeep(static_cast<UINT>(-1));
        return;
    }
    if (prefs.sound_filename.IsEmpty()) {
        dmsg("sound: the warning beep");
        MessageBeep(MB_ICONWARNING);
        return;
    }
    AnsiString file = prefs.sound_filename;
    if (!LibHasPath(file)) file = PathFile(file);
    // SND_ASYNC lets the call return while the sound is still playing, so the user interface is
    // not held up.
    if (PlaySound(file.c_str(), nullptr, SND_FILENAME | SND_ASYNC)) {
        dmsg("sound: playing %s", file.c_str());
        return;
    }
    dmsg("sound: %s cannot be played, the warning beep", file.c_str());
    MessageBeep(MB_ICONWARNING);
}

void QuillmatePrefsChangedOrLoaded() {
    QM_TRACE();
    // The entry is brought into step first, so the hook runs with the shell side already settled.
    EnableSendTo(ShellPrefs().add_shell_menus);
    if (online_prefs_changed) online_prefs_changed();
}

void SetOnlinePrefsChangedOrLoaded(PrefsChangedHook hook) {
    online_prefs_changed = hook;
}

void EnableSendTo(bool on) {
    QM_TRACE();
    AnsiString folder = SendToDir();
    if (!on) {
        // Deletion and creation both use the Send To folder and ProgramName() as the key. Changing
        // one without the other would leave an old entry behind.
        DelStartMenuItem(folder.c_str(), ProgramName());
        return;
    }
    char program_folder[4096];
    char program_file[4096];
    GetPathAndExe(program_folder, program_file);
    // The entry names the program's icon in the desktop's icon theme, which the installer
    // puts there.
    AddStartMenuItem(folder.c_str(), ProgramName(), alang_get("File Sharing").c_str(),
                     program_folder, program_file, "-sharefile", "quillmate",
                     "Network;FileTransfer;");
}
