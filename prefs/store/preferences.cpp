// The preference store's machinery: the builders, reading and writing the files, the
// old-value test and the notices (see preferences.h).
#include "prefs/store/preferences.h"

#include "baselib/linereader.h"
#include "foundation/fileops.h"
#include "foundation/paths.h"
#include "foundation/valuelist.h"
#include "platform/rtl/atomicfile.h"
#include "platform/rtl/clock.h"
#include "platform/rtl/files.h"
#include "platform/win/dataprotection.h"
#include "prefs/store/prefsfill.h"
#include "runtime/log.h"
#include "shell/installitems.h"
#include "shell/systemhotkeys.h"
#include "shell/userdata.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>

// Load and SaveDo give notices only for the store this points to. The destructor sets it back to
// null when that store is destroyed.
TPreferences* Preferences = nullptr;

ListenerList<bool>& PrefsChangedOrLoaded() {
    // Built at the first call, so a module that adds its listener during static initialisation
    // still finds a constructed list.
    static ListenerList<bool> notice;
    return notice;
}

int CheckEntryValue(bool value) {
    return value ? 1 : 0;
}

int IntEntryValue(int value) {
    return value;
}

namespace {

// The one text entry whose file form differs from its value: TakeValue opens the protected text
// and WrittenValue protects it again.
const char kPasswordKey[] = "upload_smtp_auth_pass";

// The lists in the order of the lines of a written file.
std::vector<AList<PrefEntry>*> WriteOrder(TPreferences& p) {
    // Integers come before radio entries here, the reverse of CompareOrder, so using one order for
    // both would move lines in the written files.
    return {&p.check_entries,   &p.int_entries,  &p.radio_entries,
            &p.combo_entries,   &p.text_entries, &p.memo_entries,
            &p.hot_key_entries, &p.list_entries, &p.win_info_entries};
}

// The lists in the order of the changed-test.
std::vector<const AList<PrefEntry>*> CompareOrder(const TPreferences& p) {
    // The order decides only how soon a difference is found, since one changed entry is enough.
    return {&p.check_entries,   &p.radio_entries, &p.int_entries,
            &p.combo_entries,   &p.text_entries,  &p.memo_entries,
            &p.hot_key_entries, &p.list_entries,  &p.win_info_entries};
}

bool IsTextKind(PrefKind kind) {
    return kind == PrefKind::text || kind == PrefKind::memo;
}

// The type number of a typed line.
int TypeNumber(const PrefEntry& entry) {
    // The hot key list would otherwise get 4, as a list; this test must stay ahead of the switch.
    if (entry.key == "hot_keys" && (IsTextKind(entry.kind) || entry.kind == PrefKind::list))
        return 5;
    switch (entry.kind) {
    case PrefKind::check:
        return 1;
    case PrefKind::text:
    case PrefKind::memo:
        return 3;
    case PrefKind::list:
        return 4;
    case PrefKind::win_info:
        return 5;
    // Radio, integer, combo and hot key entries all bind an int32_t and share one number.
    default:
        return 2;
    }
}

AnsiString WinText(const WinInfo& w) {
    // Width and height go in first, yet the text starts with the position: a window of 500 by 320
    // at 30, 40 in state 0 is written as 30:40:500:320:0:.
    return SaveWinInfoEntry(w.width, w.height, w.left, w.top, w.state);
}

// The value in the form the stamp test compares (texts and lists encoded, placements as
// their five numbers); the password in the clear, as it is never written.
AnsiString ComparedText(const PrefEntry& e, bool old) {
    // SaveDoFile calls this twice for an entry, with old false and then true, and gives a new
    // stamp when the two texts differ.
    switch (e.kind) {
    case PrefKind::check:
        return AnsiString(CheckEntryValue(old ? e.old_bool : *e.bool_value));
    case PrefKind::text:
    case PrefKind::memo:
        return EncodeValue(old ? e.old_text : *e.text_value);
    case PrefKind::list:
        return SaveStringList(old ? e.old_list : *e.list_value);
    case PrefKind::win_info:
        return WinText(old ? e.old_win : *e.win_value);
    default:
        return AnsiString(IntEntryValue(old ? e.old_int : *e.int_value));
    }
}

bool SameWin(const WinInfo& a, const WinInfo& b) {
    // Compares the same five numbers that WinText writes, so both change tests agree on
    // placements.
    return a.width == b.width && a.height == b.height && a.left == b.left && a.top == b.top &&
           a.state == b.state;
}

bool SameList(const AList<AnsiString>& a, const AList<AnsiString>& b) {
    // Order counts: the same items in another sequence make a changed list.
    if (a.Count() != b.Count()) return false;
    for (int i = 0; i < a.Count(); ++i)
        if (a.Item(i) != b.Item(i)) return false;
    return true;
}

bool ValueChanged(const PrefEntry& e) {
    // The cases must match those of KeepValueAsOld. A kind that is stored there in one old member
    // and compared here with another would look changed at every test.
    switch (e.kind) {
    case PrefKind::check:
        return *e.bool_value != e.old_bool;
    case PrefKind::text:
    case PrefKind::memo:
        return *e.text_value != e.old_text;
    case PrefKind::list:
        return !SameList(*e.list_value, e.old_list);
    case PrefKind::win_info:
        return !SameWin(*e.win_value, e.old_win);
    default:
        return *e.int_value != e.old_int;
    }
}

// A leading decimal number (optional blanks and sign); 0 without digits. Numbers beyond the
// 32-bit range are held at its ends.
int32_t LeadingInt(const char* text) {
    // Reading stops at the first character that is not a digit, which lets callers pass a whole
    // line or item: "65=Show" gives 65. "99999999999" gives 2147483647.
    const long long n = std::strtoll(text, nullptr, 10);
    return int32_t(std::clamp<long long>(n, INT32_MIN, INT32_MAX));
}

// The free-form actions that act on the computer: honoured only from this computer.
bool IsFreeFormAction(const AnsiString& action) {
    // rfind with position 0 tests for a prefix only. The match is exact, so other capitals or a
    // leading blank make it an ordinary action.
    return action.str().rfind("Run program:", 0) == 0 || action.str().rfind("Paste text:", 0) == 0;
}

// The action of a hot key item "<shortcut>=<action>".
AnsiString HotKeyAction(const AnsiString& item) {
    // The first "=" divides the item, so the action itself may contain more of them. An item
    // without one yields an empty action, which is never free-form.
    const size_t eq = item.str().find('=');
    return eq == std::string::npos ? AnsiString() : AnsiString(item.str().substr(eq + 1));
}

// The entries whose values may hold free-form actions.
bool MayHoldFreeForm(const PrefEntry& e) {
    return e.key == "hot_keys" || e.key == "tray_icon_left_double_click" ||
           e.key == "tray_icon_right_double_click";
}

// SaveDoFile asks this to decide whether a global entry also needs a copy in the local file. In a
// list, a single free-form item is enough.
bool HoldsFreeForm(const PrefEntry& e) {
    if (!MayHoldFreeForm(e)) return false;
    if (e.kind == PrefKind::list) {
        for (int i = 0; i < e.list_value->Count(); ++i)
            if (IsFreeFormAction(HotKeyAction(e.list_value->Item(i)))) return true;
        return false;
    }
    // The null test covers entries of the other kinds, which have no text field.
    return e.text_value && IsFreeFormAction(*e.text_value);
}

} // namespace

