// TPersistent's assignment, TComponent's ownership tree, and the text lists TStrings and
// TStringList.
#include "platform/vcl/classes.h"

#include <algorithm>
#include <cstring>

namespace {

// Throws on every path, so callers need no return after it. CheckIndex and TStringList::Insert
// share it, as the two accept different ranges but report the same error.
[[noreturn]] void ListIndexError(int i) {
    throw EStringListError(AnsiString::Format("List index out of bounds (%d)", i));
}

// An empty item needs quotes too: a list holding one empty item is written as a pair of quotes,
// while an empty list gives an empty text, and SetCommaText can tell them apart.
bool NeedsQuotes(const AnsiString& s) {
    if (s.IsEmpty()) return true;
    for (char c : s.str())
        if (static_cast<unsigned char>(c) <= ' ' || c == ',' || c == '"') return true;
    return false;
}

} // namespace

// ---------------------------------------------------------------------------------------

void TPersistent::Assign(TPersistent* source) {
    // The work is handed to the source: a class that can copy itself into other types overrides
    // AssignTo. An Assign override that does not know the source's type ends up here as well, as
    // TStrings::Assign does.
    if (source) {
        source->AssignTo(this);
        return;
    }
    throw EConvertError("Cannot assign a nil to a " + ClassName());
}

void TPersistent::AssignTo(TPersistent* dest) {
    // Reached when neither side knows how to copy, so an unsupported assignment raises instead of
    // leaving the target silently unchanged.
    throw EConvertError("Cannot assign a " + ClassName() + " to a " +
                        (dest ? dest->ClassName() : AnsiString("nil")));
}

// ---------------------------------------------------------------------------------------

TComponent::TComponent(TComponent* owner) {
    // The owner's Notification(opInsert) runs from here, before the constructors of derived
    // classes, so it must not rely on anything beyond the TComponent part.
    if (owner) owner->InsertComponent(this);
}

TComponent::~TComponent() {
    // Tell the watchers first, while this object is still whole enough to be compared.
    std::vector<TComponent*> watchers;
    // The list is taken over whole, so changes to free_notifies_ during the callbacks cannot
    // disturb the loop.
    watchers.swap(free_notifies_);
    for (TComponent* watcher : watchers) {
        auto& theirs = watcher->free_notifies_;
        // The back link goes before the callback; otherwise the watcher's own destructor would
        // later notify this dead object.
        theirs.erase(std::remove(theirs.begin(), theirs.end(), this), theirs.end());
        watcher->Notification(this, opRemove);
    }
    while (!components_.empty()) {
        TComponent* child = components_.back();
        // Detaching first clears the child's owner_, so its destructor does not call back into
        // this list. Children go from the last inserted to the first.
        RemoveComponent(child);
        delete child;
    }
    if (owner_) owner_->RemoveComponent(this);
}

TComponent* TComponent::Components(int i) const {
    if (i < 0 || i >= ComponentCount())
        throw EListError(AnsiString::Format("List index out of bounds (%d)", i));
    return components_[i];
}

int TComponent::ComponentIndex() const {
    if (!owner_) return -1;
    const auto& list = owner_->components_;
    const auto it = std::find(list.begin(), list.end(), this);
    return it == list.end() ? -1 : static_cast<int>(it - list.begin());
}

TComponent* TComponent::FindComponent(const AnsiString& name) const {
    if (name.IsEmpty()) return nullptr;
    for (TComponent* c : components_)
        if (SameText(c->Name, name)) return c;
    return nullptr;
}

void TComponent::InsertComponent(TComponent* component) {
    // Inserting a component its owner already has is a no-op; one with another owner is first
    // detached there, so a component is in one owner's list at a time.
    if (!component || component->owner_ == this) return;
    if (component->owner_) component->owner_->RemoveComponent(component);
    components_.push_back(component);
    component->owner_ = this;
    Notification(component, opInsert);
}

void TComponent::RemoveComponent(TComponent* component) {
    const auto it = std::find(components_.begin(), components_.end(), component);
    if (it == components_.end()) return;
    // Notification runs while the component is still listed and owned. It may change components_,
    // which would invalidate the iterator, so the position is looked up afresh for the erase.
    Notification(component, opRemove);
    components_.erase(std::find(components_.begin(), components_.end(), component));
    component->owner_ = nullptr;
}

