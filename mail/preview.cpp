// The message preview (see preview.h).
#include "mail/preview.h"

#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include "appearance/colorschemes.h"
#include "appearance/fixform.h"
#include "appearance/listitems.h"
#include "calendar/model/dates.h"
#include "contacts/display.h"
#include "controls/iheader.h"
#include "controls/ilistbox.h"
#include "controls/zrichedit.h"
#include "foundation/addresses.h"
#include "foundation/calendardate.h"
#include "foundation/fileops.h"
#include "foundation/filetext.h"
#include "foundation/format.h"
#include "foundation/paths.h"
#include "foundation/timebind.h"
#include "foundation/timecaption.h"
#include "foundation/timeconv.h"
#include "foundation/tokenize.h"
#include "lang/layout.h"
#include "appearance/popupmenu.h"
#include "mail/cache.h"
#include "mail/messagelist.h"
#include "mail/notices.h"
#include "platform/rtl/confined.h"
#include "platform/rtl/files.h"
#include "platform/vcl/gdi.h"
#include "platform/vcl/statictext.h"
#include "platform/vcl/sysutils.h"
#include "runtime/confirm.h"
#include "runtime/dialogs.h"
#include "runtime/keyboard.h"
#include "runtime/log.h"
#include "runtime/translate.h"
#include "shell/userdata.h"
#include "shell/windowregistry.h"

namespace {

// Fills the message preview and carries out what the user does with its attachments. Each header
// row is stored as plain "Name: value" text and the list box's Tag holds the message id; drawing,
// the repaint check and the mouse handlers work from these two and look the message up again each
// time, so they can cope when it is gone. An attachment is found from its row name, "Attachment 2"
// being index 1. Viewing and saving run through OpenMessagePart, which asks for the part data
// first. Bytes or ids, not message pointers, are carried across its dialogs.
constexpr int kCountedAttachmentRows = 5;
// Counts the plain name too: opening a part tries the name itself and then the numbers 1 to 4.
constexpr int kTempNameTries = 5;
// How many numbered names a save of all parts tries for one part before it gives up on it.
constexpr int kSaveAllNameTries = 1000;

// A failed stat call for whatever reason counts as absent, so a path reported free can still fail
// when it is written.
bool Exists(const AnsiString& path) {
    rtl_stat_t st;
    return rtl_stat(path.c_str(), &st) == 0;
}

// name, or base + k + "." + extension for k >= 1 (an empty extension is "txt" there).
AnsiString NumberedName(const AnsiString& name, int k) {
    // For example "report.pdf" with 2 gives "report2.pdf", and "README" with 1 gives
    // "README1.txt".
    if (k == 0) return name;
    AnsiString base, extension;
    LibSplitNameExtension(name, base, extension);
    if (extension.IsEmpty()) extension = "txt";
    return base + IntToStr(k) + "." + extension;
}

AnsiString LongDateTime(int32_t t) {
    const TDateTime when = TmToDateTime(t);
    return DateFormatLong(when) + " " + TimeNoSeconds(when);
}

} // namespace

// --- the rows -------------------------------------------------------------------------------

AList<AnsiString> GetShowHeaderList() {
    // Built once, on the first call. The order here is the order of the rows, and the names stay
    // untranslated because other functions compare them with fixed English words.
    static const AList<AnsiString> list = [] {
        AList<AnsiString> names;
        for (const char* name :
             {"Resent-From", "From", "Reply-To", "To", "CC", "BCC", "Resent-To", "Date", "Subject"})
            names.Add(name);
        return names;
    }();
    return list;
}

// Compares without regard to case. Of the headers that get a row, only Date and Subject are not
// address lists.
bool IsEmailAdressHeader(AnsiString name) {
    for (const char* header : {"to", "from", "reply-to", "cc", "bcc", "resent-from", "resent-to"})
        if (AnsiSameText(name, header)) return true;
    return false;
}

// AttachmentRowPart reads this name back, so the two must change together. A single attachment
// goes without a number.
AnsiString AttachmentRowName(int index, int count) {
    return count == 1 ? AnsiString("Attachment") : "Attachment " + IntToStr(index + 1);
}