TPreferences::TPreferences(PrefsFolders folders) : folders_(std::move(folders)) {
    // The list gets pointers to this object's own members, so they hold only while the store stays
    // at the same address.
    xfile_entries.Add(&xfile_prefs);
    xfile_entries.Add(&xfile_address_book);
}

TPreferences::~TPreferences() {
    AccountsFree();
    // Destroying a second store, such as one made for a comparison, leaves the program's store in
    // place.
    if (Preferences == this) Preferences = nullptr;
}

// ---- builders ----

void TPreferences::Append(AList<PrefEntry>& list, PrefEntry entry) {
    // The index keeps the list and a position instead of a pointer, because a growing list may
    // move its entries. The count is taken before Add and so is the new entry's position: with
    // four entries present it is 4. The key must also be read before the entry is moved away. A
    // repeated key leads the index to the later entry, while the earlier one stays in its list and
    // is still written.
    index_[entry.key.str()] = {&list, list.Count()};
    list.Add(std::move(entry));
}

// Like the other builders, binds the caller's field by address and gives it the default at once.
// The field must outlive the entry. The stamp stays 0, so a line with stamp 0 or later in a file
// replaces the default.
void TPreferences::AddCheck(const char* key, bool* value, bool local, bool def,
                            const char* description, bool control) {
    PrefEntry e;
    e.kind = PrefKind::check;
    e.key = key;
    e.bool_value = value;
    e.local = local;
    e.description = description;
    e.has_control = control;
    *value = def;
    Append(check_entries, std::move(e));
}

