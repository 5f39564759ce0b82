// The new-item ticker: a small top-most strip in the bottom-right corner of the screen's work
// area that shows one short text at a time and turns through the texts it holds, one a
// second. It is shown without taking the focus and has no taskbar button; a press of any mouse
// button on it runs its click callback (the notification queue shows the next notification).
//
// Texts are kept in three lists by the sign of the id they were added with, each entry with a
// number of showings: below 0 three, 0 five, above 0 six hundred (and drawn in the scheme's
// "Important Window Text" colour, the others in "Popup Text" on "Popup Background"). The lists
// are tried in the order positive, zero, negative; within a list the search resumes after
// the entry shown last. An entry uses a showing when it is chosen; used up, it stays in its
// list until removed. A text is shortened to 150 characters (the first 147 and "...") and its
// line breaks and tabs become blanks, both when added and when removed, so a text is removed
// by the same text it was added with. A text stays at least a second and is replaced at the
// first 200 ms tick after that; the first text after a hidden spell and the next one after a
// removal come at once. With nothing left to show the strip hides and its timer stops.
//
// Only the label with a 1-pixel frame in the window's colour is visible: the window's region
// is a rectangle with 2 by 2 corners round them, placed so that it touches the work area's
// bottom-right corner. Hidden, the window waits at left -5000.
//
// User-interface thread only (timer, mouse and the calls of the notification queue).
#pragma once

#include "controls/iform.h"
#include "platform/vcl/ansistring.h"

#include <cstdint>
#include <vector>

class ILabel;
class TTimer;

// One entry of the ticker.
struct MsgFrom {
    AnsiString text;   // the short form: at most 150 characters, no line breaks or tabs
    int32_t count = 0; // showings left; negative: without limit; 0: never again
    bool highlight = false;
};
void ClearMsgFrom(MsgFrom& entry);

// The text cut to limit characters (the first limit - 3 and "...") when longer, then every
// carriage return, line feed and tab made a blank.
AnsiString MessageShortForm(AnsiString text, int limit);

class TMessageFrom : public TIForm {
  public:
    explicit TMessageFrom(TComponent* owner);
    ~TMessageFrom() override;

    // The feeding interface (see above). Removing deletes the first entry of that text in the
    // id's list (letter case counts); a text not there changes no list.
    void AddMessage(int id, AnsiString text);
    void RemoveMessage(int id, AnsiString text);
    // Empties the lists, stops the timer and hides the strip.
    void ClearAll();
    void HideMessageFrom();
    // Chooses the text to show now and shows or hides the strip.
    void ShowMessageFrom();
    void ReDraw() { ShowMessageFrom(); }
    // The scheme's colours (when translation may run: GuiAppearanceFixForm first).
    void DoLang(bool) override;

    // Called on a press of any mouse button on the strip or its label; may be empty.
    TNotifyEvent ClickCallback;

    // Showings given to entries of each list.
    int32_t negative_count = 3;
    int32_t zero_count = 5;
    int32_t positive_count = 600;

    ILabel* TheLabel;
    TTimer* MessageFromTimer;

    // For tests: the entry shown now, whether the strip shows one, and the three lists.
    const MsgFrom& Current() const { return current_; }
    bool Showing() const { return showing_; }
    const std::vector<MsgFrom>& List(int sign) const;

  protected:
    // A tool window in the top-most band, a child of the desktop.
    void CreateParams(TCreateParams& params) override;

  private:
    std::vector<MsgFrom>& ListFor(int id);
    bool TestMsg(MsgFrom& entry);
    MsgFrom GetNextMessage();
    void GetCurrentMessage();
    HRGN MakeTheRegion();
    void TimerTick(TObject* sender);
    void FormShow(TObject* sender);
    void MouseDown(TObject* sender, TMouseButton button, TShiftState shift, int x, int y);

    std::vector<MsgFrom> negative_, zero_, positive_;
    MsgFrom current_;
    bool invalidate_ = true;
    int position_ = 0;
    bool showing_ = false;
    bool showing_window_ = false; // inside ShowMessageFrom's ShowWindow
};

// The one ticker of the program (null before start-up makes it).
extern TMessageFrom* MessageFrom;
// Makes the ticker into MessageFrom (the start-up table's create_message_from).
TIForm* MessageFromCreate();

// The one-second mark shared by every ticker: IsNewSecond is true when the tick count
// (GetTickCount) is at least the mark plus 1000, and then moves the mark to it; ClearNewSecond
// sets the mark to 0, so the next IsNewSecond is true.
bool IsNewSecond();
void ClearNewSecond();