// Returns the part's index, or -1 for a row that is no attachment. Positions count from 1, so the
// number starts at position 12, after the ten letters and a blank: "Attachment 12" gives index 11.
// A number that cannot be read gives 0; callers still have to check the index against the number
// of parts.
int AttachmentRowPart(AnsiString name) {
    if (name.SubString(1, 10) != "Attachment") return -1;
    // "Attachment" alone, and "Attachment 1", are the first part.
    const int number = name.Length() > 10 ? StrToIntDef(name.SubString(12, name.Length()), 0) : 0;
    return number > 0 ? number - 1 : 0;
}

void AddMessageHeaderItems(const MessagePreviewControls& c, const ParsedMessage& message,
                           const MessageIndex& record) {
    IListBox* list = c.headers;
    TStrings* rows = list->Items();
    rows->BeginUpdate();
    rows->Clear();
    // Drawing and the mouse handlers learn from the Tag which message the rows belong to, so it
    // has to change together with them.
    list->Tag = c.id;
    // Filling the list again merely assigns the same two handlers once more.
    MessagePreviewInstallHandlers(list);
    int counted = 0;
    const AList<AnsiString> names = GetShowHeaderList();
    for (int i = 0; i < names.Count(); ++i) {
        AnsiString value = MessageHeader(&message, names.Item(i).c_str());
        if (value.IsEmpty()) continue;
        if (IsEmailAdressHeader(names.Item(i))) value = ReformatEmailAddressList(value, true);
        rows->Add(names.Item(i) + ": " + value);
        ++counted;
    }
    // The row stores the bare time value; HeaderGetDisplayText recognises the row by its name and
    // turns the value into a date when it is drawn. When reminder is zero, reminder_shown takes
    // its place.
    const int32_t reminder = record.reminder ? record.reminder : record.reminder_shown;
    if (reminder > 0) {
        rows->Add("Remind At: " + IntToStr(reminder));
        ++counted;
    }
    const int parts = static_cast<int>(message.parts.size());
    for (int i = 0; i < parts; ++i) {
        rows->Add(AttachmentRowName(i, parts) + ": " + message.parts[i].name);
        // Attachments past the fifth get a row but add no height, so a long list cannot push the
        // body out of view.
        if (i < kCountedAttachmentRows) ++counted;
    }
    rows->EndUpdate();
    // With 4 header rows and 7 attachments, 4 + 5 = 9 rows count; at an item height of 13 the
    // panel becomes 9 * 13 + 5 = 122 high.
    if (c.header_panel) c.header_panel->SetHeight(list->ItemHeight() * counted + 5);
    list->SetVisible(true);
    list->SetAlign(alClient);
    if (c.short_headers) c.short_headers->SetVisible(false);
    if (c.history_link) {
        // The history link is about the other person: the first recipient of a sent message, the
        // sender of a received one. Null fields are read as empty text.
        const AnsiString other = record.in_sent ? FirstUserIn(record.to ? record.to : "")
                                                : AnsiString(record.from ? record.from : "");
        MessageLinkSet(c.history_link, alang_getf("View message history with %s", other.c_str()));
    }
}

// Shows the message with id c.id, and returns false after emptying the preview when the id is
// negative or the message or its index record cannot be had. The header list, the body and the
// history link may each be null.
bool MessageListFillHeadersAndBody(const MessagePreviewControls& c) {
    ParsedMessage* message = c.id >= 0 ? MessageGet(c.id, false) : nullptr;
    const MessageIndex* record = c.id >= 0 ? MessageIndexGet(c.id) : nullptr;
    if (message && record) {
        if (c.headers) AddMessageHeaderItems(c, *message, *record);
        if (c.body) GuiAppearanceRichEditSetText(c.body, message->body_text);
        MessageButtonsSet(record, c.button_panel, true);
        return true;
    }
    if (c.headers) {
        c.headers->Items()->Clear();
        // With -1 the mouse handlers and the drawing code look up no message, so a stale id cannot
        // bring the previous one back.
        c.headers->Tag = -1;
    }
    if (c.history_link) MessageLinkSet(c.history_link, "");
    if (c.body) GuiAppearanceRichEditSetText(c.body, "");
    MessageButtonsSet(record, c.button_panel, false);
    return false;
}