void TPreferences::AddRadio(const char* key, int32_t* value, bool local, int32_t def,
                            const char* description) {
    PrefEntry e;
    e.kind = PrefKind::radio;
    e.key = key;
    e.int_value = value;
    e.local = local;
    e.description = description;
    // There is no argument for this, as in the other builders: a radio entry is always shown in
    // the window.
    e.has_control = true;
    *value = def;
    Append(radio_entries, std::move(e));
}

// The default is stored as given and is not checked against min and max.
void TPreferences::AddInt(const char* key, int32_t* value, bool local, int32_t def, int32_t min,
                          int32_t max, const char* description, bool control) {
    PrefEntry e;
    e.kind = PrefKind::integer;
    e.key = key;
    e.int_value = value;
    e.min = min;
    e.max = max;
    e.local = local;
    e.description = description;
    e.has_control = control;
    *value = def;
    Append(int_entries, std::move(e));
}

// Binds an int32_t like AddInt and AddRadio, which is why the switches on the kind handle it in
// their default case.
void TPreferences::AddCombo(const char* key, int32_t* value, bool local, int32_t def,
                            const char* description, bool control) {
    PrefEntry e;
    e.kind = PrefKind::combo;
    e.key = key;
    e.int_value = value;
    e.local = local;
    e.description = description;
    e.has_control = control;
    *value = def;
    Append(combo_entries, std::move(e));
}

void TPreferences::AddText(const char* key, AnsiString* value, bool local, const char* def,
                           const char* description, bool control) {
    PrefEntry e;
    e.kind = PrefKind::text;
    e.key = key;
    e.text_value = value;
    e.local = local;
    e.description = description;
    e.has_control = control;
    *value = def;
    Append(text_entries, std::move(e));
}

// Takes no default text: a memo starts empty until a file fills it.
void TPreferences::AddMemo(const char* key, AnsiString* value, bool local, const char* description,
                           bool control) {
    PrefEntry e;
    e.kind = PrefKind::memo;
    e.key = key;
    e.text_value = value;
    e.local = local;
    e.description = description;
    e.has_control = control;
    *value = "";
    Append(memo_entries, std::move(e));
}

void TPreferences::AddList(const char* key, AList<AnsiString>* value, bool local, const char* def,
                           const char* description) {
    PrefEntry e;
    e.kind = PrefKind::list;
    e.key = key;
    e.list_value = value;
    e.local = local;
    e.description = description;
    // The default is split at each ":" (no escapes); a ":" at the end ends the last item.
    value->SetCount(0);
    // An empty default gives no items. "a:b:" gives a and b, while "a::b" gives a, an empty item
    // and b.
    std::string rest = def;
    while (!rest.empty()) {
        const size_t colon = rest.find(':');
        value->Add(AnsiString(rest.substr(0, colon)));
        rest = colon == std::string::npos ? std::string() : rest.substr(colon + 1);
    }
    Append(list_entries, std::move(e));
}

void TPreferences::AddWinInfo(const char* key, WinInfo* value, int default_width,
                              int default_height, bool maximised) {
    PrefEntry e;
    e.kind = PrefKind::win_info;
    e.key = key;
    e.win_value = value;
    // Set without asking the caller: a line for a placement in the global file is therefore never
    // applied.
    e.local = true;
    // A width or height of zero or less means no default, and the record keeps what it already
    // holds.
    if (default_width > 0) value->width = default_width;
    if (default_height > 0) value->height = default_height;
    // State 2 is the maximised window; without the flag the state is left as it was.
    if (maximised) value->state = 2;
    Append(win_info_entries, std::move(e));
}

PrefEntry* TPreferences::FindEntry(const AnsiString& key) {
    // The pointer leads into the entry's list, so do not keep it across a later Append. An unknown
    // key gives null, which LoadFile uses to tell lines it must only preserve.
    const auto found = index_.find(key.str());
    return found == index_.end() ? nullptr : &found->second.first->Item(found->second.second);
}

// ---- file names ----