void TComponent::FreeNotification(TComponent* component) {
    if (!component || component == this) return;
    // The link is entered on both sides, each at most once: whichever of the two dies first
    // notifies the other and removes itself from the other's list, so neither keeps a dangling
    // pointer.
    if (std::find(free_notifies_.begin(), free_notifies_.end(), component) == free_notifies_.end())
        free_notifies_.push_back(component);
    auto& theirs = component->free_notifies_;
    if (std::find(theirs.begin(), theirs.end(), this) == theirs.end()) theirs.push_back(this);
}

void TComponent::RemoveFreeNotification(TComponent* component) {
    // Cuts the link in both directions, whichever side asked for it.
    if (!component) return;
    free_notifies_.erase(std::remove(free_notifies_.begin(), free_notifies_.end(), component),
                         free_notifies_.end());
    auto& theirs = component->free_notifies_;
    theirs.erase(std::remove(theirs.begin(), theirs.end(), this), theirs.end());
}

void TComponent::Notification(TComponent*, TOperation) {}

// ---------------------------------------------------------------------------------------

void TStrings::Put(int i, const AnsiString& text) {
    // The object is read before Delete drops it, then goes back in with the new text at the same
    // index.
    TObject* object = GetObject(i);
    Delete(i);
    InsertObject(i, text, object);
}

TObject* TStrings::GetObject(int i) const {
    CheckIndex(i, Count());
    return nullptr;
}

void TStrings::PutObject(int i, TObject*) {
    CheckIndex(i, Count());
}

int TStrings::Add(const AnsiString& text) {
    const int i = Count();
    Insert(i, text);
    return i;
}

int TStrings::AddObject(const AnsiString& text, TObject* object) {
    // The index must come from Add, not from Count: a sorted TStringList picks the place itself,
    // and with dupIgnore it may return an existing item, whose object is then replaced.
    const int i = Add(text);
    PutObject(i, object);
    return i;
}

void TStrings::InsertObject(int i, const AnsiString& text, TObject* object) {
    Insert(i, text);
    PutObject(i, object);
}

void TStrings::AddStrings(const TStrings& other) {
    BeginUpdate();
    const int n = other.Count();
    for (int i = 0; i < n; ++i)
        AddObject(other.Get(i), other.GetObject(i));
    EndUpdate();
}

int TStrings::IndexOf(const AnsiString& text) const {
    const int n = Count();
    for (int i = 0; i < n; ++i)
        if (CompareStrings(Get(i), text) == 0) return i;
    return -1;
}

int TStrings::IndexOfObject(TObject* object) const {
    const int n = Count();
    for (int i = 0; i < n; ++i)
        if (GetObject(i) == object) return i;
    return -1;
}

void TStrings::Exchange(int i, int j) {
    CheckIndex(i, Count());
    CheckIndex(j, Count());
    // Item i's text and object are saved first, because the next two calls overwrite them with
    // those of j.
    const AnsiString text_i = Get(i);
    TObject* object_i = GetObject(i);
    Put(i, Get(j));
    PutObject(i, GetObject(j));
    Put(j, text_i);
    PutObject(j, object_i);
}

void TStrings::Move(int from, int to) {
    if (from == to) return;
    CheckIndex(from, Count());
    const AnsiString text = Get(from);
    TObject* object = GetObject(from);
    // The target index counts in the list without the item: moving 0 to 2 in a, b, c leaves b, c,
    // then inserts at 2, giving b, c, a.
    Delete(from);
    InsertObject(to, text, object);
}

AnsiString TStrings::Text() const {
    AnsiString text;
    const int n = Count();
    // The last item gets its line break too, and SetText adds no empty item for a final break, so
    // the item count survives a round trip unless an item itself contains a line break.
    for (int i = 0; i < n; ++i)
        text += Get(i) + "\r\n";
    return text;
}

void TStrings::SetText(const AnsiString& text) {
    BeginUpdate();
    Clear();
    const std::string& s = text.str();
    size_t start = 0;
    while (start < s.size()) {
        size_t end = s.find_first_of("\r\n", start);
        if (end == std::string::npos) end = s.size();
        Add(AnsiString(s.substr(start, end - start)));
        // A CR LF pair counts as one break, a lone CR or LF as one each. "a\r\n\r\nb" gives a, an
        // empty item and b: the second break is found right at start 3, so the substring is empty.
        if (end < s.size() && s[end] == '\r' && end + 1 < s.size() && s[end + 1] == '\n') ++end;
        start = end + 1;
    }
    EndUpdate();
}

AnsiString TStrings::CommaText() const {
    AnsiString text;
    const int n = Count();
    for (int i = 0; i < n; ++i) {
        if (i) text += ',';
        const AnsiString item = Get(i);
        if (!NeedsQuotes(item)) {
            text += item;
            continue;
        }
        text += '"';
        for (char c : item.str()) {
            // A quote inside a quoted item is doubled, so b"c is written as "b""c".
            if (c == '"') text += '"';
            text += c;
        }
        text += '"';
    }
    return text;
}

