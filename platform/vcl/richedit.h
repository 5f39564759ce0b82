// The class library's rich edit: a text box whose characters carry their own colour, weight,
// underline and link mark, driven by the rich edit window messages (EM_...) that the
// program's rich edits send. It behaves as the API's rich edit 2.0 window, over a Qt
// QTextEdit.
//
// Positions: a character position counts the bytes of the control's UTF-8 text, with one
// position per line break (a text set with CR LF or CR line breaks holds "\n" for each). So
// the positions of a text that the program keeps as it put it into the window (without CR)
// are the window's positions. Text reads back with CR LF line breaks.
//
// Messages handled (all others go to the edit's default handling):
//   WM_SETTEXT (the whole text, plain, in the default character format; no undo step),
//   WM_SETREDRAW, EM_GETSEL (WParam and LParam may point to DWORDs; the answer packs start
//   and end in 16-bit halves), EM_SETSEL (start -1 removes the selection; end -1 is the end
//   of the text), EM_EXGETSEL and EM_EXSETSEL (LParam CHARRANGE*), EM_REPLACESEL (LParam the
//   text), EM_GETSELTEXT (LParam a buffer large enough; gives the length), EM_SETCHARFORMAT
//   and EM_GETCHARFORMAT (WParam SCF_SELECTION, SCF_ALL or SCF_DEFAULT; LParam a CHARFORMATA
//   or CHARFORMAT2A told apart by cbSize), EM_CHARFROMPOS (LParam POINTL* in client
//   coordinates), EM_POSFROMCHAR (WParam the position; the answer packs x and y in unsigned
//   16-bit halves), EM_LINEINDEX (WParam a display line, -1 the caret's), EM_SCROLL (SB_PAGEUP,
//   SB_PAGEDOWN, SB_LINEUP, SB_LINEDOWN), EM_SCROLLCARET, EM_GETEVENTMASK and
//   EM_SETEVENTMASK (which gives the old mask), EM_AUTOURLDETECT, EM_SETUNDOLIMIT (gives the
//   limit taken), EM_CANUNDO, EM_UNDO, EM_SETTEXTMODE (0 when taken: only while the window
//   holds no text), EM_SETPARAFORMAT (tab stops of a PARAFORMAT2), EM_SETREADONLY.
//
// Notifications come back to the control's own WndProc as CN_NOTIFY (LParam the record), as
// the class library reflects them, while the event mask asks for them:
//   - ENM_MOUSEEVENTS: EN_MSGFILTER (a MSGFILTER) for each mouse message the window gets
//     (moves, presses, releases), before the window acts on it; a non-zero Result keeps the
//     message from the window.
//   - ENM_LINK with automatic URL detection: EN_LINK (an ENLINK) for a press, release or
//     move over a detected address, with the address's range; a non-zero Result keeps the
//     message from the window. Detected addresses are those that begin with "http://",
//     "https://", "ftp://", "mailto:", "file:", "www." or "ftp." after a blank or a line
//     start, and run to the next blank or line break; they show underlined.
//   - ENM_REQUESTRESIZE: EN_REQUESTRESIZE (a REQRESIZE) with the rectangle the whole text
//     needs (the control's width, the text's height) whenever that height changes, and once
//     when EM_REQUESTRESIZE asks.
//
// OnChange fires when the text changes (set by code, typed or replaced), not when formats
// change or a new window shows the text.
//
// Keys: the Insert key (without Shift, Ctrl or Alt) switches the window between inserting and
// overwriting typed characters; a new window inserts.
//
// Where the layer departs from the API, and why:
//   - Positions count UTF-8 bytes (the program's text form), not UTF-16 units.
//   - EM_SETUNDOLIMIT 0 switches undo off; any other limit is taken as given, but Qt's
//     document keeps every step while undo is on (it offers no limit).
//   - EM_SETTEXTMODE accepts the undo modes only; TM_SINGLELEVELUNDO and TM_MULTILEVELUNDO
//     both keep Qt's many-step undo.
//   - EM_POSFROMCHAR knows the edit-control form only (the rich edit 1.0 form, with a POINTL,
//     is not offered: there is no 1.0 window here).
//   - Text read back (WM_GETTEXT) is plain: formatting stays in the window only, and a
//     re-created window shows the text in the default format.
#pragma once

