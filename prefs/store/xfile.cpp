// The files kept on the server: installing a new local version, taking a copy from the
// server, and the global preference file's reload (see xfile.h).
#include "prefs/store/xfile.h"

#include "foundation/filecopy.h"
#include "foundation/fileops.h"
#include "foundation/filetext.h"
#include "platform/rtl/files.h"
#include "runtime/log.h"
#include "shell/userdata.h"

#include <cstring>
#include <string>
#include <vector>

namespace {

// The value of an entry as one text, for telling whether a load changed it.
std::string ValueKey(const PrefEntry& e) {
    switch (e.kind) {
    case PrefKind::check:
        return *e.bool_value ? "1" : "0";
    case PrefKind::text:
    case PrefKind::memo:
        return e.text_value->str();
    case PrefKind::list: {
        std::string all;
        for (int i = 0; i < e.list_value->Count(); ++i)
            all += std::to_string(e.list_value->Item(i).str().size()) + ":" +
                   e.list_value->Item(i).str();
        return all;
    }
    case PrefKind::win_info: {
        const WinInfo& w = *e.win_value;
        return std::to_string(w.width) + "," + std::to_string(w.height) + "," +
               std::to_string(w.left) + "," + std::to_string(w.top) + "," + std::to_string(w.state);
    }
    default:
        return std::to_string(*e.int_value);
    }
}

std::vector<AList<PrefEntry>*> AllLists(TPreferences& p) {
    return {&p.check_entries,   &p.radio_entries, &p.int_entries,
            &p.combo_entries,   &p.text_entries,  &p.memo_entries,
            &p.hot_key_entries, &p.list_entries,  &p.win_info_entries};
}

} // namespace

void XFileEntryClear(XFilePref*& entry) {
    entry = nullptr;
}

ListenerList<XFilePref*>& XFileToUpload() {
    static ListenerList<XFilePref*> notice;
    return notice;
}

ListenerList<XFilePref*>& XFileChangedOnServer() {
    static ListenerList<XFilePref*> notice;
    return notice;
}

XFilePref* TPreferences::XFileFind(AnsiString name) {
    for (int i = 0; i < xfile_entries.Count(); ++i) {
        XFilePref* pref = xfile_entries.Item(i);
        if (pref && pref->file_name == name) return pref;
    }
    return nullptr;
}

XFilePref* TPreferences::XFileFindEntry(AnsiString name) {
    for (int i = xfile_entries.Count() - 1; i >= 0; --i) {
        XFilePref* pref = xfile_entries.Item(i);
        if (pref && pref->file_name == name) return pref;
    }
    return nullptr;
}

AnsiString TPreferences::XFilePath(const XFilePref& pref) const {
    return Folders().user.IsEmpty() ? FileUser(pref.file_name) : Folders().user + pref.file_name;
}

bool TPreferences::XFileSaveDo(AnsiString file, AnsiString temp, XFilePref& pref) {
    if (lib_file_compare(file.c_str(), temp.c_str())) {
        rtl_unlink(temp.c_str());
        return false;
    }
    // The mark reaches the disk before the new version is in place: a kill or a crash in
    // between then leaves at worst an upload of what the server already has, never a new
    // version that the next start takes for the server's (whose next copy would overwrite it).
    const bool was_saved = pref.saved_on_server;
    const bool was_loading = pref.load_from_server;
    pref.saved_on_server = false;
    // A replacing upload makes the local copy the server's, so a pending fetch is moot. A
    // merging one (kind 1) does not bring the server's own changes here: the fetch that was
    // pending still has to come, after the upload, or the other computer's change is lost.
    if (pref.kind != 1) pref.load_from_server = false;
    const bool marked = SaveDoFile(FileNameLocal(), false, true, false);
    if (!marked)
        emsg("The upload mark of %s could not be written first; the new version is put in "
             "place all the same",
             file.c_str());
    if (rtl_rename_replace(temp.c_str(), file.c_str()) != 0) {
        const int error = errno;
        emsg("%s could not be put in place of %s: %s", temp.c_str(), file.c_str(),
             std::strerror(error));
        pref.saved_on_server = was_saved;
        pref.load_from_server = was_loading;
        if (marked) SaveDoFile(FileNameLocal(), false, true, false);
        return false;
    }
    XFileToUpload().Notify(&pref);
    return true;
}

void TPreferences::GotXFileDataFromServer(AnsiString name, const char* data, int length, int time) {
    XFilePref* pref = XFileFindEntry(name);
    if (!pref || !pref->load_from_server) return;
    if (!data) {
        pref->load_from_server = false;
        pref->time = 0;
    } else {
        const AnsiString path = XFilePath(*pref);
        const AnsiString temp = path + ".tmp";
        if (length < 0 || !SaveFile(temp, data, length)) {
            emsg("The server's copy of %s could not be written to %s: %s; it is fetched again "
                 "later",
                 name.c_str(), temp.c_str(), std::strerror(errno));
            return;
        }
        if (rtl_rename_replace(temp.c_str(), path.c_str()) != 0) {
            emsg("The server's copy of %s could not be put in place of %s: %s; it is fetched "
                 "again later",
                 name.c_str(), path.c_str(), std::strerror(errno));
            rtl_unlink(temp.c_str());
            return;
        }
        pref->load_from_server = false;
        pref->time = time;
        if (pref->changed)
            pref->changed(this);
        else
            XFileChangedOnServer().Notify(pref);
    }
    Save();
}

void TPreferences::GlobalPrefChangedOnServer() {
    // What each global entry was before the server's copy is read.
    struct Before {
        PrefEntry* entry;
        int32_t stamp;
        std::string value;
    };
    std::vector<Before> before;
    for (AList<PrefEntry>* list : AllLists(*this))
        for (int i = 0; i < list->Count(); ++i) {
            PrefEntry& e = list->Item(i);
            if (!e.local) before.push_back({&e, e.stamp, ValueKey(e)});
        }
    LoadFile(FileNameGlobal(), true);
    // A value taken from the server's copy keeps the server's stamp: it is not a change made
    // here. Values changed here and not yet saved still get a stamp of their own.
    for (const Before& b : before)
        if (b.entry->stamp != b.stamp || ValueKey(*b.entry) != b.value) b.entry->KeepValueAsOld();
    SaveDoFile(FileNameGlobal(), true, false, false);
    XFileChangedOnServer().Notify(&xfile_prefs);
    SetOldValues();
}