// --- what a row shows -----------------------------------------------------------------------

void HeaderGetDisplayText(const MessageIndex& record, const ParsedMessage& message, int32_t time,
                          AnsiString name, HeaderDisplay& d) {
    // The caller must have put the stored row value into d.value; the other fields are set afresh
    // here. The value is replaced only for rows that show a time or a single known side of the
    // message.
    d.first = "";
    d.second = "";
    d.value_color = ColorTextAreaText();
    d.first_color = d.second_color = ColorUnimportantTextAreaText();
    const bool own_side = AnsiSameText(name, "To") || AnsiSameText(name, "Resent-To");
    const bool their_side = AnsiSameText(name, "From") || AnsiSameText(name, "Resent-From") ||
                            AnsiSameText(name, "Reply-To");
    // A sent message is of interest for its recipient and a received one for its sender, so only
    // the rows of that side get the user's display fields.
    if ((own_side && record.in_sent) || (their_side && !record.in_sent)) {
        const AList<AnsiString> addresses = LibSplitEmailList(d.value, false);
        // With several addresses there is no single user to describe, and the row keeps its list
        // as stored.
        if (addresses.Count() == 1)
            GetUserDisplayFields(LibExtractEmail(addresses.Item(0)), time, d.first, d.second,
                                 d.value_color, d.first_color, d.second_color, false);
    }
    int32_t reminder = 0;
    if (AnsiSameText(name, "Remind At"))
        reminder = record.reminder ? record.reminder : record.reminder_shown;
    if (name.SubString(1, 10) == "Attachment") {
        const int part = AttachmentRowPart(name);
        // The rows may be older than the message data now found, so the index is checked before
        // the part is used.
        if (part >= 0 && part < static_cast<int>(message.parts.size()))
            d.first = " (" + lib_bytes_string(message.parts[part].length) + ")";
    }
    if (AnsiSameText(name, "Date")) {
        d.value = " " + LongDateTime(message.date);
        const int sender_zone = date_zone_offset(MessageHeader(&message, "Date").c_str());
        const int local_zone = timelib_utc_offset(message.date);
        // The sender's own clock time is added only when the offsets differ. With a sender offset
        // of 7200 and a local one of 3600, the date is moved by 3600 seconds, so that formatting
        // it as local time shows what the sender's clock said.
        if (sender_zone != local_zone)
            d.first = " (" + LongDateTime(message.date + sender_zone - local_zone) + " (" +
                      FormatTimeZone(sender_zone) + "))";
        d.second = " (" + LibRelativeTimeText2(message.date - time) + ")";
    }
    if (reminder > 0) {
        d.value = " " + LongDateTime(reminder);
        AnsiString relative = LibRelativeTimeText2(reminder - time);
        // The relative text can begin with a blank, which would otherwise stand right after the
        // opening bracket.
        if (relative.SubString(1, 1) == " ") relative = relative.SubString(2, relative.Length());
        d.first = " (" + relative + ")";
    }
}

void HeadersListBoxDrawItem(IListBox* list, int index, const TRect& rect, TOwnerDrawState state,
                            const MessageIndex& record, const ParsedMessage& message) {
    if (index < 0 || index >= list->Items()->Count()) return;
    const AnsiString text = list->Items()->Get(index);
    const AnsiString name = PairName(text);
    HeaderDisplay d;
    d.value = PairValue(text);
    HeaderGetDisplayText(record, message, static_cast<int32_t>(timelib_time(nullptr)), name, d);
    // Only the label drawn is translated. The name itself must stay as stored, since
    // HeaderGetDisplayText has just chosen by it.
    AnsiString label = alang_get(name) + ":";
    AnsiString value = d.value;
    // A row that begins with a blank has no name of its own: its whole text is drawn as the value,
    // beside an empty label.
    if (text.SubString(1, 1) == " ") {
        label = " ";
        value = text;
    }
    MyListBoxDrawItem(list, index, rect, state, label, value, d.first, d.second, d.value_color,
                      d.first_color, d.second_color, nullptr, nullptr);
}

