/*
 * Keeps a tree, a title panel and a page control in step, and runs a search that turns to the
 * matching control and flashes it. Page indexes stored in the tree nodes link the two sides: a
 * selected node turns the page, and TreeTabChange goes the other way. A search step walks the
 * pages twice with the same function, first to count the matches and then to stop at the wanted
 * one. The flash borrows the found control's visibility, colour or Tag, so FlashEnd has to run
 * before that control is searched, flashed again or left behind.
 */
#include "prefs/window/guitreetab.h"

#include "platform/vcl/listbox.h"
#include "platform/vcl/richedit.h"
#include "platform/vcl/statictext.h"

#include <cctype>
#include <cstdio>
#include <cstring>
#include <string>

namespace {

// Tries each start position and compares without case; "Play Sound" searched for "sound" gives the
// pointer at offset 5. An empty s yields null even for an empty find, while an empty find matches
// at once in other text. The casts to unsigned char are needed because tolower is undefined for
// negative char values.
const char* my_strstri(const char* s, const char* find) {
    if (!*s) return nullptr;
    size_t n = std::strlen(find);
    for (const char* p = s; *p; ++p) {
        size_t i = 0;
        while (i < n && p[i] &&
               std::tolower(static_cast<unsigned char>(p[i])) ==
                   std::tolower(static_cast<unsigned char>(find[i])))
            ++i;
        if (i == n) return p;
    }
    return nullptr;
}

// The data pointer holds a page index, not an address, and must not be dereferenced.
intptr_t NodeData(TTreeNode* node) {
    return reinterpret_cast<intptr_t>(node->Data());
}

} // namespace

bool IsMatchText(const AnsiString& text, const AnsiString& find) {
    return my_strstri(text.c_str(), find.c_str()) != nullptr;
}

GuiTreeTab::GuiTreeTab(TTreeView* tree, TPanel* panel, TPageControl* pages)
    : tree_(tree), panel_(panel), pages_(pages) {
    pages_->SetMultiLine(false);
    if (pages_->PageCount() > 0) pages_->SetActivePageIndex(0);
    panel_->OnResize = TNotifyEvent(this, &GuiTreeTab::PanelResize);
    TreeTabBuild();
    TreeTabChange();
    // Installed last, so that building the tree and selecting the first node do not call back into
    // a half-built object.
    tree_->OnChange = TTVChangedEvent(this, &GuiTreeTab::TreeViewChange);
}

// The handlers point at this object and must go before it does. The tree, the panel, the search
// edit and a control still flashing are used here, so they have to outlive it.
GuiTreeTab::~GuiTreeTab() {
    FlashEnd();
    tree_->OnChange = TTVChangedEvent();
    panel_->OnResize = TNotifyEvent();
    if (search_edit_) search_edit_->OnKeyPress = TKeyPressEvent();
}

void GuiTreeTab::PanelResize(TObject*) {}

// Compares the visible captions with those of the last build and returns early when they are
// equal, which keeps the nodes and the selection. With no visible page the old tree stays too.
void GuiTreeTab::TreeTabBuild() {
    std::vector<AnsiString> captions;
    for (int i = 0; i < pages_->PageCount(); i++)
        if (pages_->Pages(i)->TabVisible()) captions.push_back(pages_->Pages(i)->Caption());
    if (captions.empty() || captions == page_captions_) return;
    page_captions_ = captions;
    // Clearing and filling the tree can move its selection; the flag makes TreeViewChange ignore
    // that, so the active page stays put.
    following_ = true;
    tree_->Items()->Clear();
    pages_->SetStyle(tsFlatButtons);
    std::string group;
    TTreeNode* parent = nullptr;
    for (int i = 0; i < pages_->PageCount(); i++) {
        TTabSheet* page = pages_->Pages(i);
        if (!page->TabVisible()) continue;
        std::string text = page->Caption().c_str();
        // The first dash splits the caption, so "Mail - Pop-up" gives the head "Mail " and the
        // name " Pop-up".
        size_t dash = text.find('-');
        TTreeNode* node = nullptr;
        if (dash == std::string::npos) {
            group = text;
            // The added blank makes the group of a page "Mail" equal to the head "Mail " of a
            // following "Mail - Pop-up", which then becomes its child.
            if (group.empty() || group.back() != ' ') group += ' ';
            node = tree_->Items()->Add(nullptr, text.c_str());
            parent = node;
        } else {
            std::string head = text.substr(0, dash);
            std::string name = text.substr(dash + 1);
            // A group without a page of its own gets a root that carries the index of its first
            // page, so selecting the root opens that page.
            if (head != group || !parent) {
                parent = tree_->Items()->AddObject(nullptr, head.c_str(),
                                                   reinterpret_cast<void*>(intptr_t{i}));
            }
            group = head;
            node = tree_->Items()->AddChild(parent, name.c_str());
        }
        // The index counts hidden pages as well, so it fits Pages(i) directly.
        node->SetData(reinterpret_cast<void*>(intptr_t{i}));
    }
    tree_->FullExpand();
    following_ = false;
    TreeTabChange();
}