void TStrings::SetCommaText(const AnsiString& text) {
    BeginUpdate();
    Clear();
    const std::string& s = text.str();
    auto blank = [](char c) { return static_cast<unsigned char>(c) <= ' '; };
    size_t i = 0;
    // Blanks separate items just as commas do, and blanks around a comma belong to it: the text a,
    // "b c" d gives a, b c and d.
    while (i < s.size() && blank(s[i]))
        ++i;
    while (i < s.size()) {
        std::string item;
        if (s[i] == '"') {
            ++i;
            while (i < s.size()) {
                if (s[i] == '"') {
                    // A doubled quote stands for one quote in the item; a single one ends it.
                    // Without a closing quote the item runs to the end of the text.
                    if (i + 1 < s.size() && s[i + 1] == '"') {
                        item += '"';
                        i += 2;
                        continue;
                    }
                    ++i;
                    break;
                }
                item += s[i++];
            }
        } else {
            while (i < s.size() && s[i] != ',' && !blank(s[i]))
                item += s[i++];
        }
        Add(AnsiString(item));
        while (i < s.size() && blank(s[i]))
            ++i;
        if (i < s.size() && s[i] == ',') {
            ++i;
            while (i < s.size() && blank(s[i]))
                ++i;
            // A comma at the very end announces one more, empty item: "a," gives a and an empty
            // item.
            if (i == s.size()) Add("");
        }
    }
    EndUpdate();
}

void TStrings::BeginUpdate() {
    // Calls nest, and only the outermost pair reaches SetUpdateState. Assign goes 1, 2 in
    // AddStrings, back to 1, then 0, so a TStringList reports one change for the whole copy.
    if (update_count_++ == 0) SetUpdateState(true);
}

void TStrings::EndUpdate() {
    if (update_count_ > 0 && --update_count_ == 0) SetUpdateState(false);
}

void TStrings::Assign(TPersistent* source) {
    if (auto* other = dynamic_cast<TStrings*>(source)) {
        // Without this check the Clear below would empty the source as well.
        if (other == this) return;
        BeginUpdate();
        Clear();
        AddStrings(*other);
        EndUpdate();
        return;
    }
    TPersistent::Assign(source);
}

int TStrings::CompareStrings(const AnsiString& a, const AnsiString& b) const {
    return AnsiCompareText(a, b);
}

void TStrings::SetUpdateState(bool) {}

void TStrings::CheckIndex(int i, int count) const {
    if (i < 0 || i >= count) ListIndexError(i);
}

// ---------------------------------------------------------------------------------------

TStringList::TStringList(const TStringList& other)
    : TStrings(), Duplicates(other.Duplicates), items_(other.items_), sorted_(other.sorted_),
      case_sensitive_(other.case_sensitive_) {}

TStringList& TStringList::operator=(const TStringList& other) {
    if (this != &other) {
        // OnChange and the update count are left alone: they belong to this list and its user, and
        // the change is reported to this list's own handler.
        items_ = other.items_;
        sorted_ = other.sorted_;
        case_sensitive_ = other.case_sensitive_;
        Duplicates = other.Duplicates;
        Changed();
    }
    return *this;
}

AnsiString TStringList::Get(int i) const {
    CheckIndex(i, Count());
    return items_[i].text;
}

void TStringList::Put(int i, const AnsiString& text) {
    // A new text could break the order that Find's binary search depends on. PutObject has no such
    // check, since objects play no part in the order.
    if (sorted_) throw EStringListError("Operation not allowed on sorted list");
    CheckIndex(i, Count());
    items_[i].text = text;
    Changed();
}

TObject* TStringList::GetObject(int i) const {
    CheckIndex(i, Count());
    return items_[i].object;
}

void TStringList::PutObject(int i, TObject* object) {
    CheckIndex(i, Count());
    items_[i].object = object;
    Changed();
}

void TStringList::Insert(int i, const AnsiString& text) {
    if (sorted_) throw EListError("Operation not allowed on sorted list");
    // Unlike CheckIndex this accepts i equal to Count, which appends.
    if (i < 0 || i > Count()) ListIndexError(i);
    InsertItem(i, text, nullptr);
}

void TStringList::Delete(int i) {
    CheckIndex(i, Count());
    items_.erase(items_.begin() + i);
    Changed();
}

void TStringList::Clear() {
    if (items_.empty()) return;
    items_.clear();
    Changed();
}

