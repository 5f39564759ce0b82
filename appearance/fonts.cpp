// Fonts (see fonts.h).
#include "appearance/fonts.h"

#include <algorithm>
#include <cstring>

#include "appearance/applyappearance.h"
#include "appearance/background.h"
#include "appearance/colorschemes.h"
#include "appearance/pictures.h"
#include "appearance/popupmenu.h"
#include "controls/icombobox.h"
#include "controls/istatusbar.h"
#include "foundation/wholechars.h"
#include "platform/vcl/fontfamilies.h"
#include "platform/vcl/forms.h"
#include "platform/vcl/hints.h"
#include "platform/vcl/richedit.h"
#include "platform/vcl/stdctrls.h"
#include "platform/vcl/sysutils.h"
#include "platform/win/wndmgr.h"
#include "runtime/log.h"
#include "runtime/translate.h"

// Turns a stored choice of family and size into the fonts that forms, hints and controls use. The
// setters only record a request. FontChangeCheck compares it with what was last applied, rebuilds
// WorkFont from BaseFont, copies it into CurrentFont and stores the pixel height apart in
// FontHeight, and FontFixForm then hands both to a form. The first form given to FontFixForm
// creates the font objects, so FontChangeCheck has no effect before it. The rest lists the
// installed families, fills and reads the two preference boxes and fits single controls.
AList<AnsiString> FontNames;
AList<AnsiString> FixedPitchFontNames;
AnsiString DefaultFixedPitchFontName;
const int FontSizeChoices[kFontSizeChoiceCount] = {6,  7,  8,  9,  10, 11, 12, 14,
                                                   16, 18, 20, 22, 24, 26, 28, 36};

namespace {

// The requested pair, while AppliedFontName and AppliedFontSize hold the pair in force.
// FontChangeCheck acts only when the two pairs differ.
AnsiString CurrentFontName;
int CurrentFontSize = 0;
AnsiString AppliedFontName;
int AppliedFontSize = 0;
// In pixels, negative for a character height; 0 means not worked out yet, and GetFontSize then
// fills in the default.
int FontHeight = 0;
bool FontSizeFixed = false;
// Borrowed: the first fixed form's own font, so that a font change reaches that form too.
// When that form is destroyed, its font goes with it, and the current font becomes the copy
// below, which follows every change made here.
TFont* CurrentFont = nullptr;
// The form whose font CurrentFont borrows, or null once that form is gone. Notification compares
// against it.
TComponent* CurrentFontForm = nullptr;
// Owned: made once by FontsInit and reused if that runs again, because CurrentFont may be pointing
// at it.
TFont* KeptFont = nullptr;
// Owned: the base font with the applied family.
TFont* WorkFont = nullptr;
// Owned: the first form's designed font.
TFont* BaseFont = nullptr;

constexpr int kFallbackHeight = -11;
constexpr int kLargestDefaultHeight = -16;
constexpr const char* kNoFonts = "Could not find any installed fonts";

int FontCallback(const LOGFONTA* font, const TEXTMETRICA*, DWORD, LPARAM) {
    AnsiString name = font->lfFaceName;
    FontNames.Add(name);
    // The low four bits carry the pitch and the high four the family class, so 0x31 masks to 1,
    // which is FIXED_PITCH.
    if ((font->lfPitchAndFamily & 0x0F) == FIXED_PITCH) FixedPitchFontNames.Add(name);
    // A non-zero result tells the system to go on with the next family.
    return 1;
}

// The font's family in a character format's face field: at most 31 bytes, cut before a
// UTF-8 character that would not fit whole.
void CopyFace(char (&face)[32], const AnsiString& name) {
    const size_t n = static_cast<size_t>(WholeCharactersLength(name.c_str(), sizeof face - 1));
    std::memcpy(face, name.c_str(), n);
    face[n] = '\0';
}

// The place of the first entry equal to the name (exact comparison), or -1.
int IndexIn(const AList<AnsiString>& list, const AnsiString& name) {
    for (int i = 0; i < list.Count(); i++)
        if (list.Get(i) == name) return i;
    return -1;
}

// Told when the form that lends the current font is destroyed: the current font then becomes
// the kept copy, so that no later form copies a freed font. (A test of the form's address
// against the screen's list would take a new form made at the same address for the old one.)
class CurrentFontWatch : public TComponent {
  public:
    CurrentFontWatch() : TComponent(nullptr) {}