#include "platform/vcl/commdlg.h"
#include "platform/vcl/forms.h"
#include "platform/vcl/stdctrls.h"

constexpr UINT EM_GETSEL = 0x00B0;
constexpr UINT EM_SETSEL = 0x00B1;
constexpr UINT EM_SCROLL = 0x00B5;
constexpr UINT EM_SCROLLCARET = 0x00B7;
constexpr UINT EM_LINEINDEX = 0x00BB;
constexpr UINT EM_REPLACESEL = 0x00C2;
constexpr UINT EM_CANUNDO = 0x00C6;
constexpr UINT EM_UNDO = 0x00C7;
constexpr UINT EM_SETREADONLY = 0x00CF;
constexpr UINT EM_POSFROMCHAR = 0x00D6;
constexpr UINT EM_CHARFROMPOS = 0x00D7;
constexpr UINT EM_EXGETSEL = WM_USER + 52;
constexpr UINT EM_EXSETSEL = WM_USER + 55;
constexpr UINT EM_GETCHARFORMAT = WM_USER + 58;
constexpr UINT EM_GETEVENTMASK = WM_USER + 59;
constexpr UINT EM_GETSELTEXT = WM_USER + 62;
constexpr UINT EM_REQUESTRESIZE = WM_USER + 65;
constexpr UINT EM_SETCHARFORMAT = WM_USER + 68;
constexpr UINT EM_SETEVENTMASK = WM_USER + 69;
constexpr UINT EM_SETPARAFORMAT = WM_USER + 71;
constexpr UINT EM_SETUNDOLIMIT = WM_USER + 82;
constexpr UINT EM_SETTEXTMODE = WM_USER + 89;
constexpr UINT EM_AUTOURLDETECT = WM_USER + 91;

constexpr UINT EN_MSGFILTER = 0x0700;
constexpr UINT EN_REQUESTRESIZE = 0x0701;
constexpr UINT EN_LINK = 0x070B;

constexpr DWORD ENM_NONE = 0;
constexpr DWORD ENM_CHANGE = 0x00000001;
constexpr DWORD ENM_KEYEVENTS = 0x00010000;
constexpr DWORD ENM_MOUSEEVENTS = 0x00020000;
constexpr DWORD ENM_REQUESTRESIZE = 0x00040000;
constexpr DWORD ENM_LINK = 0x04000000;

constexpr WPARAM SCF_DEFAULT = 0x0000;
constexpr WPARAM SCF_SELECTION = 0x0001;
constexpr WPARAM SCF_ALL = 0x0004;

constexpr DWORD CFM_BOLD = 0x00000001;
constexpr DWORD CFM_ITALIC = 0x00000002;
constexpr DWORD CFM_UNDERLINE = 0x00000004;
constexpr DWORD CFM_STRIKEOUT = 0x00000008;
constexpr DWORD CFM_LINK = 0x00000020;
constexpr DWORD CFM_SUBSCRIPT = 0x00030000; // both script bits
constexpr DWORD CFM_SUPERSCRIPT = CFM_SUBSCRIPT;
constexpr DWORD CFM_BACKCOLOR = 0x04000000;
constexpr DWORD CFM_FACE = 0x20000000;
constexpr DWORD CFM_COLOR = 0x40000000;
constexpr DWORD CFM_SIZE = 0x80000000;

