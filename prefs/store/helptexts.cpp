/*
 * Builds the about text, the help address and the feature introductions from the preference store,
 * two small files and the program's name and version. Server addresses take one path: the store's
 * base URL is cut at "/users/" and the program's alias and a page are appended; the help opens the
 * result only after a scheme check, while the about text prints it or falls back to a built-in
 * address. The file texts are read once and shared by the about functions. Feature names come from
 * replaceable hooks, asked at each call, with translated defaults.
 */
#include "prefs/store/helptexts.h"

#include "controls/linkopen.h"
#include "foundation/filetext.h"
#include "foundation/format.h"
#include "foundation/paths.h"
#include "lang/confirmshortcuts.h"
#include "platform/rtl/clock.h"
#include "platform/win/tls.h"
#include "prefs/store/preferences.h"
#include "runtime/log.h"
#include "runtime/translate.h"
#include "runtime/version.h"
#include "shell/messaging.h"

#include <cctype>
#include <cstring>
#include <filesystem>
#include <string>

// The extern declarations in the header give these constants external linkage; a const at
// namespace scope would otherwise be private to its source file.
const char* const kBuiltInCopyright = "Copyright 2026 Quillpost (https://www.quillpost.example)";
const char* const kBuiltInDownloadAddress = "https://www.quillpost.example/quillmate/";

namespace {

// Only the text is lowered, so prefix must be given in lower case. A text shorter than the prefix
// does not match.
bool StartsWithNoCase(const std::string& text, const char* prefix) {
    for (size_t i = 0; prefix[i]; i++)
        if (i >= text.size() || std::tolower(static_cast<unsigned char>(text[i])) != prefix[i])
            return false;
    return true;
}

bool Exists(const AnsiString& path) {
    std::error_code error;
    // The error_code overload makes a failed check count as "does not exist" instead of throwing.
    return std::filesystem::exists(path.c_str(), error);
}

} // namespace

AnsiString AliasText() {
    return AliasTextOf(ProgramName());
}

AnsiString AliasTextOf(const char* program_name) {
    std::string name = program_name;
    if (name.size() > 999) name.resize(999);
    for (char& c : name)
        c = c == ' ' ? '_' : static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return AnsiString(name);
}

AnsiString ServerWebPage(const TPreferences& store, AnsiString page) {
    const std::string path = "/" + AliasText().str() + page.str();
    const std::string base = store.GetBaseURL().str();
    const size_t users = base.find("/users/");
    if (users == std::string::npos) return AnsiString();
    return AnsiString(base.substr(0, users) + path);
}

bool ServerAddressMayBeOpened(const AnsiString& address) {
    const std::string text = address.str();
    for (const char* scheme : {"http://", "https://"})
        if (StartsWithNoCase(text, scheme) && text.size() > std::strlen(scheme)) return true;
    return false;
}

bool HelpContents(const TPreferences& store) {
    const AnsiString address = ServerWebPage(store, "/");
    if (ServerAddressMayBeOpened(address)) return dolink(address.c_str());
    // An empty address only means that the base has no "/users/", so it is not logged; both cases
    // show the same message.
    if (!address.IsEmpty()) dmsg("Help address refused, not a web address (%s)", address.c_str());
    ShowOKMessage(nullptr, alang_get("Help"),
                  alang_get("Help is stored on the server web site. You must specify your email "
                            "address in your account preferences in order for Quillmate to know "
                            "the location of the help web site"));
    return false;
}

AboutFacts ReadAboutFacts(AnsiString folder) {
    AboutFacts facts;
    AnsiString copyright_file = folder + "copyright.text";
    if (!Exists(copyright_file)) copyright_file = folder + "copyright.txt";
    const AnsiString copyright = FirstLineFromFile(copyright_file);
    if (copyright == " ")
        facts.copyright = AnsiString();
    else if (copyright.IsEmpty())
        facts.copyright = kBuiltInCopyright;
    else
        facts.copyright = copyright;
    facts.bug_reports = FirstLineFromFile(folder + "bug_reports.txt");
    facts.build_time = ProgramBuildTM();
    return facts;
}

