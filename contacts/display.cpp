// Display texts, presence fields and contact menus (see display.h).
#include "contacts/display.h"

#include "appearance/colorschemes.h"
#include "appearance/menudraw.h"
#include "appearance/popupmenu.h"
#include "contacts/contact.h"
#include "contacts/presence.h"
#include "foundation/addresses.h"
#include "foundation/timebind.h"
#include "foundation/timecaption.h"
#include "platform/vcl/sysutils.h"

#include <algorithm>
#include <string>
#include <vector>

namespace {

constexpr int kOnlineUsers = 16;
constexpr int kIdleUsers = 17;
constexpr int kOfflineUsers = 18;
constexpr int kUnimportantText = 8;

// Empty when the contact has neither a full name nor a nickname; the callers that show text then
// fall back to the address.
AnsiString NameOf(const Contact& c) {
    AnsiString name = c.GetFullName();
    return name.IsEmpty() ? c.nickname : name;
}

} // namespace

AnsiString ContactDisplayText(AnsiString full_name, AnsiString nickname, AnsiString address) {
    AnsiString name = full_name.IsEmpty() ? nickname : full_name;
    if (name.IsEmpty()) return "<" + address + ">";
    return name + " <" + address + ">";
}

AnsiString Contact::DisplayText() const {
    return ContactDisplayText(GetFullName(), nickname, GetEmail());
}

// Differs from DisplayText only for a contact without a name: the bare address here, the address
// in angle brackets there.
AnsiString Contact::DisplayTextWithEmail() const {
    AnsiString name = NameOf(*this);
    if (name.IsEmpty()) return GetEmail();
    return name + " <" + GetEmail() + ">";
}

AnsiString Contact::DisplayTextNoEmail() const {
    AnsiString name = NameOf(*this);
    return name.IsEmpty() ? GetEmail() : name;
}

// The form for a mail header: a name that needs it is quoted, so Archer, Ann becomes "Archer, Ann"
// before the address.
AnsiString Contact::EmailEncode() const {
    return LibEmailEncode(NameOf(*this), GetEmail());
}

AnsiString UserDisplayTextWithEmail(AnsiString address) {
    const Contact* c = ContactFind(address);
    return c ? c->DisplayTextWithEmail() : address;
}

AnsiString UserDisplayTextNoEmail(AnsiString address) {
    const Contact* c = ContactFind(address);
    return c ? c->DisplayTextNoEmail() : address;
}

AnsiString ShortName(AnsiString text) {
    std::string s(text.c_str());
    if (s.size() > 999) s.resize(999);
    // Each separator is looked for in what the cuts before it left, so the order counts: "ab-cd
    // ef" becomes "ab-cd" at the blank, then "ab" at the dash. Only the first occurrence is tried:
    // in " abc def" it is at index 0, so the second blank cuts nothing.
    for (char separator : {' ', '@', '_', '-', ','}) {
        const size_t at = s.find(separator);
        if (at != std::string::npos && at >= 2) s.resize(at);
    }
    if (s.size() > 10) s.resize(10);
    return AnsiString(s.c_str());
}

bool GetUserDisplayFields(AnsiString user, int32_t now, AnsiString& first, AnsiString& second,
                          TColor& name_color, TColor& text_color, TColor& second_color,
                          bool show_state) {
    // Set before the early returns, so that a caller can use the texts and colours even when the
    // result is false.
    first = "";
    second = "";
    name_color = text_color = second_color = ColorGetIndex(kOfflineUsers);
    if (user.IsEmpty()) return false;
    const OnlineStatusEntry* entry = online_find(user.c_str(), false);
    if (!entry) return false;

    const bool known = entry->since != 0;
    // A start later than now, as after a clock change, counts as no time elapsed.
    const int32_t elapsed = known ? std::max<int32_t>(0, now - entry->since) : 0;
    if (entry->state == 3)
        name_color = ColorGetIndex(kOnlineUsers);
    else if (entry->state == 2)
        name_color = ColorGetIndex(kIdleUsers);
    // The elapsed time is passed negated because the moment lies in the past; an online user gets
    // no time text.
    if (entry->state != 3 && known) {
        first = " - " + LibRelativeTimeText2(-elapsed);
        text_color = ColorGetIndex(kUnimportantText);
    }
    if (!entry->status_text.IsEmpty()) {
        first = " (" + entry->status_text + ")" + first;
        text_color = ColorGetIndex(kUnimportantText);
    } else if (show_state || entry->state == 3) {
        // The time text and its colour must move to second before first and text_color are
        // overwritten. For an online user first is still empty here, so second stays empty and
        // keeps the offline colour.
        second_color = text_color;
        second = first;
        first = " - " + StateText(entry->state);
        text_color = ColorGetIndex(kUnimportantText);
    }
    if (entry->update > now) second = second + " ";
    return true;
}

void StringIntListSort(StringIntList& list) {
    if (list.Count() < 2) return;
    // Sorted in a vector and written back item by item, which needs only Count and Item of the
    // list.
    std::vector<StringInt> items;
    items.reserve(list.Count());
    for (int i = 0; i < list.Count(); i++)
        items.push_back(list.Item(i));
    std::sort(items.begin(), items.end(), [](const StringInt& a, const StringInt& b) {
        return CompareText(a.text, b.text) < 0;
    });
    for (int i = 0; i < list.Count(); i++)
        list.Item(i) = items[i];
}

void ContactsPopupAddSubOptions(TMenuItem* parent, AnsiString prefix, TNotifyEvent handler) {
    StringIntList list;
    // The index is stored before sorting, so it still leads to the contact when the entry has
    // moved.
    for (int i = 0; i < Contacts.Count(); i++)
        list.Add(StringInt{Contacts.Item(i).DisplayTextNoEmail(), i});
    StringIntListSort(list);
    // One moment for the whole menu, so that the times shown agree with each other.
    const int32_t now = timelib_time(nullptr);
    for (int i = 0; i < list.Count(); i++) {
        const StringInt& entry = list.Item(i);
        AnsiString first, second;
        TColor name_color, text_color, second_color;
        GetUserDisplayFields(Contacts.Item(entry.value).GetEmail(), now, first, second, name_color,
                             text_color, second_color, false);
        AnsiString caption = prefix + entry.text;
        TMenuItem* item = PopupAddSubOption(parent, caption, handler);
        if (!item) continue;
        if (auto* colored = dynamic_cast<MMenuItem*>(item)) {
            colored->Colored = true;
            colored->TextColor = name_color;
            colored->RestColor = text_color;
            // Only the prefix and the name take the name colour; the presence text appended below
            // lies beyond this length and takes RestColor.
            colored->ColoredLength = caption.Length();
            colored->SetCaption(caption + first);
        }
        // An index, not a pointer: it names the right contact only while Contacts is not reordered
        // or shortened between building the menu and the click.
        item->Tag = entry.value;
    }
}

void ContactsPopupAddOptions(TNotifyEvent handler) {
    ContactsPopupAddSubOptions(nullptr, "", handler);
}