void HeadersListBoxDrawItemForMessage(IListBox* list, int index, const TRect& rect,
                                      TOwnerDrawState state) {
    // The message is looked up at each draw, because it can go while its rows are still on screen.
    const int id = static_cast<int>(list->Tag);
    const ParsedMessage* message = id >= 0 ? MessageGet(id, false) : nullptr;
    const MessageIndex* record = id >= 0 ? MessageIndexGet(id) : nullptr;
    if (message && record) {
        HeadersListBoxDrawItem(list, index, rect, state, *record, *message);
        return;
    }
    // The message is gone: its rows keep their stored texts.
    const AnsiString text = index >= 0 && index < list->Items()->Count() ? list->Items()->Get(index)
                                                                         : AnsiString();
    MyListBoxDrawItem(list, index, rect, state, PairName(text) + ":", PairValue(text), "", "",
                      ColorTextAreaText(), ColorUnimportantTextAreaText(),
                      ColorUnimportantTextAreaText(), nullptr, nullptr);
}

// Invalidates the rows whose text has changed with the passing of time and returns their indexes.
// It keeps no memory of what was drawn; a null list or a message that is gone gives an empty
// result.
std::vector<int> MessageHeadersRedrawCheck(IListBox* list, int id) {
    std::vector<int> repainted;
    if (!list) return repainted;
    const ParsedMessage* message = id >= 0 ? MessageGet(id, false) : nullptr;
    const MessageIndex* record = id >= 0 ? MessageIndexGet(id) : nullptr;
    if (!message || !record) return repainted;
    const int32_t now = static_cast<int32_t>(timelib_time(nullptr));
    for (int i = 0; i < list->Items()->Count(); ++i) {
        const AnsiString text = list->Items()->Get(i);
        const AnsiString name = PairName(text);
        HeaderDisplay at[3];
        // Each row is worked out for now, one second ago and five seconds ago. If "1 minute"
        // turned into "2 minutes" three seconds ago, the middle text equals the present one but
        // the oldest differs, and the row is repainted. A change more than five seconds old goes
        // unnoticed, so calls must not lie further apart than that.
        const int32_t times[3] = {now, now - 1, now - 5};
        for (int k = 0; k < 3; ++k) {
            at[k].value = PairValue(text);
            HeaderGetDisplayText(*record, *message, times[k], name, at[k]);
        }
        bool moved = false;
        for (int k = 1; k < 3; ++k)
            moved = moved || at[0].value != at[k].value || at[0].first != at[k].first ||
                    at[0].second != at[k].second;
        if (!moved) continue;
        // Drawing through a buffer keeps a row that is repainted again and again from flickering.
        list->DoubleBuffered = true;
        const TRect r = list->ItemRect(i);
        const RECT rect{r.Left, r.Top, r.Right, r.Bottom};
        InvalidateRect(list->Handle(), &rect, TRUE);
        repainted.push_back(i);
    }
    return repainted;
}

// --- parts ----------------------------------------------------------------------------------