  protected:
    void Notification(TComponent* component, TOperation operation) override {
        TComponent::Notification(component, operation);
        if (operation != opRemove || component != CurrentFontForm) return;
        // From here on CurrentFont and KeptFont are one object, so FontChangeCheck changes the
        // copy directly and KeepCurrentFont has nothing to do.
        if (CurrentFont != KeptFont) CurrentFont = KeptFont;
        CurrentFontForm = nullptr;
    }
};

// Made on first use and not deleted, so a form destroyed late in the program's exit can still
// notify it.
CurrentFontWatch& Watch() {
    static CurrentFontWatch* const watch = new CurrentFontWatch;
    return *watch;
}

// Ends the watch on the former form before starting the new one, so only one form is watched at a
// time. Null just ends the watch.
void WatchCurrentFontForm(TCustomForm* form) {
    if (CurrentFontForm) Watch().RemoveFreeNotification(CurrentFontForm);
    CurrentFontForm = form;
    if (form) Watch().FreeNotification(form);
}

void KeepCurrentFont() {
    if (CurrentFont != KeptFont) KeptFont->Assign(CurrentFont);
}

} // namespace

int DefaultFontSize() {
    NONCLIENTMETRICS metrics{};
    metrics.cbSize = sizeof metrics;
    if (!SystemParametersInfo(SPI_GETNONCLIENTMETRICS, sizeof metrics, &metrics, 0))
        return kFallbackHeight;
    int height = metrics.lfMessageFont.lfHeight;
    // Also catches positive values, which are cell heights rather than character heights. A height
    // of -13 passes both tests unchanged, while -20 becomes -16.
    if (height >= -5) return kFallbackHeight;
    if (height < kLargestDefaultHeight) return kLargestDefaultHeight;
    return height;
}

void SetFontSize(int points) {
    FontSizeFixed = points != 0;
    // 12 points at 96 pixels per inch give -(12 * 96 / 72) = -16. 0 points give 0, the unset mark,
    // so the next GetFontSize works out the default.
    FontHeight = -MulDiv(points, Screen->PixelsPerInch(), 72);
}

int GetFontSize() {
    if (FontHeight == 0) FontHeight = DefaultFontSize();
    return FontHeight;
}

bool ResetFontSize() {
    // A size chosen by the user outranks the desktop's, so a settings change leaves it alone.
    if (FontSizeFixed) return false;
    int height = DefaultFontSize();
    if (height == FontHeight) return false;
    FontHeight = height;
    return true;
}

void SetCurrentFontName(AnsiString name) {
    CurrentFontName = name;
}
void SetCurrentFontSize(int points) {
    CurrentFontSize = points;
}
AnsiString GetCurrentFontName() {
    return CurrentFontName;
}
int GetCurrentFontSize() {
    return CurrentFontSize;
}
AnsiString GetCurrentFont2Name() {
    return GetCurrentFontName();
}
int GetCurrentFont2Size() {
    return GetCurrentFontSize();
}

bool FontChangeCheck() {
    if (!WorkFont) return false;
    AnsiString name = GetCurrentFontName();
    int size = GetCurrentFontSize();
    if (size == AppliedFontSize && name == AppliedFontName) return false;
    AppliedFontName = name;
    AppliedFontSize = size;
    // Starts again from the designed font, so that an empty name brings back the designed family
    // instead of leaving the previous choice in place.
    WorkFont->Assign(BaseFont);
    if (!name.IsEmpty()) WorkFont->SetName(name);
    // The size goes into FontHeight, not into WorkFont, which still has its designed height here.
    // FontFixForm puts the height on forms, and GetPrefFont puts the size on WorkFont.
    SetFontSize(size);
    CurrentFont->Assign(WorkFont);
    KeepCurrentFont();
    AssignFonts(WorkFont);
    PopupMenuItemHeightReCalculate();
    return true;
}

bool CustomFontsEnabled() {
    return !AppliedFontName.IsEmpty() || FontSizeFixed;
}

TFont* GetCurrentFont() {
    return CurrentFont;
}

void FontsInit(TForm* form) {
    HDC dc = CreateDC("DISPLAY", nullptr, nullptr, nullptr);
    InitFontList(dc);
    if (dc) DeleteDC(dc);
    CurrentFont = form->Font();
    WatchCurrentFontForm(form);
    delete WorkFont;
    delete BaseFont;
    if (!KeptFont) KeptFont = new TFont;
    WorkFont = new TFont;
    WorkFont->Assign(CurrentFont);
    BaseFont = new TFont;
    BaseFont->Assign(CurrentFont);
    SetFontSize(0);
    // Marks the defaults as applied, so a choice stored before this point still counts as a change
    // at the next FontChangeCheck.
    AppliedFontName = "";
    AppliedFontSize = 0;
    AssignFonts(CurrentFont);
    CurrentFont->Assign(WorkFont);
    KeepCurrentFont();
}

void AssignFonts(TFont* font) {
    SetHintFont(font);
}

void FontFixForm(TForm* form) {
    if (!form) return;
    if (!CurrentFont) {
        // The first form lends its font and leaves here, so its own height stays as designed on
        // this call.
        FontsInit(form);
        return;
    }
    if (CurrentFont != form->Font()) form->Font()->Assign(CurrentFont);
    // Must follow the copy, which brings CurrentFont's height with it.
    form->Font()->SetHeight(GetFontSize());
}

