// The new-item ticker (see messagefrom.h).
#include "notify/messagefrom.h"

#include "appearance/colorschemes.h"
#include "appearance/fixform.h"
#include "controls/iedit.h"
#include "lang/langforms.h"
#include "platform/vcl/application.h"
#include "platform/vcl/controls.h"
#include "platform/vcl/forms.h"
#include "platform/vcl/gdi.h"
#include "platform/vcl/timers.h"
#include "platform/win/system.h"
#include "platform/win/wndmgr.h"
#include "runtime/trace.h"
#include "runtime/version.h"

TMessageFrom* MessageFrom = nullptr;

namespace {

constexpr int kShortLimit = 150;
constexpr int kMargin = 1;
// The tick count at which a text was last chosen; 0 makes the next choice due at once.
DWORD new_second_mark = 0;

} // namespace

void ClearMsgFrom(MsgFrom& entry) {
    entry.text = "";
    entry.count = 0;
    entry.highlight = false;
}

// Both steps keep the length within the limit: the cut leaves limit - 3 characters plus three
// dots, so 200 characters at limit 150 become 147 + 3, and each blank replaces one character. The
// limit must be at least 3, or the length of the cut turns negative.
AnsiString MessageShortForm(AnsiString text, int limit) {
    std::string s = text.str();
    if (static_cast<int>(s.size()) > limit) s = s.substr(0, limit - 3) + "...";
    for (char& c : s)
        if (c == '\r' || c == '\n' || c == '\t') c = ' ';
    return AnsiString(s);
}

// With the mark at 5000, a call at 5999 gives false and leaves the mark; a call at 6000 gives true
// and moves it to 6000.
bool IsNewSecond() {
    const DWORD now = GetTickCount();
    if (now < new_second_mark + 1000) return false;
    new_second_mark = now;
    return true;
}

void ClearNewSecond() {
    new_second_mark = 0;
}

TMessageFrom::TMessageFrom(TComponent* owner) : TIForm(owner) {
    QM_TRACE();
    Name = "MessageFrom";
    SetBorderStyle(bsNone);
    SetBounds(392, 338, 448, 85);
    SetColor(clWindowText);
    Font()->SetName("MS Sans Serif");
    Font()->SetHeight(-11);
    OnShow = TNotifyEvent(this, &TMessageFrom::FormShow);
    OnMouseDown = TMouseEvent(this, &TMessageFrom::MouseDown);

    TheLabel = new ILabel(this);
    TheLabel->Name = "TheLabel";
    TheLabel->SetParent(this);
    TheLabel->SetBounds(5, 5, 66, 13);
    TheLabel->SetCaption("Message from");
    TheLabel->SetColor(clBtnFace);
    // The label takes the presses that land on it, so it needs the same handler as the form.
    TheLabel->OnMouseDown = TMouseEvent(this, &TMessageFrom::MouseDown);

    MessageFromTimer = new TTimer(this);
    MessageFromTimer->SetEnabled(false);
    MessageFromTimer->SetInterval(200);
    MessageFromTimer->OnTimer = TNotifyEvent(this, &TMessageFrom::TimerTick);

    SetLeft(-5000);
    SetWidth(999);
    // Needs the timer made above, which it stops.
    ClearAll();
    HideMessageFrom();
    SetCaption(AnsiString(ProgramName()) + " (New Message From)");
    DoLang(true);
}

TMessageFrom::~TMessageFrom() {
    MessageFromTimer->SetEnabled(false);
    // Only the ticker held in the global pointer clears it; destroying another instance leaves it
    // alone.
    if (MessageFrom == this) MessageFrom = nullptr;
}

void TMessageFrom::CreateParams(TCreateParams& params) {
    TIForm::CreateParams(params);
    params.ExStyle |= WS_EX_TOOLWINDOW | WS_EX_TOPMOST;
    params.WndParent = GetDesktopWindow();
}

void TMessageFrom::DoLang(bool) {
    if (!lang_do_change()) return;
    GuiAppearanceFixForm(this);
    // Set after GuiAppearanceFixForm, so the popup colours are the last ones applied.
    TheLabel->SetColor(ColorPopupBackground());
    SetColor(ColorPopupText());
}

// The class library's own showing (Show, Visible) never displays the strip; the system
// layer reports the ticker's own ShowWindow as a showing too, which is let through.
void TMessageFrom::FormShow(TObject*) {
    if (!showing_window_) HideMessageFrom();
}

void TMessageFrom::MouseDown(TObject*, TMouseButton, TShiftState, int, int) {
    if (ClickCallback) ClickCallback(this);
}

const std::vector<MsgFrom>& TMessageFrom::List(int sign) const {
    return sign < 0 ? negative_ : sign > 0 ? positive_ : zero_;
}

std::vector<MsgFrom>& TMessageFrom::ListFor(int id) {
    return id < 0 ? negative_ : id > 0 ? positive_ : zero_;
}

// The entry takes its number of showings now, so changing the count fields later does not affect
// it. While another text shows, the new one waits its turn; when the strip is hidden,
// GetCurrentMessage chooses at once.
void TMessageFrom::AddMessage(int id, AnsiString text) {
    QM_TRACE();
    MsgFrom entry;
    entry.text = MessageShortForm(text, kShortLimit);
    entry.count = id < 0 ? negative_count : id > 0 ? positive_count : zero_count;
    entry.highlight = id > 0;
    ListFor(id).push_back(entry);
    ReDraw();
}