void GuiTreeTab::UpdatePanel() {
    // An aligned control is placed by its parent's layout, so alignment is switched off before the
    // bounds are set.
    panel_->SetAlign(alNone);
    // A TabHeight of 0 means automatic and says nothing about the size; 20 is used then, which
    // makes the panel 25 high.
    int tab_height = pages_->TabHeight() > 0 ? pages_->TabHeight() : 20;
    panel_->SetBounds(pages_->Left(), pages_->Top(), pages_->Width(), tab_height + 5);
    panel_->BringToFront();
    TTabSheet* active = pages_->ActivePage();
    panel_->SetCaption(active ? active->Caption() : AnsiString());
    panel_->Invalidate();
}

void GuiTreeTab::TreeTabChange() {
    UpdatePanel();
    intptr_t active = pages_->ActivePageIndex() < 0 ? 0 : pages_->ActivePageIndex();
    TTreeNode* chosen = nullptr;
    // The walk goes on after a hit, so the last node with the index wins. Where a group root and
    // its first child share an index, this selects the child.
    for (TTreeNode* node = tree_->Items()->GetFirstNode(); node; node = node->GetNext())
        if (NodeData(node) == active) chosen = node;
    if (chosen && tree_->Selected() != chosen) tree_->SetSelected(chosen);
    if (TTabSheet* page = pages_->ActivePage()) page->Realign();
}

void GuiTreeTab::TreeViewChange(TObject*, TTreeNode* node) {
    if (following_ || !node) return;
    intptr_t d = NodeData(node);
    // The range check covers nodes whose index no longer fits the page count. Skipping the active
    // page avoids a needless switch when TreeTabChange itself made the selection.
    if (d >= 0 && d < pages_->PageCount() && pages_->ActivePageIndex() != d)
        pages_->SetActivePageIndex(static_cast<int>(d));
    UpdatePanel();
}

// Both arguments must be non-null. The box's present caption is kept as the one to restore, so
// call this while the box shows its own text and not a search result.
void GuiTreeTab::SetSearchFields(TEdit* edit, TGroupBox* box) {
    search_edit_ = edit;
    search_box_ = box;
    search_box_caption_ = box->Caption();
    edit->SetText("");
    edit->OnKeyPress = TKeyPressEvent(this, &GuiTreeTab::SearchTextKeyPress);
    last_search_ = "";
    result_index_ = 0;
}

// The format is passed to snprintf with two ints, the match's number and then the total, and must
// have matching placeholders in that order.
void GuiTreeTab::SetSearchMessages(const AnsiString& result_format,
                                   const AnsiString& no_match_text) {
    result_format_ = result_format;
    no_match_text_ = no_match_text;
}

void GuiTreeTab::SearchTextKeyPress(TObject*, char& key) {
    if (key == 13) {
        // Clearing the key keeps Enter from reaching the edit's own handling.
        key = 0;
        DoSearch();
        return;
    }
    if (search_box_) search_box_->SetCaption(search_box_caption_);
}