bool MessagePartIsProgram(AnsiString name, AnsiString content_type) {
    AnsiString base, extension;
    LibSplitNameExtension(LibFileNameOnly(name), base, extension);
    // The list below is in lower case, so "SETUP.EXE" has to be lowered before it can match.
    extension = LowerCase(extension);
    static const std::set<std::string> programs = {
        "sh",  "bash", "csh", "ksh", "zsh",  "fish", "run", "bin", "elf", "out", "so",  "py",
        "pyc", "pl",   "rb",  "php", "js",   "jse",  "mjs", "jar", "exe", "com", "bat", "cmd",
        "msi", "ps1",  "vbs", "vbe", "wsf",  "scr",  "pif", "lnk", "desktop", "appimage",
        "deb", "rpm",  "apk", "command", "tcl", "lua", "awk", "cgi", "reg", "hta", "cpl"};
    // Either sign is enough: a listed extension decides at once, whatever the type says, and a
    // listed type decides for a name with a harmless extension, such as "notes.txt" sent as
    // "text/x-sh".
    if (programs.count(extension.c_str())) return true;
    const AnsiString type = LowerCase(content_type);
    for (const char* kind :
         {"application/x-sh", "application/x-shellscript", "text/x-sh", "text/x-shellscript",
          "application/x-executable", "application/x-elf", "application/x-sharedlib",
          "application/x-msdownload", "application/x-msdos-program", "application/x-dosexec",
          "application/x-bat", "application/x-perl", "text/x-perl", "text/x-python",
          "application/x-python", "text/x-script.python", "application/x-ruby",
          "application/javascript", "text/javascript", "application/x-javascript",
          "application/java-archive", "application/x-desktop", "application/vnd.debian.binary-package",
          "application/x-rpm", "application/x-msi", "application/hta",
          "application/x-ms-shortcut", "application/vnd.microsoft.portable-executable"})
        if (type == kind) return true;
    return false;
}

namespace {

// The part saved where the user chooses. The bytes are the caller's copy: the dialog runs the
// loop, in which the message cache may let the message go.
void SavePartAs(const AnsiString& name, const std::string& bytes) {
    const AnsiString path = MySaveDialog(nullptr, name, "");
    // An empty path means that the user cancelled the dialog.
    if (path.IsEmpty()) return;
    SaveFileWithError(path, bytes.data(), static_cast<int>(bytes.size()));
}

} // namespace

// Chooses among three ways: an attached message opens in a message window, a program is only
// offered for saving, and anything else is written to a temporary file and handed to the system to
// open. The name should already be a bare file name, as OpenMessagePart passes it, because it
// becomes part of a path.
void MessageDataView(AnsiString name, AnsiString content_type, const char* data, int length) {
    AnsiString base, extension;
    LibSplitNameExtension(name, base, extension);
    // "message/rfc822" is 14 characters long, so parameters after the type do not matter. The
    // extension alone is enough too, for attached messages sent under a general type.
    if (LowerCase(content_type).SubString(1, 14) == "message/rfc822" ||
        AnsiSameText(extension, "msg")) {
        const int id = VirtualMessageAdd(AnsiString(data, length));
        if (MailWindowCalls().open_message_window) MailWindowCalls().open_message_window(id);
        return;
    }
    if (MessagePartIsProgram(name, content_type)) {
        // A received program is never run: the user may keep it, no more.
        const AnsiString question = alang_getf(
            "\"%s\" is a program or script (%s) and is not opened. Save it to a file instead?",
            name.c_str(), content_type.IsEmpty() ? "?" : content_type.c_str());
        // Copied before the question is asked, since data points into the message, which may be
        // let go while the question is open.
        const std::string bytes(data, static_cast<size_t>(length));
        if (ShowConfirmOKFirst(nullptr, question, alang_get("Save"), alang_get("Cancel")) == 1)
            SavePartAs(name, bytes);
        return;
    }
    const AnsiString folder = FileTemp("");
    rtl_private_folder(folder.c_str());
    AnsiString first;
    for (int k = 0; k < kTempNameTries; ++k) {
        const AnsiString path = FileTemp(NumberedName(name, k));
        // Should every try fail, the error names the file as the user knows it, not the last
        // numbered variant.
        if (k == 0) first = path;
        // A name that is taken (an earlier part of the same name may still be open) is never
        // written over.
        if (Exists(path)) continue;
        // A failed write is treated like a taken name, and the next number is tried.
        if (!SaveFile(path, data, length)) continue;
        // Noted as a temporary file before it is opened, and only once it has been written, so a
        // file of someone else's is never put on that list.
        LibAddTempFile(path);
        MyShellExecute(path, false);
        return;
    }
    SaveFileError(first);
}