void TMessageFrom::RemoveMessage(int id, AnsiString text) {
    QM_TRACE();
    // Set even when the text is not found; the next tick then moves on without waiting for the
    // second to end.
    invalidate_ = true;
    const AnsiString short_text = MessageShortForm(text, kShortLimit);
    std::vector<MsgFrom>& list = ListFor(id);
    for (size_t i = 0; i < list.size(); ++i) {
        if (list[i].text.str() != short_text.str()) continue;
        // Only the first match goes, so a text added twice needs two removals. position_ may now
        // lie past the end, which GetNextMessage corrects.
        list.erase(list.begin() + static_cast<long>(i));
        ReDraw();
        return;
    }
}

void TMessageFrom::ClearAll() {
    showing_ = false;
    invalidate_ = true;
    negative_.clear();
    zero_.clear();
    positive_.clear();
    MessageFromTimer->SetEnabled(false);
    HideMessageFrom();
    position_ = 0;
}

void TMessageFrom::HideMessageFrom() {
    // Asking for Handle() would create the window, so one that does not exist yet is not made just
    // to be hidden.
    if (HandleAllocated()) ShowWindow(Handle(), SW_HIDE);
    SetLeft(-5000);
}

// Says whether the entry may show and uses up one showing: a count of 1 gives true and becomes 0,
// after which the answer is false. A negative count is never lowered.
bool TMessageFrom::TestMsg(MsgFrom& entry) {
    if (entry.count == 0) return false;
    if (entry.count > 0) --entry.count;
    return true;
}

// One position serves all three lists and is set back to 0 for a list too short for it. With three
// entries and p = 1 the order tried is 2, 0, 1, so the last shown repeats only when no other has
// showings left. A lower list is reached only when those before it have none. An empty text as
// result means nothing is left.
MsgFrom TMessageFrom::GetNextMessage() {
    invalidate_ = false;
    int p = position_;
    for (std::vector<MsgFrom>* list : {&positive_, &zero_, &negative_}) {
        const int n = static_cast<int>(list->size());
        if (n == 0) continue;
        if (p >= n) p = 0;
        // The entries after p first, then from the start up to p itself.
        for (int step = 1; step <= n; ++step) {
            const int i = (p + step) % n;
            if (TestMsg((*list)[i])) {
                position_ = i;
                return (*list)[i];
            }
        }
    }
    position_ = p + 1;
    return MsgFrom{};
}

void TMessageFrom::GetCurrentMessage() {
    // Clearing the mark makes IsNewSecond true, which brings a choice at once after a removal or a
    // hidden spell. Otherwise current_ stays until its second is over; being a copy, it does not
    // depend on the list.
    if (invalidate_ || !showing_) ClearNewSecond();
    if (IsNewSecond()) {
        current_ = GetNextMessage();
        if (current_.text.IsEmpty()) {
            showing_ = false;
            return;
        }
    }
    showing_ = true;
    TheLabel->SetCaption(" " + current_.text + " ");
    TheLabel->Font()->SetColor(current_.highlight ? ColorImportantWindowText() : ColorPopupText());
}

// Places the window as well as building the region, using the label's present size, so the caption
// must be set before. Region coordinates count from the window's corner, which is also the label's
// origin as the form has no border. With the label at left 5 and 100 wide, x0 is 4 and w is 102; a
// work area ending at 1920 gives Left 1814, and 1814 + 4 + 102 is 1920 again.
HRGN TMessageFrom::MakeTheRegion() {
    RECT work{};
    int right, bottom;
    if (SystemParametersInfo(SPI_GETWORKAREA, 0, &work, 0)) {
        right = work.right;
        bottom = work.bottom;
    } else {
        right = Screen->DesktopLeft() + Screen->DesktopWidth();
        bottom = Screen->DesktopTop() + Screen->DesktopHeight();
    }
    const int x0 = TheLabel->Left() - kMargin;
    const int y0 = TheLabel->Top() - kMargin;
    const int w = TheLabel->Width() + 2 * kMargin;
    const int h = TheLabel->Height() + 2 * kMargin;
    SetTop(bottom - h - y0);
    SetLeft(right - w - x0);
    return CreateRoundRectRgn(x0, y0, x0 + w + 1, y0 + h + 1, 2 * kMargin, 2 * kMargin);
}

void TMessageFrom::ShowMessageFrom() {
    QM_TRACE();
    GetCurrentMessage();
    if (!showing_) {
        MessageFromTimer->SetEnabled(false);
        HideMessageFrom();
        return;
    }
    MessageFromTimer->SetEnabled(true);
    // A disabled window gets no mouse input, so the strip is enabled again at each showing to keep
    // its click working.
    EnableWindow(Handle(), TRUE);
    // The window is moved and cut to shape before it is shown. Once set, the region belongs to the
    // system and must not be deleted here.
    SetWindowRgn(Handle(), MakeTheRegion(), TRUE);
    // Without this mark FormShow would take the showing for one by the class library and hide the
    // strip again.
    showing_window_ = true;
    ShowWindow(Handle(), SW_SHOWNOACTIVATE);
    showing_window_ = false;
    constexpr UINT flags = SWP_NOACTIVATE | SWP_NOMOVE | SWP_NOSIZE;
    // Leaving the top-most band and entering it again puts the strip above the other top-most
    // windows; the flags keep its place, its size and the focus as they are.
    SetWindowPos(Handle(), HWND_NOTOPMOST, 0, 0, 0, 0, flags);
    SetWindowPos(Handle(), HWND_TOPMOST, 0, 0, 0, 0, flags);
}

// Runs every 200 ms while a text shows, though most ticks only redraw the same text. The tick that
// finds nothing left stops the timer through ShowMessageFrom.
void TMessageFrom::TimerTick(TObject*) {
    EnableWindow(Handle(), TRUE);
    ShowMessageFrom();
}

TIForm* MessageFromCreate() {
    QM_TRACE();
    // Application owns the form and frees it; the destructor then sets MessageFrom back to null.
    MessageFrom = new TMessageFrom(Application);
    return MessageFrom;
}
