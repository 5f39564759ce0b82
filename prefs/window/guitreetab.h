// GuiTreeTab: a tree of pages beside a page control, a title panel laid over the page
// control's tab strip, and a search over the controls of the visible pages.
//
// The tree: a page caption "Group - Name" becomes the child " Name" of the root node "Group "
// (the blank kept), and a page captioned "Group" followed by such pages is their root. Each
// node carries its page's index as data. Selecting a node turns the page control to its page;
// turning the page control by code and then calling TreeTabChange selects the page's node.
//
// The search: each step (Enter in the search edit, or DoSearch) counts the matching controls
// of all visible pages, walking depth first in page and child order, picks the next one,
// turns every page that holds it to the front and shows "Result i of N" as the search box's
// caption; after the last match the next step starts at the first again. A hidden control,
// the search edit and box, and a page whose tab is hidden are never found. Matching ignores
// case. Typing any other key restores the box's own caption.
//
// The found control then flashes so that the eye finds it: four looks of 150 milliseconds
// each, stepped by a timer, after which it looks as before. Check boxes, radio buttons,
// labels, static texts, buttons, panels and rich edits blink (shown, hidden, shown, hidden);
// group boxes, edits, memos and combo boxes turn red, green, red, green and get their own
// colour back; a found list box item carries 1 and 2 in the last digit of the list box's Tag
// in turns (Tag is ten times the item's index) and 0 afterwards; a found page caption flashes
// the title panel's colour. A new search step, or the instance's end, ends a running flash at
// once with the control's own look back.
//
// Choices, and why: the flash runs from a timer, never by sleeping on the user-interface
// thread, so the window keeps answering while it flashes; a control's picture from the colour
// scheme is not alternated (it blinks like one without a picture).
//
// User-interface thread only.
#pragma once

#include "platform/vcl/ansistring.h"
#include "platform/vcl/comctrls.h"
#include "platform/vcl/extctrls.h"
#include "platform/vcl/stdctrls.h"
#include "platform/vcl/timers.h"
#include "platform/vcl/treeview.h"

#include <memory>
#include <vector>

// A case-insensitive substring test; an empty find matches any non-empty text.
bool IsMatchText(const AnsiString& text, const AnsiString& find);

class GuiTreeTab : public TObject {
  public:
    // Makes the first page active, builds the tree and lays the panel over the tab strip.
    GuiTreeTab(TTreeView* tree, TPanel* panel, TPageControl* pages);
    // Takes back the events it installed.
    ~GuiTreeTab() override;
    GuiTreeTab(const GuiTreeTab&) = delete;
    GuiTreeTab& operator=(const GuiTreeTab&) = delete;

    // Rebuilds the tree when the visible captions changed; otherwise leaves its nodes alone.
    void TreeTabBuild();
    // Follows the active page: the panel's caption and the selected node.
    void TreeTabChange();
    void UpdatePanel();

    void SetSearchFields(TEdit* edit, TGroupBox* box);
    void SetSearchMessages(const AnsiString& result_format, const AnsiString& no_match_text);
    void DoSearch();

    // The control flashing now, or null.
    TControl* Flashing() const { return flash_.control; }
    // The flash's next look (its timer's step); after the fourth look the control looks as
    // before and the flash ends. Tests step a flash with it.
    void FlashStep();

    // The captions the tree was last built from.
    const std::vector<AnsiString>& PageCaptions() const { return page_captions_; }

  private:
    void TreeViewChange(TObject* sender, TTreeNode* node);
    void SearchTextKeyPress(TObject* sender, char& key);
    void PanelResize(TObject* sender);
    bool IsMatch(TControl* control, const AnsiString& text);
    TControl* IsMatch2(TControl* control, const AnsiString& text, int& counter);
    TControl* FindControl(TControl* control, const AnsiString& text, int& counter);
    void ControlMakeVisible(TControl* control);
    void FlashControl(TControl* control);
    void FlashLook();
    void FlashEnd();
    void FlashTimer(TObject* sender);

    TTreeView* tree_;
    TPanel* panel_;
    TPageControl* pages_;
    TEdit* search_edit_ = nullptr;
    TGroupBox* search_box_ = nullptr;
    AnsiString search_box_caption_;
    AnsiString last_search_;
    int result_index_ = 0;
    AnsiString result_format_ = "Result %d of %d";
    AnsiString no_match_text_ = "No matching results";
    std::vector<AnsiString> page_captions_;
    bool following_ = false;

    // The running flash: the control, how it flashes, its look (0 to 3) and its own look.
    enum class FlashKind { blink, colour, list_item };
    struct Flash {
        TControl* control = nullptr;
        FlashKind kind = FlashKind::blink;
        int look = 0;
        TColor color = clNone;
        bool parent_color = false;
        int tag = 0;
    };
    Flash flash_;
    std::unique_ptr<TTimer> flash_timer_;
};