constexpr DWORD CFE_BOLD = 0x00000001;
constexpr DWORD CFE_ITALIC = 0x00000002;
constexpr DWORD CFE_UNDERLINE = 0x00000004;
constexpr DWORD CFE_STRIKEOUT = 0x00000008;
constexpr DWORD CFE_LINK = 0x00000020;
constexpr DWORD CFE_SUBSCRIPT = 0x00010000;
constexpr DWORD CFE_SUPERSCRIPT = 0x00020000;
constexpr DWORD CFE_AUTOBACKCOLOR = CFM_BACKCOLOR;
constexpr DWORD CFE_AUTOCOLOR = CFM_COLOR;

constexpr WPARAM TM_SINGLELEVELUNDO = 4;
constexpr WPARAM TM_MULTILEVELUNDO = 8;
constexpr DWORD PFM_TABSTOPS = 0x00000010;
constexpr int MAX_TAB_STOPS = 32;

constexpr WPARAM SB_LINEUP = 0;
constexpr WPARAM SB_LINEDOWN = 1;
constexpr WPARAM SB_PAGEUP = 2;
constexpr WPARAM SB_PAGEDOWN = 3;

struct CHARRANGE {
    LONG cpMin;
    LONG cpMax; // -1: the end of the text
};

struct POINTL {
    LONG x;
    LONG y;
};

// The character format (cbSize 60). yHeight is in twips (1/20 point).
struct CHARFORMATA {
    UINT cbSize;
    DWORD dwMask;
    DWORD dwEffects;
    LONG yHeight;
    LONG yOffset;
    COLORREF crTextColor;
    BYTE bCharSet;
    BYTE bPitchAndFamily;
    char szFaceName[32];
};
static_assert(sizeof(CHARFORMATA) == 60);

// The 2.0 character format (cbSize 84): the 1.0 record and the background colour.
struct CHARFORMAT2A {
    UINT cbSize;
    DWORD dwMask;
    DWORD dwEffects;
    LONG yHeight;
    LONG yOffset;
    COLORREF crTextColor;
    BYTE bCharSet;
    BYTE bPitchAndFamily;
    char szFaceName[32];
    WORD wWeight;
    SHORT sSpacing;
    COLORREF crBackColor;
    DWORD lcid;
    DWORD dwReserved;
    SHORT sStyle;
    WORD wKerning;
    BYTE bUnderlineType;
    BYTE bAnimation;
    BYTE bRevAuthor;
    BYTE bReserved1;
};
static_assert(sizeof(CHARFORMAT2A) == 84);

// The 2.0 paragraph format (cbSize 188); only the tab stops are read here.
struct PARAFORMAT2 {
    UINT cbSize;
    DWORD dwMask;
    WORD wNumbering;
    WORD wEffects;
    LONG dxStartIndent;
    LONG dxRightIndent;
    LONG dxOffset;
    WORD wAlignment;
    SHORT cTabCount;
    LONG rgxTabs[MAX_TAB_STOPS]; // twips
    LONG dySpaceBefore;
    LONG dySpaceAfter;
    LONG dyLineSpacing;
    SHORT sStyle;
    BYTE bLineSpacingRule;
    BYTE bOutlineLevel;
    WORD wShadingWeight;
    WORD wShadingStyle;
    WORD wNumberingStart;
    WORD wNumberingStyle;
    WORD wNumberingTab;
    WORD wBorderSpace;
    WORD wBorderWidth;
    WORD wBorders;
};
static_assert(sizeof(PARAFORMAT2) == 188);

struct MSGFILTER {
    NMHDR nmhdr;
    UINT msg;
    WPARAM wParam;
    LPARAM lParam;
};

struct ENLINK {
    NMHDR nmhdr;
    UINT msg;
    WPARAM wParam;
    LPARAM lParam;
    CHARRANGE chrg;
};

struct REQRESIZE {
    NMHDR nmhdr;
    RECT rc;
};

class TRichEdit;

// The character attributes of a rich edit's selected text (SCF_SELECTION) or of its default
// text (SCF_DEFAULT), read and written through EM_GETCHARFORMAT and EM_SETCHARFORMAT. Each
// access makes the rich edit's window when it has none; without a window (the control has no
// parent) nothing is sent and reads give the zeroed record's values.
class TTextAttributes : public TPersistent {
  public:
    enum TAttributeType { atSelected = 0, atDefaultText = 1 };
    TTextAttributes(TRichEdit* rich_edit, TAttributeType type);

