// ZRichEdit: the read-only text area of the program's windows (welcome and notice texts, the
// bodies of mail windows). One call sets a text and shows its web, mail, ftp and file-path
// links underlined in a link colour, colours quoted lines by their depth, and can make the
// control a label that takes no keys. A click on a link opens it; the cursor is a hand over
// links.
//
// The link grammar is linktext.h's; the text work (preparing a text, finding quote runs and
// links) is richtext.h's. ShownText is the text exactly as the Links... operations last put
// it into the window: every link and quote position refers to it, and text put into the
// window any other way is unknown to the link search.
//
// Clicks: a press counts only when the program was active at the last mouse move over a rich
// edit (a click that brings the program to the front opens nothing); a release with an empty
// selection (no drag) over a link hands NormaliseLink of it to the link-clicked callback, or,
// without one, opens it when LinkMayBeOpened allows it (linkopen.h). The press point and the
// active flag are shared by all rich edits with links.
//
// Choices, and why:
//   - A clicked link opens only when it is a web, mail or ftp address; a file path found in a
//     text is shown and coloured but never opened (the shell would start what it names).
//   - A text in UTF-16 is decoded to UTF-8 whole, not cut to the low byte of each character;
//     it is known by its byte order mark alone (no first character below 256 is asked for),
//     as 0xFF never occurs in UTF-8.
// Pop-up menu: a window may register a menu with up to 14 items and three check flags
// (SetPopup); a right press then shows it at the press (RichPopup) with each item bound to its
// command and shown, enabled or checked by the state of the control, the link under the mouse
// and the registered flags and callbacks.
//
// Transparency: a control made Transparent shows the picture behind its text (BackPicture,
// painted on the form's grid, AlignToForm as the themed controls have it). Transparent takes
// effect when the window is made (MyDestroyHandle and MyCreateHandle after a change). The
// picture is painted at every erase until the first paint, and afterwards at the first erase
// after each paint (BackgroundDirty); a parent that paints its own picture leaves the
// control's rectangle to it and marks it dirty (ExcludeTransparentRichEdits, formpaint.h).
// While PaintingAllowed or DrawingAllowed is false a control with a picture erases and paints
// nothing.
//
// User-interface thread only.
#pragma once

#include "controls/dpicture.h"
#include "controls/formpaint.h"
#include "controls/richedit20.h"
#include "platform/vcl/menus.h"

class ZRichEdit;

// Receives a link (NormaliseLink form) from a rich edit with links.
using ZRichLinkEvent = Closure<void(ZRichEdit* sender, AnsiString link)>;
using ZRichEvent = Closure<void(ZRichEdit* sender)>;

// The commands a window may register; unset ones are skipped.
struct ZRichCallbacks {
    ZRichLinkEvent link_clicked;
    ZRichLinkEvent open_link_here;
    ZRichLinkEvent open_link_new_window;
    ZRichLinkEvent copy_link;
    ZRichEvent font;
    ZRichEvent fixed_width;
    ZRichEvent background;
    ZRichEvent text_background;
    ZRichEvent find;
    ZRichEvent find_next;
};

// The items a window registers for the pop-up menu; null ones are left alone.
struct ZRichPopupItems {
    TMenuItem* undo = nullptr;
    TMenuItem* cut = nullptr;
    TMenuItem* copy = nullptr;
    TMenuItem* paste = nullptr;
    TMenuItem* del = nullptr;
    TMenuItem* select_all = nullptr;
    TMenuItem* copy_link = nullptr;
    TMenuItem* open_link_here = nullptr;
    TMenuItem* open_link_new_window = nullptr;
    TMenuItem* find = nullptr;
    TMenuItem* font = nullptr;
    TMenuItem* fixed_width = nullptr;
    TMenuItem* background = nullptr;
    TMenuItem* text_background = nullptr;
};

class ZRichEdit : public TRichEdit20, public OwnBackgroundChild {
  public:
    explicit ZRichEdit(TComponent* owner);
    ~ZRichEdit() override;

    // Replaces the whole text (see the top of this file): with detect_links the links show in
    // link_colour, underlined; with colour_quotes the quoted lines show in quote_colour; the
    // rest shows in normal_colour. With label_mode the control takes no keys and stays
    // scrolled to its top. The caret goes to the start.
    void LinksSetText(const AnsiString& text, bool detect_links, bool colour_quotes,
                      bool label_mode, TColor normal_colour, TColor quote_colour,
                      TColor link_colour);
    // Replaces ShownText from character position from on with text (from beyond the end
    // appends), formatting the new part only; the selection stays.
    void LinksSetTextFrom(int from, const AnsiString& text, bool detect_links, bool colour_quotes,
                          bool label_mode, TColor normal_colour, TColor quote_colour,
                          TColor link_colour);
    void LinksAppendText(const AnsiString& text, bool detect_links, bool colour_quotes,
                         bool label_mode, TColor normal_colour, TColor quote_colour,
                         TColor link_colour);