int TStringList::Add(const AnsiString& text) {
    if (!sorted_) {
        InsertItem(Count(), text, nullptr);
        return Count() - 1;
    }
    int i;
    // Find sets i to the insertion place even when nothing matches. A duplicate is returned
    // unchanged under dupIgnore, raises under dupError, and is otherwise inserted before its
    // equals.
    if (Find(text, i)) {
        if (Duplicates == dupIgnore) return i;
        if (Duplicates == dupError) throw EStringListError("String list does not allow duplicates");
    }
    InsertItem(i, text, nullptr);
    return i;
}

int TStringList::IndexOf(const AnsiString& text) const {
    if (!sorted_) return TStrings::IndexOf(text);
    int i;
    return Find(text, i) ? i : -1;
}

void TStringList::SetSorted(bool sorted) {
    if (sorted && !sorted_) {
        // The flag is set before sorting, so an OnChange handler called from Sort already sees a
        // sorted list. Switching it off keeps the present order.
        sorted_ = true;
        Sort();
    }
    sorted_ = sorted;
}

void TStringList::SetCaseSensitive(bool on) {
    if (on == case_sensitive_) return;
    case_sensitive_ = on;
    // The order depends on the comparison, so a sorted list must be sorted anew or Find would miss
    // items.
    if (sorted_) Sort();
}

void TStringList::Sort() {
    // Whole items are moved, so objects stay with their texts; items that compare equal keep their
    // relative order.
    std::stable_sort(items_.begin(), items_.end(), [this](const Item& a, const Item& b) {
        return CompareStrings(a.text, b.text) < 0;
    });
    Changed();
}

bool TStringList::Find(const AnsiString& text, int& index) const {
    int low = 0, high = Count() - 1;
    bool found = false;
    while (low <= high) {
        const int mid = (low + high) / 2;
        const int c = CompareStrings(items_[mid].text, text);
        if (c < 0) {
            low = mid + 1;
        } else {
            high = mid - 1;
            if (c == 0) {
                found = true;
                // With duplicates allowed the search goes on leftwards to the first equal item;
                // otherwise one match is enough, and low = mid with high = mid - 1 ends the loop.
                // In a, b, b, c a search for b hits index 1, then rejects 0 and returns 1.
                if (Duplicates != dupAccept) low = mid;
            }
        }
    }
    index = low;
    return found;
}

int TStringList::CompareStrings(const AnsiString& a, const AnsiString& b) const {
    return case_sensitive_ ? AnsiCompareStr(a, b) : AnsiCompareText(a, b);
}

void TStringList::SetUpdateState(bool updating) {
    if (!updating && changed_while_updating_) {
        // Cleared before the handler runs, so an empty BeginUpdate and EndUpdate pair inside it
        // does not fire OnChange again.
        changed_while_updating_ = false;
        if (OnChange) OnChange(this);
    }
}

void TStringList::Changed() {
    if (UpdateCount() > 0) {
        changed_while_updating_ = true;
        return;
    }
    if (OnChange) OnChange(this);
}

void TStringList::InsertItem(int i, const AnsiString& text, TObject* object) {
    // Does no sorted check of its own, which lets Add place items in a sorted list where Insert
    // refuses; the caller vouches for the index and the order.
    items_.insert(items_.begin() + i, Item{text, object});
    Changed();
}

// --- streams ------------------------------------------------------------------------------

void TStream::SetPosition(int position) {
    position_ = position < 0 ? 0 : position > Size() ? Size() : position;
}

int TMemoryStream::Read(void* buffer, int count) {
    // Reads only what is left: 10 bytes asked at position 5 of 8 give 3, and at the end, or for a
    // negative count, 0.
    int n = count < 0 ? 0 : std::min(count, Size() - position_);
    if (n > 0) std::memcpy(buffer, bytes_.data() + position_, static_cast<std::size_t>(n));
    position_ += n;
    return n;
}

int TMemoryStream::Write(const void* buffer, int count) {
    if (count <= 0) return 0;
    // Grows only by what reaches past the end: 4 bytes at position 6 of 8 overwrite two and extend
    // the size to 10.
    if (position_ + count > Size()) bytes_.resize(static_cast<std::size_t>(position_ + count));
    std::memcpy(bytes_.data() + position_, buffer, static_cast<std::size_t>(count));
    position_ += count;
    return count;
}

void TMemoryStream::SetSize(int size) {
    bytes_.resize(static_cast<std::size_t>(size < 0 ? 0 : size));
    // A position beyond the new end would make the remaining count in Read negative.
    if (position_ > Size()) position_ = Size();
}