AnsiString TPreferences::FileNameOld() const {
    // The given folder is joined to the name without a separator, so it has to end with one. This
    // holds for the other file names too.
    return folders_.user.IsEmpty() ? FileUser("Prefs.txt") : folders_.user + "Prefs.txt";
}

AnsiString TPreferences::FileNameLocal() const {
    const char name[] = "Quillmate_Local_Prefs.txt";
    return folders_.user.IsEmpty() ? FileUser(name) : folders_.user + name;
}

AnsiString TPreferences::FileNameGlobalShort() {
    return "Quillmate_Global_Prefs.txt";
}

AnsiString TPreferences::FileNameGlobal() const {
    return folders_.user.IsEmpty() ? FileUser(FileNameGlobalShort())
                                   : folders_.user + FileNameGlobalShort();
}

AnsiString TPreferences::FileNameDefaults() const {
    const char name[] = "Default_Local_Preferences.txt";
    // The default files lie in the program folder, unlike the three files above, which belong to
    // the user.
    return folders_.program.IsEmpty() ? PathFile(name) : folders_.program + name;
}

AnsiString TPreferences::FileNameDefaultsGlobal() const {
    const char name[] = "Default_Global_Preferences.txt";
    return folders_.program.IsEmpty() ? PathFile(name) : folders_.program + name;
}

// ---- old values ----

void TPreferences::SetOldValues() {
    // Makes the present values the base for both OldValuesChanged and the stamps of the next save.
    // Calling it before a save has succeeded would hide the unsaved changes.
    for (AList<PrefEntry>* list : WriteOrder(*this)) {
        for (int i = 0; i < list->Count(); ++i)
            list->Item(i).KeepValueAsOld();
    }
    // Kept beside the entries, so that SaveDo touches the system's startup option only after a
    // change.
    old_quillmate_startup = quillmate_startup;
}

bool TPreferences::OldValuesChanged() const {
    for (const AList<PrefEntry>* list : CompareOrder(*this))
        for (int i = 0; i < list->Count(); ++i)
            if (ValueChanged(list->Item(i))) return true;
    return false;
}

// ---- reading ----

void TPreferences::MoveAside(const AnsiString& path, int version) {
    AnsiString aside = path + ".version" + AnsiString(version);
    // Files moved aside earlier are not replaced. For version 3 the names tried are .version3,
    // then .version3-2, then .version3-3.
    for (int n = 2; LibExists(aside); ++n)
        aside = path + ".version" + AnsiString(version) + "-" + AnsiString(n);
    if (rtl_rename(path.c_str(), aside.c_str()) != 0) {
        // Not moved: it is still never overwritten by this run's saves of what was read
        // (nothing), as the read reported failure and the user is told.
        user_emsg("The preference file %s was written by a newer version (%d) and could not "
                  "be moved aside: %s",
                  path.c_str(), version, LibErrReason().c_str());
        return;
    }
    user_emsg("The preference file %s was written by a newer version of the program (file "
              "version %d). It has been kept as %s, and the settings it held are not used.",
              path.c_str(), version, aside.c_str());
}