namespace {

const AboutFacts& RunFacts() {
    // The static is filled on the first call, so later changes to the files show only in the next
    // run.
    static const AboutFacts facts = [] { return ReadAboutFacts(PathFile("")); }();
    return facts;
}

} // namespace

AnsiString BrenloText() {
    return RunFacts().copyright;
}

AnsiString BugReportsText() {
    return RunFacts().bug_reports;
}

AnsiString HelpAboutMessageFrom(const TPreferences& store, const AboutFacts& facts) {
    AnsiString text =
        alang_getf("%s Version %s (%s)", ProgramName(), ProgramVersion(), ProgramBuildDate());
    if (!facts.copyright.IsEmpty()) text = text + "\n" + facts.copyright;
    text = text + "\n \n";
    AnsiString download = ServerWebPage(store, "/");
    if (download.IsEmpty()) download = kBuiltInDownloadAddress;
    text = text + alang_getf("Download the latest version from %s", download.c_str()) + "\n \n";
    text = text + "\n" + alang_get("Encryption using") + " " + AnsiString(TlsLibraryVersionText()) +
           "\n \n";
    // Widened to long long so that the subtraction cannot overflow an int.
    const long long age = static_cast<long long>(rtl_time()) - facts.build_time;
    // Whole days count: an age of 59 days and 86399 seconds still gives 59 and shows the line, 60
    // days does not. A build time equal to or after the clock gives no line unless the file has
    // one.
    if (!facts.bug_reports.IsEmpty() || (age > 0 && age / 86400 < 60)) {
        AnsiString line = facts.bug_reports;
        if (line.IsEmpty()) line = alang_getf("Please email any bug reports to %s", SupportEmail());
        // A single blank is not empty, so it skips the default above and is dropped here, even for
        // a young build.
        if (line != " ") text = text + " \n" + line + "\n \n";
    }
    return text;
}

AnsiString HelpAboutMessage() {
    if (!Preferences) return AnsiString();
    return HelpAboutMessageFrom(*Preferences, RunFacts());
}

HelpTextHooks& HelpHooks() {
    // One table for the whole process; assigning a fresh HelpTextHooks restores the default names.
    static HelpTextHooks hooks;
    return hooks;
}

AnsiString HelpPutFileProgramName() {
    if (HelpHooks().put_file_program_name) return HelpHooks().put_file_program_name();
    return AProgramName() + " " + alang_get("File Sharing");
}

namespace {

AnsiString CalendarName() {
    if (HelpHooks().calendar_program_name) return HelpHooks().calendar_program_name();
    return AProgramName() + " " + alang_get("Calendar");
}

} // namespace

AnsiString PutFileHelpMessage() {
    // Kept in a local so that both c_str() pointers stay valid during the formatting call.
    const AnsiString name = HelpPutFileProgramName();
    return alang_getf(
        "'%s' allows you to easily make files available on the internet. Just dragging "
        "files into the %s window will upload the files to the internet and give you "
        "links you can send to other people to download it. You can also use the file "
        "sharing feature to make selected files available to you on any computer you "
        "use %s on",
        name.c_str(), name.c_str(), ProgramName());
}

AnsiString CalendarHelpMessage() {
    // The temporary name lives until the end of the full expression, so its c_str() is valid while
    // alang_getf runs.
    return alang_getf("'%s' allows you to manage your schedule. It optionally stores "
                      "your schedule on your email server so that you can access it "
                      "from any computer you connect from.",
                      CalendarName().c_str());
}

AnsiString MessagingHelpMessage() {
    return alang_getf("'%s' allows you to send and receive instant messages using email.",
                      MessagingProgramName().c_str());
}