// Returns the shared WorkFont, not a copy: callers assign from it, and a change made through the
// pointer would reach later users.
TFont* GetPrefFont(int) {
    if (!WorkFont) return nullptr;
    if (AppliedFontSize != 0) WorkFont->SetSize(AppliedFontSize);
    return WorkFont;
}

TFont* GetMessageFont() {
    return GetPrefFont(0);
}

void FontsFixRichEdit(TRichEdit* control) {
    if (!control || !WorkFont) return;
    TFont* font = GetPrefFont(static_cast<int>(control->Tag));
    if (AppliedFontSize == 0 && AppliedFontName.IsEmpty()) {
        if (control->Parent()) {
            // Assign copies the colour too, so the control's own is saved and put back.
            TColor colour = control->Font()->Color();
            control->Font()->Assign(control->Parent()->Font());
            control->Font()->SetColor(colour);
        }
        control->ParentFont = true;
        return;
    }
    control->Font()->Assign(font);
    control->ParentFont = false;
    control->Font()->SetColor(ColorGetIndex(3));

    CHARFORMATA format{};
    format.cbSize = sizeof format;
    control->Perform(EM_GETCHARFORMAT, SCF_DEFAULT, reinterpret_cast<LPARAM>(&format));
    // The format was read whole; narrowing the mask makes the write below touch the face, and the
    // size if one is applied, while colours and styles in the text stay.
    format.dwMask = CFM_FACE;
    if (AppliedFontSize != 0) {
        format.dwMask |= CFM_SIZE;
        // Rich edit heights are in twentieths of a point, so 12 points become 240.
        format.yHeight = font->Size() * 20;
    }
    CopyFace(format.szFaceName, font->Name());
    control->Perform(EM_SETCHARFORMAT, SCF_ALL, reinterpret_cast<LPARAM>(&format));
}

void FontsFixMemo(TMemo* memo) {
    if (!memo) return;
    TFont* font = GetPrefFont(static_cast<int>(memo->Tag));
    if (!font) return;
    memo->Font()->Assign(font);
    memo->Font()->SetColor(ColorGetIndex(3));
}

void status_fix_font(TStatusBar* bar) {
    if (!bar) return;
    if (CustomFontsEnabled()) {
        if (!AppliedFontName.IsEmpty()) bar->Font()->SetName(AppliedFontName);
        int height = GetFontSize();
        bar->Font()->SetHeight(height);
        // The height is negative, so subtracting it adds: -16 gives a bar of 26 pixels.
        bar->SetHeight(10 - height);
    } else {
        bar->SetHeight(20);
    }
    if (auto* themed = dynamic_cast<IStatusBar*>(bar); themed && !themed->OnDrawPanel)
        themed->OnDrawPanel = TDrawPanelEvent(themed, &IStatusBar::MyDrawStatusPanel);
}

int FontItemHeightFor(const TEXTMETRICA& metrics) {
    // Internal leading up to 3 adds nothing; a height of 20 with a leading of 5 gives 20 + 2 = 22.
    int extra = metrics.tmInternalLeading - 3;
    return metrics.tmHeight + (extra > 0 ? extra : 0);
}

int FontItemHeight(TFont* font) {
    HDC dc = CreateDC("DISPLAY", nullptr, nullptr, nullptr);
    TEXTMETRICA metrics{};
    bool read = false;
    if (dc && font) {
        HGDIOBJ old = SelectObject(dc, font->Handle());
        read = GetTextMetrics(dc, &metrics);
        // The font is deselected before the context is deleted, as the system requires.
        SelectObject(dc, old);
    }
    if (dc) DeleteDC(dc);
    if (!read) {
        emsg("GetTextMetrics Failed-");
        return 16;
    }
    return FontItemHeightFor(metrics);
}

void InitFontList(HDC dc) {
    FontNames.Clear();
    FixedPitchFontNames.Clear();
    DefaultFixedPitchFontName = "";
    EnumFontFamilies(dc, nullptr, FontCallback, 0);
    // Keeps both lists from being empty, which the Get(0) at the end relies on.
    if (FontNames.Count() == 0) FontNames.Add(kNoFonts);
    if (FixedPitchFontNames.Count() == 0) FixedPitchFontNames = FontNames;
    if (FixedPitchFontNames.Contains("Courier New")) {
        DefaultFixedPitchFontName = "Courier New";
        return;
    }
    for (int i = 0; i < FixedPitchFontNames.Count(); i++)
        if (FixedPitchFontNames.Get(i).Pos("Courier") > 0) {
            DefaultFixedPitchFontName = FixedPitchFontNames.Get(i);
            return;
        }
    DefaultFixedPitchFontName = FixedPitchFontNames.Get(0);
}