// Puts the text of a line into the entry's field. False means the value was refused, and LoadFile
// then leaves the entry's stamp alone as well.
bool TPreferences::TakeValue(PrefEntry& e, const std::string& value, bool global) {
    switch (e.kind) {
    // Only the first character counts: "1" and "10" are true, while "0", "true" and an empty text
    // are false.
    case PrefKind::check:
        *e.bool_value = !value.empty() && value[0] == '1';
        return true;
    case PrefKind::text:
    case PrefKind::memo: {
        AnsiString text = DecodeValue(AnsiString(value));
        if (e.key == kPasswordKey) {
            // Several files may hold a password line, so what an earlier one left in these flags
            // is cleared before the new line is judged.
            password_needs_write_ = false;
            password_protected_unreadable_ = false;
            if (!qm::win::IsProtectedText(text.str())) {
                // A plain password of an older file: taken, and saved protected at once.
                password_needs_write_ = !text.IsEmpty();
                password_protected_.clear();
                *e.text_value = text;
                return true;
            }
            // The blob points into text, which must stay unchanged until the call has returned.
            DATA_BLOB in{DWORD(text.Length()), reinterpret_cast<BYTE*>(text.data())};
            DATA_BLOB out{0, nullptr};
            // Kept exactly as stored, before the attempt to open it, so that WrittenValue can
            // write it back whether or not it opens.
            password_protected_ = text.str();
            // The flag forbids Windows to show a prompt while the preferences load. Text protected
            // under another Windows account normally fails to open here.
            if (!CryptUnprotectData(&in, nullptr, nullptr, nullptr, nullptr,
                                    CRYPTPROTECT_UI_FORBIDDEN, &out)) {
                emsg("The stored login password could not be opened (error %lu): it reads as "
                     "empty until it is entered again",
                     static_cast<unsigned long>(GetLastError()));
                // Tells WrittenValue that the empty password stands for an unopened text, which
                // must not be erased from the file by the next save.
                password_protected_unreadable_ = true;
                password_protected_for_ = "";
                *e.text_value = "";
                return true;
            }
            *e.text_value = AnsiString(reinterpret_cast<const char*>(out.pbData), int(out.cbData));
            // Remembers which password the protected text stands for; WrittenValue reuses that
            // text while the two still match.
            password_protected_for_ = *e.text_value;
            // Windows allocated the output buffer, and it is released only after its bytes have
            // been copied out.
            LocalFree(out.pbData);
            return true;
        }
        // An action equal to the present value is let through, so one already known from a local
        // file can take the global line's stamp. This is why Load reads the local file before the
        // global one.
        if (global && MayHoldFreeForm(e) && IsFreeFormAction(text) && text != *e.text_value) {
            emsg("Ignored from the global preference file: %s %s (a program or typed text is "
                 "taken only from this computer)",
                 e.key.c_str(), text.c_str());
            return false;
        }
        *e.text_value = text;
        return true;
    }
    case PrefKind::list: {
        // The parser is given a writable buffer, so it works on a copy of the value.
        std::string copy = value;
        AList<AnsiString> items = ParseStringList(copy.data());
        if (global && MayHoldFreeForm(e)) {
            AList<AnsiString> kept;
            for (int i = 0; i < items.Count(); ++i) {
                const AnsiString& item = items.Item(i);
                // Items are judged one by one, and the rest of the list is still taken. The whole
                // item must be known already: if "65=Run program:x" is in the present list, it
                // passes, but "66=Run program:x" is dropped.
                if (IsFreeFormAction(HotKeyAction(item)) && !e.list_value->Contains(item)) {
                    emsg("Ignored from the global preference file: %s item %s (a program or "
                         "typed text is taken only from this computer)",
                         e.key.c_str(), item.c_str());
                    continue;
                }
                kept.Add(item);
            }
            items = kept;
        }
        *e.list_value = items;
        return true;
    }
    case PrefKind::win_info: {
        std::string copy = value;
        *e.win_value = ParseWinInfoEntry(copy.data());
        return true;
    }
    // A value without digits becomes 0, and no limits are applied.
    default:
        *e.int_value = LeadingInt(value.c_str());
        return true;
    }
}