bool GuiTreeTab::IsMatch(TControl* control, const AnsiString& text) {
    auto* sheet = dynamic_cast<TTabSheet*>(control);
    // Page sheets skip the visibility test because an inactive page is not shown and yet must be
    // searchable; FindControl has already dropped pages with hidden tabs.
    if (!control->Visible() && !sheet) return false;
    if (control == search_edit_ || control == search_box_) return false;
    if (auto* rich = dynamic_cast<TRichEdit*>(control)) return IsMatchText(rich->Text(), text);
    if (sheet || dynamic_cast<TButton*>(control) || dynamic_cast<TCustomStaticText*>(control) ||
        dynamic_cast<TLabel*>(control) || dynamic_cast<TCheckBox*>(control) ||
        dynamic_cast<TGroupBox*>(control) || dynamic_cast<TRadioButton*>(control) ||
        dynamic_cast<TCustomEdit*>(control) || dynamic_cast<TCustomComboBox*>(control))
        return IsMatchText(control->Text(), text);
    return false;
}

// Counter steers both walks. Below zero it drops by one per match and nothing is returned; at zero
// the present match is the wanted one; above zero one more match is skipped. A list box can give
// several matches, one per item.
TControl* GuiTreeTab::IsMatch2(TControl* control, const AnsiString& text, int& counter) {
    auto step = [&counter]() {
        if (counter < 0) {
            counter--;
            return false;
        }
        if (counter == 0) return true;
        counter--;
        return false;
    };
    if (IsMatch(control, text)) return step() ? control : nullptr;
    if (auto* list = dynamic_cast<TListBox*>(control); list && list->Visible()) {
        for (int i = 0; i < list->Items()->Count(); i++) {
            if (!IsMatchText(list->Items()->Strings(i), text)) continue;
            // Set before the step, so that a returned list box tells which item matched: item 3
            // gives 30, leaving the last digit free for the flash.
            list->Tag = i * 10;
            if (step()) return list;
        }
    }
    return nullptr;
}

// Tests the control before its children, so a matching group box counts ahead of what it holds. A
// hit leaves counter at 0, which ends the loops on the way up; while counting, the result is null
// throughout.
TControl* GuiTreeTab::FindControl(TControl* control, const AnsiString& text, int& counter) {
    if (auto* sheet = dynamic_cast<TTabSheet*>(control); sheet && !sheet->TabVisible())
        return nullptr;
    if (TControl* found = IsMatch2(control, text, counter)) return found;
    if (auto* pc = dynamic_cast<TPageControl*>(control)) {
        for (int i = 0; i < pc->PageCount(); i++) {
            TControl* found = FindControl(pc->Pages(i), text, counter);
            if (found && counter == 0) return found;
        }
    } else if (auto* win = dynamic_cast<TWinControl*>(control)) {
        for (int i = 0; i < win->ControlCount(); i++) {
            TControl* found = FindControl(win->Controls(i), text, counter);
            if (found && counter == 0) return found;
        }
    }
    return nullptr;
}

// Climbs from the control to the outermost parent and activates each sheet on the way, so pages
// nested in pages come to the front too. The tree is told when the outer page control turns, since
// setting a page by code does not select its node.
void GuiTreeTab::ControlMakeVisible(TControl* control) {
    for (TControl* c = control; c; c = c->Parent()) {
        auto* sheet = dynamic_cast<TTabSheet*>(c);
        if (!sheet || !sheet->PageControl()) continue;
        sheet->PageControl()->SetActivePage(sheet);
        if (sheet->PageControl() == pages_) TreeTabChange();
    }
}