// Carries out one action on a message's attachments. The index counts only for viewing, opening
// and saving a single part; saving all ignores it. A null message, an index out of range or an
// unknown action does nothing.
void OpenMessagePart(ParsedMessage* message, int index, int action) {
    if (!message) return;
    // The message may have been read without its part bytes, so they are asked for first, and only
    // the pointer returned here is used from then on.
    message = MessageCheckGotPartData(message);
    if (!message) return;
    const int count = static_cast<int>(message->parts.size());
    auto data = [](const MessagePart& part) {
        // An empty vector may give a null pointer, so an empty text stands in for it.
        return part.data.empty() ? "" : part.data.data();
    };
    if (action == kPartView || action == kPartOpen || action == kPartSave) {
        if (index < 0 || index >= count) return;
        const MessagePart& part = message->parts[index];
        const AnsiString file_name = LibFileNameOnly(part.name);
        // Saving hands over a copy of the bytes because its dialog comes first; MessageDataView
        // takes the message's own bytes and makes a copy itself where it has to ask.
        if (action == kPartSave)
            SavePartAs(file_name, std::string(data(part), static_cast<size_t>(part.length)));
        else
            MessageDataView(file_name, part.content_type, data(part), part.length);
        return;
    }
    if (action != kPartSaveAll) return;
    // The id is kept because the pointer may no longer hold after the folder dialog.
    const int id = message->id;
    const AnsiString folder =
        MyChooseFolderDialog(nullptr, "", alang_get("Select a folder to save the attachments to"));
    if (folder.IsEmpty()) return;
    // The dialog ran the loop: the message is found again.
    message = MessageCheckGotPartData(MessageGet(id, false));
    if (!message) return;
    // Holds the paths given out in this run. Together with the check on disk it keeps parts of
    // equal name apart, even when the first could not be written: two parts called "a.pdf" get
    // "a.pdf" and "a1.pdf".
    std::set<std::string> taken;
    for (const MessagePart& part : message->parts) {
        const AnsiString file_name = LibFileNameOnly(part.name);
        AnsiString path;
        for (int k = 0; k < kSaveAllNameTries && path.IsEmpty(); ++k) {
            const AnsiString candidate = folder + "/" + NumberedName(file_name, k);
            if (!taken.count(candidate.c_str()) && !Exists(candidate)) path = candidate;
        }
        // One part without a free name is reported and passed over; the rest are still saved.
        if (path.IsEmpty()) {
            emsg("no free name for %s in %s", file_name.c_str(), folder.c_str());
            SaveFileError(folder + "/" + file_name);
            continue;
        }
        taken.insert(path.c_str());
        SaveFileWithError(path, data(part), part.length);
    }
}

// --- the rows' mouse handlers ---------------------------------------------------------------

namespace {

// The handlers of every headers list box (the list window's and the message windows'): each
// acts on the message its list box shows, so that they work in a message window also when
// there is no list window.
class HeaderRowEvents : public TObject {
  public:
    void MouseUp(TObject* sender, TMouseButton button, TShiftState, int x, int y) {
        auto* list = dynamic_cast<IListBox*>(sender);
        if (!list || button != mbRight) return;
        // The row is taken from the mouse position, not from the selection, since a right click
        // need not select. A click below the last row gives a negative index.
        const int row = list->ItemAtPos(TPoint(x, y), true);
        ParsedMessage* message = list->Tag >= 0 ? MessageGet(int(list->Tag), false) : nullptr;
        if (!message || row < 0) return;
        const int part = AttachmentRowPart(PairName(list->Items()->Get(row)));
        if (part < 0 || part >= static_cast<int>(message->parts.size())) return;
        // The menu's choice arrives later in another call, so the id is kept and not the pointer.
        // The part's index travels in the Tag of each menu item.
        menu_message = message->id;
        const AnsiString name = message->parts[part].name;
        PopupClear();
        PopupAddOption(alang_getf("Open %s", name.c_str()),
                       TNotifyEvent(this, &HeaderRowEvents::PartOpen))
            ->Tag = part;
        PopupAddOption(alang_getf("Save %s", name.c_str()),
                       TNotifyEvent(this, &HeaderRowEvents::PartSave))
            ->Tag = part;
        if (message->parts.size() > 1) {
            PopupAddOption("-", TNotifyEvent());
            PopupAddOption(alang_get("Save All Attachments"),
                           TNotifyEvent(this, &HeaderRowEvents::PartSaveAll))
                ->Tag = part;
        }
        PopupShow();
    }
    // Works on the selected row. Viewing goes through MessageDataView, so double-clicking a
    // program brings up the offer to save it.
    void DoubleClick(TObject* sender) {
        auto* list = dynamic_cast<IListBox*>(sender);
        if (!list) return;
        const int row = list->ItemIndex();
        ParsedMessage* message = list->Tag >= 0 ? MessageGet(int(list->Tag), false) : nullptr;
        if (!message || row < 0 || row >= list->Items()->Count()) return;
        const int part = AttachmentRowPart(PairName(list->Items()->Get(row)));
        if (part < 0 || part >= static_cast<int>(message->parts.size())) return;
        OpenMessagePart(message, part, kPartView);
    }
    void PartOpen(TObject* sender) { PartDo(sender, kPartOpen); }
    void PartSave(TObject* sender) { PartDo(sender, kPartSave); }
    void PartSaveAll(TObject* sender) { PartDo(sender, kPartSaveAll); }