// Reads one file over the present values, line by line. False means it could not be opened, has a
// newer version or broke off during reading; in the last case the values taken so far remain.
bool TPreferences::LoadFile(AnsiString path, bool global) {
    AList<AnsiString>& unknown = global ? unknown_global_lines : unknown_local_lines;
    // Emptied even if the file then fails to open. Since Load reads the default files first, their
    // unknown lines are gone before the user's files are read and do not get into them at the next
    // save.
    unknown.SetCount(0);
    LineReader reader(path.c_str());
    if (reader.error()) return false;
    std::string line;
    bool first = true;
    while (reader.Next(line)) {
        // A line ends at its first carriage return (or zero byte) as well.
        const size_t cut = line.find_first_of(std::string("\r\0", 2));
        // Without this cut, a file with Windows line ends would leave a carriage return at the end
        // of its text values.
        if (cut != std::string::npos) line.resize(cut);
        if (first) {
            first = false;
            // Only the first line can be a header. One that starts with "#" but names no version
            // is skipped, and a version of 1 or less is read on normally.
            if (!line.empty() && line[0] == '#') {
                if (line.rfind("#version ", 0) == 0) {
                    const int version = LeadingInt(line.c_str() + 9);
                    if (version > 1) {
                        MoveAside(path, version);
                        return false;
                    }
                }
                continue;
            }
        }
        // The stamp of a line without any colon: later than a built-in default at 0, yet earlier
        // than any real time.
        int32_t stamp = 1;
        size_t key_start = 0;
        const size_t colon = line.find(':');
        if (colon != std::string::npos) {
            stamp = LeadingInt(line.c_str());
            // A digit after the first colon marks a typed line, so no key may begin with a digit.
            // "7:wrap 1" has the key right after the stamp; "7:1:Wrap lines:wrap 1" has type and
            // description between them, and the key follows the third colon. A bare colon in the
            // description would shift the key.
            if (colon + 1 < line.size() && line[colon + 1] >= '0' && line[colon + 1] <= '9') {
                const size_t second = line.find(':', colon + 1);
                const size_t third =
                    second == std::string::npos ? second : line.find(':', second + 1);
                if (third == std::string::npos) continue; // a typed line cut short: dropped
                key_start = third + 1;
            } else {
                key_start = colon + 1;
            }
        }
        // The first blank ends the key, and later ones belong to the value. "7:name " therefore
        // sets an empty value, while "7:name" is dropped.
        const size_t blank = line.find(' ', key_start);
        if (blank == std::string::npos) continue; // no value: dropped
        const std::string key = line.substr(key_start, blank - key_start);
        PrefEntry* entry = FindEntry(AnsiString(key));
        // A local key in the global file may not set the value, but its line is kept as unknown
        // and written back. The opposite case is accepted: a global key in a local file is how the
        // copies made by SaveDoFile return.
        if (entry && entry->local && global) entry = nullptr;
        if (!entry) {
            // The complete line is kept, with stamp and type, so a setting this program does not
            // know survives a save.
            unknown.Add(AnsiString(line));
            continue;
        }
        // With equal stamps the file read later wins, which gives the order of reading in Load its
        // meaning. An entry at stamp 900 takes a line with 900 or 901 and ignores one with 899.
        if (stamp >= entry->stamp && TakeValue(*entry, line.substr(blank + 1), global))
            entry->stamp = stamp;
    }
    if (reader.error()) {
        emsg("The preference file %s could not be read to its end: %s", path.c_str(),
             std::strerror(reader.error()));
        return false;
    }
    return true;
}

// Reads from the most general source to the user's own. The entries must exist first, or every
// line would count as unknown.
void TPreferences::Load() {
    PrefsCreate();
    LoadFile(FileNameDefaults(), false);
    LoadFile(FileNameDefaultsGlobal(), true);
    // The old file is read only when the local one fails. It is read as a local file, so it may
    // set local and global entries alike.
    if (!LoadFile(FileNameLocal(), false)) LoadFile(FileNameOld(), false);
    LoadFile(FileNameGlobal(), true);
    // A store with its own user folder, as in a test, does not look at the system's startup
    // option.
    if (folders_.user.IsEmpty()) quillmate_startup = GetQuillmateStartupOption();
    // Has to follow the last read: what was loaded now counts as unchanged and gets no new stamp
    // at the next save.
    SetOldValues();
    AccountsInit();
    Notify(true);
    if (password_needs_write_) {
        imsg("The login password was stored in the clear: the files are written again with "
             "it protected");
        SaveDo();
    }
}

// ---- writing ----