namespace {

// FontComboDrawItem as a box's OnDrawItem.
void DrawFamilyItem(void*, TWinControl* control, int index, const TRect& rect,
                    TOwnerDrawState state) {
    FontComboDrawItem(control, index, rect, state);
}

} // namespace

void FontComboDrawItem(TWinControl* control, int index, const TRect& rect, TOwnerDrawState state) {
    auto* box = dynamic_cast<IComboBox*>(control);
    // An owner-drawn box can ask for index -1 when nothing is selected.
    if (!box || index < 0 || index >= box->Items()->Count()) return;
    const AnsiString family = box->Items()->Get(index);
    TCanvas* canvas = box->Canvas();
    ComboColorFix(canvas, state, control, rect);
    TFont* font = canvas->Font();
    // Read after ComboColorFix, so the colour put back at the end is the one that call left.
    const TColor colour = font->Color();
    font->SetName(family);
    font->SetHeight(box->ItemHeight);
    if (!box->Enabled()) font->SetColor(ColorUnimportantTextAreaText());
    canvas->TextOut(rect.Left + 2, rect.Top, family);
    font->SetColor(colour);
}

void FillFonts(TCustomComboBox* name_box, TCustomComboBox* size_box, AnsiString name, int size,
               bool fixed_pitch) {
    if (name_box) {
        name_box->SetStyle(csOwnerDrawFixed);
        name_box->OnDrawItem = TDrawItemEvent(&DrawFamilyItem, nullptr);
        name_box->Items()->Clear();
        if (fixed_pitch) {
            if (name.IsEmpty()) name = DefaultFixedPitchFontName;
            for (int i = 0; i < FixedPitchFontNames.Count(); i++)
                name_box->Items()->Add(FixedPitchFontNames.Get(i));
            // Selects the first item beforehand, so a name that is not found leaves it selected.
            name_box->SetItemIndex(0);
            int at = IndexIn(FixedPitchFontNames, name);
            if (at >= 0) name_box->SetItemIndex(at);
        } else {
            name_box->Items()->Add(alang_get("Windows Default"));
            for (int i = 0; i < FontNames.Count(); i++)
                name_box->Items()->Add(FontNames.Get(i));
            name_box->SetItemIndex(0);
            int at = IndexIn(FontNames, name);
            // One further on, because "Windows Default" takes place 0.
            if (at >= 0) name_box->SetItemIndex(at + 1);
        }
    }
    if (size_box) {
        size_box->Items()->Clear();
        size_box->Items()->Add(alang_get("Default"));
        for (int choice : FontSizeChoices)
            size_box->Items()->Add(IntToStr(choice));
        size_box->SetItemIndex(0);
        // "Default" is no number and reads as 0, so size 0 matches it. Size 12 selects item 7, and
        // 13 matches nothing and leaves item 0.
        for (int i = 0; i < size_box->Items()->Count(); i++)
            if (StrToIntDef(size_box->Items()->Strings(i), 0) == size) size_box->SetItemIndex(i);
    }
}

void ParseFonts(TCustomComboBox* name_box, TCustomComboBox* size_box, AnsiString& name, int& size) {
    name = name_box ? name_box->Text() : AnsiString();
    // Compares with the translation in force now, so the boxes must have been filled in the same
    // language.
    if (name == alang_get("Windows Default")) name = "";
    size = size_box ? StrToIntDef(size_box->Text(), 0) : 0;
}

void GuiFontsAndColorsFreeAll() {
    FontNames.Clear();
    FixedPitchFontNames.Clear();
    DefaultFixedPitchFontName = "";
    ColorSchemes.Clear();
    EditedColorSchemes.Clear();
    FreePictureCache();
    BackgroundImageDataFree(&CurrentBackgroundImageData);
}

void FontsForget() {
    CurrentFontName = "";
    CurrentFontSize = 0;
    AppliedFontName = "";
    AppliedFontSize = 0;
    FontHeight = 0;
    FontSizeFixed = false;
    // Cleared before KeptFont is freed, since it may point there. A null CurrentFont also makes
    // the next FontFixForm initialise afresh.
    CurrentFont = nullptr;
    WatchCurrentFontForm(nullptr);
    delete KeptFont;
    KeptFont = nullptr;
    delete WorkFont;
    WorkFont = nullptr;
    delete BaseFont;
    BaseFont = nullptr;
    FontNames.Clear();
    FixedPitchFontNames.Clear();
    DefaultFixedPitchFontName = "";
}

AnsiString GetAppliedFontName() {
    return AppliedFontName;
}

// Still owned here: the pointer is stale after FontsInit or FontsForget, so fetch it anew for each
// use.
TFont* GetWorkFont() {
    return WorkFont;
}