  private:
    // The message is looked up again, as it may have gone while the menu was open; OpenMessagePart
    // accepts the null that then results.
    void PartDo(TObject* sender, int action) {
        const int part = static_cast<int>(GetMenuTag(sender));
        OpenMessagePart(MessageGet(menu_message, false), part, action);
    }
    // Shared by all the header lists, since one object serves them all; each right click on an
    // attachment row sets it before its menu is shown.
    int menu_message = -1;
};

HeaderRowEvents& RowEvents() {
    // One object, made on first use and kept until the program ends, so the list boxes can point
    // to it without owning it.
    static HeaderRowEvents events;
    return events;
}

} // namespace

namespace {

// The list box arrives as the first argument because it was bound to the event together with this
// function, which is why the control argument is not needed.
void DrawHeaderRow(void* list, TWinControl*, int index, const TRect& rect, TOwnerDrawState state) {
    HeadersListBoxDrawItemForMessage(static_cast<IListBox*>(list), index, rect, state);
}

} // namespace

void MessagePreviewMakeControls(TComponent* owner, TWinControl* header_panel,
                                TWinControl* body_panel, IListBox** headers, ZRichEdit** body) {
    // Both controls belong to the owner, which frees them; the caller must not delete the pointers
    // it gets back.
    auto* list = new IListBox(owner);
    list->Name = "Headers";
    list->SetParent(header_panel);
    list->SetAlign(alClient);
    // The draw event is raised only in an owner-drawn style. The fixed row height set next is also
    // what AddMessageHeaderItems multiplies to size the panel.
    list->SetStyle(lbOwnerDrawFixed);
    list->SetItemHeight(13);
    list->OnDrawItem = TDrawItemEvent(&DrawHeaderRow, list);
    auto* edit = new ZRichEdit(owner);
    edit->Name = "Body";
    edit->SetParent(body_panel);
    edit->SetAlign(alClient);
    edit->SetReadOnly(true);
    edit->SetScrollBars(ssVertical);
    *headers = list;
    *body = edit;
}

// Called each time the rows are filled, not when the list box is made, so any list box filled by
// AddMessageHeaderItems responds to the mouse.
void MessagePreviewInstallHandlers(IListBox* list) {
    list->OnMouseUp = TMouseEvent(&RowEvents(), &HeaderRowEvents::MouseUp);
    list->OnDblClick = TNotifyEvent(&RowEvents(), &HeaderRowEvents::DoubleClick);
}

// Accepts a null label. The link colour is read again at each call, and an empty text gets the
// ordinary cursor so that a blank label does not look clickable.
void MessageLinkSet(TCustomStaticText* label, AnsiString text) {
    if (!label) return;
    label->SetAutoSize(true);
    label->SetCaption(text);
    label->Font()->SetColor(ColorHyperlinks());
    label->SetCursor(text.IsEmpty() ? crDefault : crHandPoint);
}