    // The link under a client point, or the empty text.
    AnsiString LinkAtPoint(int x, int y);
    int GetTotalCharacters() const { return ShownText.Length(); }
    // The client position of the character at index ((0, 0) without a window).
    void MyGetPosFromChar(TPoint& point, int index);
    // Stops (false) or resumes (true) the window's drawing.
    void AllowDrawing(bool on);
    // Resumes drawing and repaints from the line of index (or of an earlier index asked for
    // since the last paint) down.
    void AllowDrawingAndRepaintFrom(int index);
    void SaveSelection();
    // Puts the saved selection back; an empty saved selection puts the caret at the end.
    void RestoreSelection();
    // Gives the range the colour, underline (and bold) in the default format's face.
    void FormatText(int start, int end, TColor colour, bool underline);
    void FormatText(int start, int end, TColor colour, bool underline, bool bold);
    // The window reports the size its whole text needs (RequestedRect) and nothing else.
    void SetBottomLess();
    // Redraws the control when it and its form are visible.
    void ReSetText();
    // Takes the window away and makes it again (the text survives).
    void MyDestroyHandle();
    void MyCreateHandle();
    void SetCallbacks(const ZRichCallbacks& callbacks);
    // Registers the pop-up menu, its items and the caller's check flags (fixed width,
    // background, text background; each may be null). Nothing is owned.
    void SetPopup(TPopupMenu* menu, const ZRichPopupItems& items, bool* fixed_width,
                  bool* background, bool* text_background);
    // With a registered menu: remembers the link at the client point (PopupLink), binds and
    // sets the items, and shows the menu there. Returns when the menu has closed.
    void RichPopup(int x, int y);
    // The link under the mouse when the pop-up menu was last opened.
    AnsiString PopupLink;

    // Stored only; the window follows when it is made again.
    bool Transparent() const { return transparent_; }
    void SetTransparent(bool on) { transparent_ = on; }
    // Painted behind a transparent control; held by a counted reference (dpicture.h).
    DPictureRef BackPicture;
    bool AlignToForm = true;
    // The painting cycle (see the top of this file); both false when the window is made.
    bool BackgroundDirty = false;
    bool PaintedOnce = false;
    // Switched off by the appearance code around its font changes.
    bool PaintingAllowed = true;

    AnsiString ShownText;
    bool DrawingAllowed = true;
    int RepaintFrom = -1;
    // The size the window last asked for (after SetBottomLess).
    TRect RequestedRect;

    // Shared by every rich edit with links: the counted press (x -1 when none) and whether
    // the program was active at the last mouse move.
    static TPoint LinkMouseDownPoint;
    static bool AppActiveAtLastMove;

    void WndProc(TMessage& message) override;

    bool HasOwnBackground() const override { return BackPicture.Get() != nullptr; }
    void MarkBackgroundDirty() override { BackgroundDirty = true; }

  protected:
    // Clears the painting cycle's flags; a transparent control's window gets
    // WS_EX_TRANSPARENT.
    void CreateParams(TCreateParams& params) override;
    void HandleCreated(const TCreateParams& params) override;

  private:
    struct Formats;
    void Place(int from, int old_end, const AnsiString& text, bool replace);
    void FormatNewPart(int from, const AnsiString& part);
    void InstallHandlers();
    void XRichUndo(TObject* sender);
    void XRichCut(TObject* sender);
    void XRichCopy(TObject* sender);
    void XRichPaste(TObject* sender);
    void XRichDelete(TObject* sender);
    void XRichSelectAll(TObject* sender);
    void XRichLinkCopy(TObject* sender);
    void XRichLinkExistingWindow(TObject* sender);
    void XRichLinkNewWindow(TObject* sender);
    void XRichFind(TObject* sender);
    void XRichFont(TObject* sender);
    void XRichFixedWidth(TObject* sender);
    void XRichBackground(TObject* sender);
    void XRichTextBackground(TObject* sender);
    void XRichKeyDown(TObject* sender, WORD& key, TShiftState shift);
    void XRichMouseMove(TObject* sender, TShiftState shift, int x, int y);
    void XOnKeyDown(TObject* sender, WORD& key, TShiftState shift);
    void RichMouseDown(int x, int y, bool right);
    void RichMouseUp(int x, int y);
    void RichLinkClicked(const AnsiString& link);
    void AddEventMask(DWORD bits);
    bool detect_links_ = false;
    bool colour_quotes_ = false;
    bool label_mode_ = false;
    TColor normal_colour_ = clWindowText;
    TColor quote_colour_ = clWindowText;
    TColor link_colour_ = clBlue;
    bool transparent_ = false;
    bool window_transparent_ = false; // the window was made with WS_EX_TRANSPARENT
    bool bottomless_ = false;
    bool resetting_ = false;
    int saved_start_ = 0;
    int saved_end_ = 0;
    ZRichCallbacks callbacks_;
    TPopupMenu* popup_ = nullptr;
    ZRichPopupItems popup_items_;
    bool* fixed_width_flag_ = nullptr;
    bool* background_flag_ = nullptr;
    bool* text_background_flag_ = nullptr;
};
