// TRichEdit20: the class library's rich edit with the 2.0 window's additions: many-step undo
// with a limit, automatic address detection with clicks, the Insert key's insert/overwrite
// mode with an event, re-creation of the window, and the 2.0 attribute objects. It is the
// base of the rich edit with links (ZRichEdit); no window places it on its own.
//
// What lives in the object and is carried into every new window of the control: InsertMode
// (a control re-created in overwrite mode overwrites again, without firing OnInsertChange),
// the tab stops and AutoUrlDetect. The undo settings are asked of each new window again.
//
// Choices, and why:
//   - The 2.0 window is the class library's own rich edit (platform/vcl/richedit.h), always
//     there: no library is loaded for it and IsRichEdit20 stays true, so the 1.0 fallback
//     (for a missing library) never happens.
//   - A click on a detected address opens it only when it is a web, mail or ftp address
//     (LinkMayBeOpened, linkopen.h), in the form NormaliseLink gives ("www." gains "http://"),
//     through the desktop's opener with an argument vector: any other detected text handed
//     to the shell could start a program.
#pragma once

#include "controls/richedit20format.h"
#include "platform/vcl/richedit.h"

class TRichEdit20 : public TRichEdit {
  public:
    explicit TRichEdit20(TComponent* owner);
    ~TRichEdit20() override;

    // The most undo steps the window keeps, as the window took it (0 when the window took no
    // many-step undo); 100 at construction.
    int UndoLimit() const { return undo_limit_; }
    void SetUndoLimit(int limit);
    bool MultiUndo() const { return multi_undo_; }
    // Asks the window for many-step undo (on) or one-step undo (off); see MultiUndoAccepted.
    void SetMultiUndo(bool on);
    // Whether the window took the last undo mode request (it refuses while it holds text).
    bool MultiUndoAccepted() const { return text_mode_accepted_; }
    bool AutoUrlDetect() const { return auto_url_detect_; }
    // Stores the choice and sets the window's detection and its ENM_LINK event bit.
    void SetAutoUrlDetect(bool on);
    // Fired after the Insert key has switched InsertMode.
    TNotifyEvent OnInsertChange;

    // Always true here (see the top of this file).
    bool IsRichEdit20 = true;
    // True while typing inserts, false in overwrite mode.
    bool InsertMode = true;

    bool CanUndo();
    bool Undo();
    // Copies the 32 remembered tab positions (twips) out and gives their count.
    int GetTabStops(int* positions) const;
    // Remembers the tab stops (at most 32) and, when the window exists, sets them.
    void SetTabStops(int count, const int* positions);
    // Makes the window again (text and settings survive; the new window's set-up runs again).
    virtual void RecreateWindow();

    TTextAttributes2* SelAttributes2() { return &sel_attributes2_; }
    TTextAttributes2* DefAttributes2() { return &def_attributes2_; }
    TParaAttributes2* Paragraph2() { return &paragraph2_; }

    void WndProc(TMessage& message) override;

  protected:
    // The new window's set-up: the undo request, the tab stops, the insert mode and the
    // address detection.
    void HandleCreated(const TCreateParams& params) override;
    void KeyDown(WORD& key, TShiftState shift) override;
    // Gives whether the control has (or could now make) its window.
    bool EnsureWindow();

  private:
    void OpenClickedAddress(const ENLINK& link);
    bool text_mode_accepted_ = false;
    int undo_limit_ = 100;
    bool multi_undo_ = false;
    int tab_count_ = 0;
    int tab_stops_[MAX_TAB_STOPS] = {};
    bool auto_url_detect_ = false;
    TTextAttributes2 sel_attributes2_;
    TTextAttributes2 def_attributes2_;
    TParaAttributes2 paragraph2_;
};