void GuiTreeTab::FlashControl(TControl* control) {
    // Ends the previous flash first; otherwise the colour saved below could be a flash colour and
    // would be restored as the control's own.
    FlashEnd();
    Flash f;
    f.control = control;
    if (dynamic_cast<TListBox*>(control)) {
        f.kind = FlashKind::list_item;
        // Rounds down to the item's base value, so 32 becomes 30.
        f.tag = static_cast<int>(control->Tag / 10 * 10);
    } else if (dynamic_cast<TRichEdit*>(control)) {
        f.kind = FlashKind::blink;
    } else if (dynamic_cast<TGroupBox*>(control) || dynamic_cast<TCustomEdit*>(control) ||
               dynamic_cast<TCustomComboBox*>(control) || control == panel_) {
        f.kind = FlashKind::colour;
        f.color = control->Color();
        f.parent_color = control->ParentColor();
    } else if (dynamic_cast<TCheckBox*>(control) || dynamic_cast<TRadioButton*>(control) ||
               dynamic_cast<TLabel*>(control) || dynamic_cast<TCustomStaticText*>(control) ||
               dynamic_cast<TButton*>(control) || dynamic_cast<TPanel*>(control)) {
        f.kind = FlashKind::blink;
    } else {
        return;
    }
    flash_ = f;
    // Look 0 appears at once; the timer brings the following ones.
    FlashLook();
    if (!flash_timer_) {
        flash_timer_ = std::make_unique<TTimer>(nullptr);
        flash_timer_->SetInterval(150);
        flash_timer_->OnTimer = TNotifyEvent(this, &GuiTreeTab::FlashTimer);
    }
    flash_timer_->SetEnabled(true);
}

void GuiTreeTab::FlashLook() {
    TControl* c = flash_.control;
    const bool second = flash_.look % 2 == 1;
    switch (flash_.kind) {
    case FlashKind::blink:
        // Shown, hidden, shown, hidden; shown again at the end.
        c->SetVisible(!second);
        break;
    case FlashKind::colour:
        // Red, green, red, green; its own colour again at the end.
        c->SetColor(second ? TColor(0x008000) : TColor(0x0000FF));
        break;
    case FlashKind::list_item:
        c->Tag = flash_.tag + (second ? 2 : 1);
        break;
    }
    c->Invalidate();
}

void GuiTreeTab::FlashStep() {
    if (!flash_.control) return;
    // Steps one to three show looks 1 to 3, and the fourth ends the flash.
    if (++flash_.look < 4)
        FlashLook();
    else
        FlashEnd();
}

void GuiTreeTab::FlashEnd() {
    if (flash_timer_) flash_timer_->SetEnabled(false);
    TControl* c = flash_.control;
    if (!c) return;
    switch (flash_.kind) {
    case FlashKind::blink:
        c->SetVisible(true);
        break;
    case FlashKind::colour:
        c->SetColor(flash_.color);
        // Setting a colour clears ParentColor, so the flag is put back after the colour.
        if (flash_.parent_color) c->SetParentColor(true);
        break;
    case FlashKind::list_item:
        c->Tag = flash_.tag;
        break;
    }
    c->Invalidate();
    // With the control null again, a further FlashEnd or FlashStep has nothing to restore.
    flash_ = Flash();
}

void GuiTreeTab::FlashTimer(TObject*) {
    FlashStep();
}

void GuiTreeTab::DoSearch() {
    if (!search_edit_ || !search_box_) return;
    // A control that is still flashing gets its own look (and is visible) before the walk.
    FlashEnd();
    AnsiString text = search_edit_->Text();
    // A changed text starts again at its first match; the same text goes on from the last step.
    if (text != last_search_) result_index_ = 0;
    if (text.IsEmpty()) {
        search_box_->SetCaption(no_match_text_);
        return;
    }
    int counter = -1;
    FindControl(pages_, text, counter);
    // The count starts at -1 and falls by one per match, so three matches leave -4 and n is 3.
    int n = -1 - counter;
    if (n == 0) {
        search_box_->SetCaption(no_match_text_);
        return;
    }
    // Wraps after the last match, index 3 of 3 becoming 0, and also brings the index into range
    // when fewer controls match than in the step before.
    result_index_ %= n;
    counter = result_index_;
    TControl* found = FindControl(pages_, text, counter);
    if (found) {
        char line[1000];
        std::snprintf(line, sizeof line, result_format_.c_str(), result_index_ + 1, n);
        search_box_->SetCaption(line);
        search_box_->Repaint();
        // The page is turned before the flash starts, so that its first look can be seen.
        ControlMakeVisible(found);
        // A matched page caption is shown by the title panel, which covers the tab strip.
        FlashControl(dynamic_cast<TTabSheet*>(found) ? static_cast<TControl*>(panel_) : found);
    }
    last_search_ = text;
    result_index_++;
}