AnsiString TPreferences::WrittenValue(PrefEntry& e, bool& ok) {
    // Becomes false only when a new password cannot be protected. The text returned is then the
    // earlier protected one, and SaveDoFile keeps the old stamp with it.
    ok = true;
    switch (e.kind) {
    case PrefKind::check:
        return AnsiString(CheckEntryValue(*e.bool_value));
    case PrefKind::text:
    case PrefKind::memo: {
        if (e.key != kPasswordKey) return EncodeValue(*e.text_value);
        const AnsiString& password = *e.text_value;
        if (password.IsEmpty()) {
            // A protected text that could not be opened is kept while nothing replaced it.
            return EncodeValue(password_protected_unreadable_ ? AnsiString(password_protected_)
                                                              : AnsiString());
        }
        // Protecting the same password again would give different bytes each time. Reusing the
        // text keeps the line the same, so an otherwise unchanged global file stays identical and
        // need not be uploaded.
        if (!password_protected_.empty() && !password_protected_unreadable_ &&
            password_protected_for_ == password)
            return EncodeValue(AnsiString(password_protected_));
        // The blob needs a pointer to writable bytes, hence the copy.
        std::string plain = password.str();
        DATA_BLOB in{DWORD(plain.size()), reinterpret_cast<BYTE*>(plain.data())};
        DATA_BLOB out{0, nullptr};
        if (!CryptProtectData(&in, nullptr, nullptr, nullptr, nullptr, CRYPTPROTECT_UI_FORBIDDEN,
                              &out)) {
            const unsigned long code = static_cast<unsigned long>(GetLastError());
            ok = false;
            password_needs_write_ = true; // the next Save tries again
            user_emsg("The login password could not be protected (error %lu), so it was not "
                      "saved; the password stored before is kept.",
                      code);
            return EncodeValue(AnsiString(password_protected_));
        }
        // The protected text and the password it stands for are replaced together, and only after
        // success, so the comparison above never pairs a new password with an old text.
        password_protected_.assign(reinterpret_cast<const char*>(out.pbData), out.cbData);
        LocalFree(out.pbData);
        password_protected_for_ = password;
        password_protected_unreadable_ = false;
        password_needs_write_ = false;
        return EncodeValue(AnsiString(password_protected_));
    }
    case PrefKind::list:
        return SaveStringList(*e.list_value);
    case PrefKind::win_info:
        return WinText(*e.win_value);
    default:
        return AnsiString(IntEntryValue(*e.int_value));
    }
}

// Builds one half of the preferences in memory and then writes it in one go. With typed set, lines
// also carry type and description, as the default files have them.
bool TPreferences::SaveDoFile(AnsiString path, bool global, bool allow_xfile_save, bool typed) {
    // New stamps are worked out first and kept only when the file was written.
    const int32_t now = int32_t(rtl_time());
    std::vector<std::pair<PrefEntry*, int32_t>> stamps;
    std::string text;
    // A plain line looks like 1700000000:putfile_window 30:40:500:320:0: with the stamp first,
    // then the key, one blank and the value.
    auto write_line = [&](PrefEntry& e, int32_t stamp, const AnsiString& value) {
        text += std::to_string(stamp);
        text += ':';
        if (typed) {
            text += std::to_string(TypeNumber(e));
            text += ':';
            text += EncodeValue(e.description).str();
        }
        text += e.key.str();
        text += ' ';
        text += value.str();
        text += '\n';
    };
    for (AList<PrefEntry>* list : WriteOrder(*this)) {
        for (int i = 0; i < list->Count(); ++i) {
            PrefEntry& e = list->Item(i);
            // Local entries belong to the local file and the others to the global file.
            const bool of_this_half = e.local == !global;
            // The local file keeps a copy of a global entry holding an action entered here.
            const bool copy_here = !global && !e.local && !typed && HoldsFreeForm(e);
            // The reader refuses free-form actions from the global file unless they are known
            // already. The local copy, read first, makes them known; without it they would be lost
            // at the next start.
            if (!of_this_half && !copy_here) continue;
            bool ok = true;
            const AnsiString value = WrittenValue(e, ok);
            // A copy in the local file carries the stamp the global file was just given.
            int32_t stamp = e.stamp;
            if (of_this_half && ok && ComparedText(e, false) != ComparedText(e, true)) {
                // The stamp must grow even if the clock was set back: with an old stamp of 1000, a
                // time of 2000 gives 2000, but a time of 900 gives 1001. At the largest value it
                // stays put, as adding 1 would overflow.
                stamp = std::max(now, e.stamp == INT32_MAX ? e.stamp : e.stamp + 1);
                stamps.emplace_back(&e, stamp);
            }
            // When the password could not be protected, this writes the earlier text with its
            // earlier stamp.
            write_line(e, stamp, value);
        }
    }
    // Lines that were not understood on reading go back unchanged after the known entries.
    for (int i = 0; i < (global ? unknown_global_lines : unknown_local_lines).Count(); ++i) {
        text += (global ? unknown_global_lines : unknown_local_lines).Item(i).str();
        text += '\n';
    }
    // The global file is kept on the server: it is written beside and installed by
    // XFileSaveDo, which leaves an identical file alone and marks a changed one for upload.
    const bool through_xfile = global && allow_xfile_save;
    const AnsiString written = through_xfile ? path + ".tmp" : path;
    auto save = [&] { return rtl_save_bytes(written.c_str(), "w", text.data(), text.size()); };
    int error = save();
    // The folder may not exist yet, for instance at a first save. It is made and the write is
    // tried once more; other errors are not retried.
    if (error == ENOENT) {
        LibMkDirFor(written);
        error = save();
    }
    // A false result alone is no failure, since an identical file is left alone. It counts as one
    // only if the temporary file is still there, which is then removed.
    if (!error && through_xfile && !XFileSaveDo(path, written, xfile_prefs) && LibExists(written)) {
        error = EIO; // not installed: XFileSaveDo has logged why
        rtl_unlink(written.c_str());
    }
    if (error) {
        emsg("The preference file %s could not be saved: %s", path.c_str(), std::strerror(error));
        user_emsg("Your preferences could not be saved to %s (%s). The file keeps the "
                  "preferences saved before.",
                  path.c_str(), std::strerror(error));
        return false;
    }
    // Reached only after the file is in place. After a failure the old stamps remain, and the next
    // attempt works them out afresh.
    for (const auto& [entry, stamp] : stamps)
        entry->stamp = stamp;
    return true;
}