    TColor Color();
    void SetColor(TColor color); // clWindowText: the automatic colour
    TFontStyles Style();
    void SetStyle(TFontStyles style);
    AnsiString Name();
    void SetName(const AnsiString& name);
    int Size(); // points
    void SetSize(int points);
    // Copies colour, style, name and size from other attributes.
    void Assign(TPersistent* source) override;

  protected:
    // A zeroed record with its size: 60 bytes here, 84 in a subclass for the 2.0 record.
    virtual void InitFormat(CHARFORMAT2A& format);
    // Reads or writes the record for the selected or the default text.
    void GetAttributes(CHARFORMAT2A& format);
    void SetAttributes(CHARFORMAT2A& format);
    TRichEdit* rich_edit_;
    TAttributeType type_;
};

// The paragraph attributes of a rich edit (the class library's holder; nothing is read or
// written through it here).
class TParaAttributes : public TPersistent {
  public:
    explicit TParaAttributes(TRichEdit* rich_edit) : rich_edit_(rich_edit) {}

  protected:
    TRichEdit* rich_edit_;
};

class TRichEdit : public TCustomEdit {
  public:
    explicit TRichEdit(TComponent* owner);
    ~TRichEdit() override;

    // Applied when the window is made (HideScrollBars false keeps the vertical bar shown;
    // HideSelection false keeps the selection shown without the focus).
    bool HideScrollBars = true;
    bool HideSelection = true;
    TScrollStyle ScrollBars() const { return scroll_bars_; }
    void SetScrollBars(TScrollStyle s);
    bool WordWrap() const { return word_wrap_; }
    void SetWordWrap(bool on);
    // Where every paragraph's lines stand: at the left edge, centred or at the right edge.
    TAlignment Alignment() const { return alignment_; }
    void SetAlignment(TAlignment alignment);
    // bsSingle (the default) draws the sunken frame; bsNone none (any other value counts as
    // bsSingle).
    TFormBorderStyle BorderStyle() const { return border_style_; }
    void SetBorderStyle(TFormBorderStyle style);

    // The selection in character positions (see the top of this file); 0 without a window.
    int SelStart();
    int SelLength();
    AnsiString SelText();
    void SelectAll();
    void ClearSelection();
    void CopyToClipboard();
    void CutToClipboard();
    void PasteFromClipboard();
    // Whether typed characters replace those after the caret (the Insert key's mode).
    bool OverwriteMode() const;
    TTextAttributes* SelAttributes() { return &sel_attributes_; }
    TTextAttributes* DefAttributes() { return &def_attributes_; }
    TParaAttributes* Paragraph() { return &paragraph_; }

  protected:
    QWidget* CreateWidget(QWidget* parent_widget) override;
    void ApplyToWidget() override;
    void SaveFromWidget() override;
    AnsiString GetText() const override;
    void TextChanged() override;
    void DefaultHandler(TMessage& message) override;

  private:
    struct Window;
    // Sends a notification to the control's own WndProc; gives its Result.
    LRESULT Notify(UINT code, NMHDR& header);
    // Puts text_ into the window in the default format (a new window does so without
    // firing OnChange).
    void PushText();
    // Gives the window the frame and the paragraph alignment.
    void ApplyLook();
    bool MouseFilter(TMessage& message);
    void DocumentChanged();
    void HeightMayHaveChanged();
    std::unique_ptr<Window> rich_;
    TTextAttributes sel_attributes_;
    TTextAttributes def_attributes_;
    TParaAttributes paragraph_;
    TScrollStyle scroll_bars_ = ssBoth;
    bool word_wrap_ = true;
    TAlignment alignment_ = taLeftJustify;
    TFormBorderStyle border_style_ = bsSingle;
    bool setting_text_ = false;
};