bool TPreferences::SaveDo() {
    // The global file goes first because its success raises the stamps that copies in the local
    // file then carry. The local file is written even if this one fails.
    const bool global_saved = SaveDoFile(FileNameGlobal(), true, true, false);
    const bool local_saved = SaveDoFile(FileNameLocal(), false, true, false);
    if (folders_.user.IsEmpty() && quillmate_startup != old_quillmate_startup)
        AddQuillmateStartupOption(quillmate_startup);
    // A half that was written is written again by the next try, with its changed entries stamped
    // later still.
    if (!global_saved || !local_saved) {
        // The values stay marked as changed, so that the next Save tries again.
        return false;
    }
    // Done before the notice, so a listener that calls Save finds no changes and does not start
    // another round of writing.
    SetOldValues();
    Notify(false);
    return true;
}

void TPreferences::Save() {
    // The flag is needed beside the comparison: a password read in the clear or not yet protected
    // may equal its old value and still have to be written.
    if (OldValuesChanged() || password_needs_write_) SaveDo();
}

bool TPreferences::CreateDefaultFiles() {
    PrefsCreate();
    // With nothing counted as changed, the entries keep their stamps, 0 for fresh ones, and a
    // later stamp in a user's file overrides the default.
    SetOldValues();
    const bool global = SaveDoFile(FileNameDefaultsGlobal(), true, false, true);
    const bool local = SaveDoFile(FileNameDefaults(), false, false, true);
    return global && local;
}

// ---- notices ----

void TPreferences::HotKeysApply() {
    // Assignments are rebuilt from nothing, so a shortcut removed from the list stops working.
    QuillmateHotKeysClear();
    // Every free-form action in the list was entered on this computer: the reader refuses
    // new ones from the global file.
    for (int i = 0; i < hot_keys.Count(); ++i) {
        const AnsiString& item = hot_keys.Item(i);
        const size_t eq = item.str().find('=');
        if (eq == std::string::npos) continue;
        // The number before "=" is the shortcut and the rest the action: "65=Show" assigns Show to
        // 65.
        QuillmateHotKeyAssign(LeadingInt(item.c_str()), AnsiString(item.str().substr(eq + 1)),
                              true);
    }
}

void TPreferences::Notify(bool loaded) {
    if (Preferences != this) return; // a store of a test or a benchmark tells nobody
    // Lower settings and hot keys are brought up to date before the listeners run, so these see
    // the new state. The argument passed on is true after Load and false after a save.
    FillLowerSettings(*this);
    HotKeysApply();
    QuillmateEnableAllHotKeys(hot_keys_enabled);
    QuillmatePrefsChangedOrLoaded();
    PrefsChangedOrLoaded().Notify(loaded);
}

// ---- the user's address ----

AnsiString TPreferences::GetUserDom() const {
    // The upload address stands in while no separate one is set.
    return user_dom.IsEmpty() ? upload_email : user_dom;
}

AnsiString TPreferences::GetJustDomain() const {
    const AnsiString user_dom_text = GetUserDom(); // holds the text that dom refers to
    const std::string& dom = user_dom_text.str();
    const size_t at = dom.find('@');
    // Takes what follows the first "@". A text without one gives an empty domain, not the whole
    // text.
    return at == std::string::npos ? AnsiString() : AnsiString(dom.substr(at + 1));
}
