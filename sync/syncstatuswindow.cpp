// The status strips and the sync status window (see syncstatuswindow.h).
#include "sync/syncstatuswindow.h"

#include "appearance/fixform.h"
#include "appearance/fonts.h"
#include "appearance/popupmenu.h"
#include "controls/ibutton.h"
#include "controls/icheckbox.h"
#include "controls/iedit.h"
#include "controls/ipanel.h"
#include "controls/istatusbar.h"
#include "lang/langforms.h"
#include "lang/layout.h"
#include "platform/vcl/application.h"
#include "platform/vcl/extctrls.h"
#include "platform/vcl/textmeasure.h"
#include "platform/win/wndmgr.h"
#include "prefs/store/preferences.h"
#include "runtime/desktop.h"
#include "runtime/log.h"
#include "runtime/modal.h"
#include "runtime/scheduler.h"
#include "runtime/statusbar.h"
#include "runtime/trace.h"
#include "runtime/translate.h"
#include "shell/startmodules.h"
#include "shell/startup.h"
#include "shell/upgradewindow.h"
#include "shell/windowregistry.h"
#include "sync/session.h"
#include "sync/syncstate.h"

#include <algorithm>
#include <vector>

// Keeps the strips of all registered windows, and the sync status window, in step with the
// session. A notice from the session reaches NoticeHeard: a status change runs through
// SyncStatusDisplay, which sets captions and widths strip by strip, while a tick merely asks for
// the dots to be painted again. Clicks go the other way, from a strip's handlers into the session,
// the scheduler or the preferences. The list of strips, the calendar window's pointer and the
// listening flag are shared by all of this without a lock. Windows must take their strip out
// before their controls are deleted, and following must stop before the sync status window is
// freed.
TSyncStatus* SyncStatus = nullptr;

namespace {

// The entries hold borrowed pointers, and the loops over them cannot tell a deleted control from a
// live one. Their order means nothing, since a removal moves the last entry.
std::vector<SyncStatusStruct> strips;
TIForm* calendar_form = nullptr;
// True while NoticeHeard is subscribed. It keeps a second start from subscribing twice, and it
// also decides whether QuillmateFindSyncStatus may make the window.
bool listening = false;

void StripPaint(void*, TObject* sender) {
    auto* box = dynamic_cast<TPaintBox*>(sender);
    if (box) SyncIconDraw(box, box->Canvas());
}

// A click on the dot cancels the running command.
void StripDotClick(void*, TObject*) {
    QM_TRACE();
    SyncCancel();
}

// The button offers the next useful action; a button without a caption does nothing.
void StripButtonClick(void*, TObject* sender) {
    QM_TRACE();
    auto* button = dynamic_cast<IButton*>(sender);
    // A button without a caption stays Visible and merely has width 0 (see SyncCaptionsDo), so the
    // width has to be tested as well.
    if (!button || !button->Visible() || button->Width() == 0) return;
    QuillmateForceNextConnection();
    if (SyncRequiredPrefsSet()) {
        CalendarClosePop();
        SyncDoNextPendingOperation();
        return;
    }
    if (QuillmatePreferencesForm()) OpenWindow(QuillmatePreferencesForm());
    if (StartupModuleHooks().set_account_page) StartupModuleHooks().set_account_page();
}

void StripTextDoubleClick(void*, TObject*) {
    QM_TRACE();
    SyncStatusWindowOpen();
}

// The delayed calls of the window: shown one second after ShowSyncStatus, closed one second
// after the session became synchronised.
void ShowSyncStatusNow(void*, TObject*) {
    QM_TRACE();
    // Asked again here because a second has passed since the request, and the session may have
    // finished in it.
    if (SyncIsSynchronized()) return;
    OpenWindow(QuillmateFindSyncStatus());
}

void ShowSyncStatusHideNow(void*, TObject*) {
    QM_TRACE();
    // Looks at the SyncStatus pointer instead of calling QuillmateFindSyncStatus, which could make
    // a window just to close it. The state is tested again since a new command may have started
    // during the second.
    if (SyncIsSynchronized() && SyncStatus) QuillCloseWindow(SyncStatus);
}

// Held as constants so that CallMeIn and CallMeCancel are given the same event; a waiting call is
// found again by it.
const TNotifyEvent kShowNow(&ShowSyncStatusNow, nullptr);
const TNotifyEvent kHideNow(&ShowSyncStatusHideNow, nullptr);

// The window is looked up before the display is updated, so a window made by this very change
// already gets its caption and width. Cancelling before asking again restarts the wait:
// synchronised at 0.0 s and changed again at 0.6 s, the window closes at 1.6 s. With the
// preference off, a call still waiting is cancelled and none replaces it.
void StatusChangedHeard() {
    TSyncStatus* window = QuillmateFindSyncStatus();
    SyncStatusDisplay();
    if (SyncIsSynchronized() && window && window->Visible()) {
        CallMeCancel(kHideNow, nullptr);
        if (Preferences && Preferences->sync_status_close_when_done) CallMeIn(kHideNow, 1, nullptr);
    }
    if (window) window->StatusChanged();
}

void NoticeHeard(void*, int kind) {
    if (kind == kSyncNoticeStatus) {
        StatusChangedHeard();
    } else if (kind == kSyncNoticeTick) {
        // Ticks also come while nothing runs; only state 2 has a moving dot, so the others need no
        // repaint.
        if (SyncState() == 2) SyncIconsDraw();
    }
}

// Needs every control to exist already. The strip's own controls are not in the list because
// SyncStatusStripBuild has named them.
void SetNames(TSyncStatus* w) {
    w->Name = "SyncStatus";
    const std::pair<TComponent*, const char*> names[] = {
        {w->BottomPanel, "BottomPanel"},
        {w->IPanel2, "IPanel2"},
        {w->Status, "Status"},
        {w->CloseButton, "CloseButton"},
        {w->CloseCheckbox, "CloseCheckbox"},
    };
    for (const auto& [control, name] : names)
        control->Name = name;
}

} // namespace

int SyncStatusMeasure::Of(IStaticText* control, const AnsiString& shown) {
    TFont* font = control->Font();
    // Widths hold for one font only. A change of name, height, style or resolution voids both
    // entries before they are searched.
    if (font->Name() != font_name || font->Height() != font_height ||
        font->Style().Bits() != font_style || font->PixelsPerInch != font_ppi) {
        widths[0] = widths[1] = -1;
        font_name = font->Name();
        font_height = font->Height();
        font_style = font->Style().Bits();
        font_ppi = font->PixelsPerInch;
    }
    // The width is tested first: an unused entry holds an empty text, which would match an empty
    // status and return -1 as its width.
    for (int i = 0; i < 2; ++i)
        if (widths[i] >= 0 && texts[i] == shown) return widths[i];
    // The older measurement is dropped and the newer moves to second place. A hit does not reorder
    // them: after A and B, showing A again and then measuring C leaves C and B.
    texts[1] = texts[0];
    widths[1] = widths[0];
    texts[0] = shown;
    widths[0] = TextWidth(control, font, shown, false) + 5;
    return widths[0];
}

// The spacer takes 2 of the panel's 23 pixels, which leaves 21 for the frame. Positions and widths
// given here are only a start, with the text from 24 to 201 and the button from 202 to 277 in a
// strip of 280; SyncCaptionsDo works out the widths from the real texts. The controls belong to
// owner, so the returned struct is just a set of pointers.
SyncStatusStripControls SyncStatusStripBuild(TComponent* owner, IPanel* bottom) {
    SyncStatusStripControls c;
    c.strip = LayoutPanel(owner, bottom, alLeft, 23);
    c.strip->SetWidth(280);
    c.strip->Name = "StatusPanel2";
    c.spacer = LayoutPanel(owner, c.strip, alTop, 2);
    c.spacer->Name = "BottomSpacerPanel";
    c.frame = LayoutPanel(owner, c.strip, alClient, 21);
    c.frame->SetBevelInner(bvLowered);
    c.frame->Name = "StatusPanel";

    c.dot = new TPaintBox(owner);
    c.dot->SetParent(c.frame);
    c.dot->SetBounds(6, 2, 10, 16);
    c.dot->SetAnchors(TAnchors() << akLeft << akTop << akBottom);
    c.dot->Name = "StatusPaintBox";

    c.text = new IStaticText(owner);
    c.text->SetParent(c.frame);
    // The width is set by SyncCaptionsDo, which may make it narrower than the text; a control that
    // sized itself would undo that.
    c.text->SetAutoSize(false);
    c.text->SetBounds(24, 1, 177, 17);
    c.text->SetAnchors(TAnchors() << akLeft << akTop << akBottom);
    c.text->SetShowHint(true);
    c.text->SetParentColor(true);
    c.text->Name = "StatusStaticText";
    c.text->SetCaption(alang_get("Status:"));

    c.button = new IButton(owner);
    c.button->SetParent(c.frame);
    c.button->SetBounds(202, 2, 75, 17);
    c.button->SetAnchors(TAnchors() << akTop << akRight << akBottom);
    c.button->Name = "StatusButton";
    c.button->SetCaption(alang_get("Retry"));
    return c;
}

void SyncStatusStripFit(IPanel* bottom, const SyncStatusStripControls& c, TFont* font) {
    if (!bottom || !c.frame) return;
    // A line of 13 pixels asks for 21 and stays at 23; a line of 20 gives 28.
    bottom->SetHeight(std::max(23, GetLineHeight(font) + 8));
    // Read after the panel's new height, because the frame fills what the spacer leaves of it. At
    // 23 pixels the frame has 21 and the controls get 19.
    const int inner = std::max(0, c.frame->Height() - 2);
    c.text->SetBounds(c.text->Left(), 1, c.text->Width(), inner);
    c.button->SetBounds(c.button->Left(), 1, c.button->Width(), inner);
    c.dot->SetBounds(c.dot->Left(), 1, c.dot->Width(), inner);
    // The fix-up gives the text the scheme's text colour; behind it lies the frame's colour.
    c.text->SetParentColor(true);
}

void SyncStatusWindowOpen() {
    QM_TRACE();
    CallMeCancel(kShowNow, nullptr);
    // Null while the display is not being followed and no window was made; then there is nothing
    // to open.
    if (TSyncStatus* window = QuillmateFindSyncStatus()) OpenWindow(window);
}

// Any of the controls may be null and is then left out. A window should register once, since
// SyncStatusRemove takes out a single entry.
void SyncStatusAdd(TIForm* form, TPaintBox* paint_box, IPanel* panel, IStaticText* status_text,
                   IButton* button) {
    QM_TRACE();
    SyncStatusStruct strip;
    strip.form = form;
    strip.paint_box = paint_box;
    strip.panel = panel;
    strip.status_text = status_text;
    strip.button = button;
    strips.push_back(strip);
    if (paint_box) {
        paint_box->OnPaint = TNotifyEvent(&StripPaint, nullptr);
        paint_box->OnClick = TNotifyEvent(&StripDotClick, nullptr);
    }
    if (status_text) status_text->OnDblClick = TNotifyEvent(&StripTextDoubleClick, nullptr);
    if (button) button->OnClick = TNotifyEvent(&StripButtonClick, nullptr);
    const SyncStatusTexts& now = SyncStatusNow();
    if (panel && status_text && button)
        SyncCaptionsDo(now.button, now.status, panel, status_text, button,
                       form != calendar_form || !Preferences ||
                           Preferences->store_calendar_on_server);
}

// Stops at the first match. When that is the last entry, it is assigned to itself and then popped.
void SyncStatusRemove(TIForm* form) {
    for (size_t i = 0; i < strips.size(); i++)
        if (strips[i].form == form) {
            // The last entry takes the freed place.
            strips[i] = strips.back();
            strips.pop_back();
            break;
        }
    // Otherwise a later window at the same address would be taken for the calendar window.
    if (form == calendar_form) calendar_form = nullptr;
}

void SyncStatusWindowsFreeAll() {
    strips.clear();
    calendar_form = nullptr;
}

int SyncStatusStripCount() {
    return static_cast<int>(strips.size());
}

// Changes nothing on screen by itself; the next SyncCaptionsSet applies the calendar window's
// rule.
void SyncStatusSetCalendarForm(TIForm* form) {
    calendar_form = form;
}

void SyncIconDraw(TPaintBox* paint_box, TCanvas* canvas) {
    if (!paint_box || !canvas) return;
    // A box 16 pixels high puts the dot at 3, one of 19 at 4.
    const int top = paint_box->Height() / 2 - 5;
    const int state = SyncState(), step = SyncSubState();
    dmsg("CalendarIconDraw %d,%d", state, step);
    if (state == 2) {
        // Yellow at step 0, green at step 5, and back by step 9.
        StatusDrawIconDo(canvas, step, static_cast<TColor>(0x008000), static_cast<TColor>(0x00FFFF),
                         0, top);
    } else {
        StatusDrawIconDo2(canvas, 0, top, state == 1 ? clLime : clRed);
    }
}

void SyncIconsDraw() {
    for (const SyncStatusStruct& strip : strips)
        if (strip.form && strip.form->Visible() && strip.paint_box) strip.paint_box->Invalidate();
}

// For a text of 120 pixels and a button of 75, status_width is 125 and the strip wants 230. A
// strip of 280 is over 260 and shrinks to 230; one of 250 stays, leaving room for 145, and the
// text keeps its 125. Under a parent only 200 wide the strip gets 200 and the text is cut to 95.
void SyncCaptionsDo(AnsiString button_text, AnsiString status_text, IPanel* panel,
                    IStaticText* status_control, IButton* button, bool visible,
                    SyncStatusMeasure* measured) {
    if (!panel || !status_control || !button) return;
    const int status_width =
        measured ? measured->Of(status_control, status_text)
                 : TextWidth(status_control, status_control->Font(), status_text, false) + 5;

    button->SetCaption(button_text);
    if (button_text.IsEmpty()) {
        button->SetWidth(0);
    } else {
        ControlFixSize(button);
        button->SetLeft(panel->Width() - 5 - button->Width());
    }
    // Read only now, since ControlFixSize sizes the button to the caption just set, and both the
    // strip's width and the text's depend on it.
    const int button_width = button->Width();

    TWinControl* parent = panel->Parent();
    int wanted = std::min(status_width + button_width + 30, parent ? parent->Width() : 1000);
    if (!visible) wanted = 0;
    const int was = panel->Width();
    // The test for 0 is needed for hiding: a strip of 30 pixels or less would otherwise count as
    // close enough to 0 and stay in view.
    if (was < wanted || was > wanted + 30 || wanted == 0) {
        dmsg("xSet Width to %d was %d", wanted, was);
        panel->SetWidth(wanted);
    }
    // The text's width follows from the strip's, set once: the session reports its state at
    // every command and progress line, mostly with the texts already shown, and a setting
    // that changes nothing costs nothing.
    const int room = panel->Width() - button_width - 30;
    // A hidden strip has width 0, which makes room negative; the text then gets 0.
    status_control->SetWidth(room < status_width ? std::max(0, room) : status_width);
    status_control->SetCaption(status_text);
    // The hint carries the whole text, which is how a narrowed status can still be read.
    if (status_control->Hint() != status_text || !status_control->ShowHint()) {
        status_control->SetHint(status_text);
        status_control->SetShowHint(true);
    }
    // Placed a second time because the strip's width may have changed since: in a strip of 230, a
    // button of 75 stands at 150.
    button->SetLeft(panel->Width() - 5 - button_width);
}

void SyncCaptionsSet(AnsiString button_text, AnsiString status_text, AnsiString detail_text) {
    if (Upgrade) Upgrade->SetProgressMessage(detail_text);
    // By reference, not by copy: the measured widths are written back into the entry, and a copy
    // would lose them after each call.
    for (SyncStatusStruct& strip : strips) {
        bool visible = true;
        if (calendar_form && strip.form == calendar_form)
            visible = Preferences && Preferences->store_calendar_on_server;
        SyncCaptionsDo(button_text, status_text, strip.panel, strip.status_text, strip.button,
                       visible, &strip.measured);
    }
}

// The strips come first because HoldStatus compares the text's need with the width its control has
// just been given.
void SyncStatusDisplay() {
    const SyncStatusTexts& now = SyncStatusNow();
    SyncCaptionsSet(now.button, now.status, now.detail);
    SyncIconsDraw();
    // The plain pointer is read so that showing a state never makes the window. It is still null
    // while the constructor runs DoLang, so the unfinished window is not touched from here.
    if (TSyncStatus* window = SyncStatus) {
        window->SetCaption(now.detail.IsEmpty() ? alang_get("Synchronized with server")
                                                : now.detail);
        window->HoldStatus(now.button, now.status);
    }
}

void SyncStatusDoubleRightClick() {
    if (!Preferences) return;
    PopupClear();
    PopupAddPrefCheckOption(alang_get("Show extra status information"),
                            &Preferences->sync_extra_info);
    PopupShow();
}

// The strip is registered last, after DoLang has settled fonts and heights, because registering at
// once measures the text and sets the widths.
TSyncStatus::TSyncStatus(TComponent* owner) : TIForm(owner) {
    SetCaption("SyncStatus");
    SetWidth(629);
    SetHeight(96);
    Font()->SetName("MS Sans Serif");
    Font()->SetHeight(-11);

    BottomPanel = LayoutPanel(this, this, alBottom, 23);
    strip_ = SyncStatusStripBuild(this, BottomPanel);
    StatusPanel2 = strip_.strip;
    BottomSpacerPanel = strip_.spacer;
    StatusPanel = strip_.frame;
    StatusPaintBox = strip_.dot;
    StatusStaticText = strip_.text;
    StatusButton = strip_.button;
    IPanel2 = LayoutPanel(this, BottomPanel, alClient, 23);

    Status = new IStatusBar(this);
    Status->SetParent(IPanel2);
    Status->SetAlign(alClient);
    Status->SetSimplePanel(true);

    CloseButton = new IButton(this);
    CloseButton->SetParent(this);
    CloseButton->SetBounds(4, 8, 75, 25);
    CloseCheckbox = new ICheckBox(this);
    CloseCheckbox->SetParent(this);
    CloseCheckbox->SetBounds(108, 12, 509, 17);

    SetNames(this);
    // Set here as well as in DoLang, which returns before its captions when lang_do_change() is
    // false.
    CloseButton->SetCaption(alang_get("Close"));
    CloseCheckbox->SetCaption(alang_get("Automatically close when synchronized"));

    CloseButton->OnClick = TNotifyEvent(this, &TSyncStatus::CloseButtonClick);
    CloseCheckbox->OnClick = TNotifyEvent(this, &TSyncStatus::CloseCheckboxClick);
    OnShow = TNotifyEvent(this, &TSyncStatus::FormShow);

    DoLang(true);
    SyncStatusAdd(this, StatusPaintBox, StatusPanel2, StatusStaticText, StatusButton);
}

// Covers deletion by the owner as well as by SyncStatusFree: neither the list of strips nor the
// global pointer is left pointing at a deleted window. Another instance's pointer is not cleared.
TSyncStatus::~TSyncStatus() {
    SyncStatusRemove(this);
    if (SyncStatus == this) SyncStatus = nullptr;
}

void TSyncStatus::CreateParams(TCreateParams& params) {
    // The base class fills in params first; the changes after it add to its extended style and
    // replace its parent.
    TIForm::CreateParams(params);
    params.ExStyle |= WS_EX_APPWINDOW;
    params.WndParent = GetDesktopWindow();
}

void TSyncStatus::DoLang(bool) {
    QM_TRACE();
    if (!lang_do_change()) return;
    // The fix-up goes first, since it would undo the heights SyncStatusStripFit sets. The captions
    // come before ControlsAlign, so that it works with the new texts.
    GuiAppearanceFixForm(this);
    StatusStaticText->SetCaption(alang_get("Status:"));
    StatusButton->SetCaption(alang_get("Retry"));
    CloseButton->SetCaption(alang_get("Close"));
    CloseCheckbox->SetCaption(alang_get("Automatically close when synchronized"));
    status_fix_font(Status);
    ControlsAlign(CloseButton, CloseCheckbox, nullptr);
    SyncStatusStripFit(BottomPanel, strip_, Font());
    // The strip's texts are the session's, not the design's.
    if (SyncStatusStripCount() > 0) SyncStatusDisplay();
}

void TSyncStatus::HoldStatus(AnsiString button_text, AnsiString status_text) {
    // Positive when the control is narrower than the text needs. A need of 700 in a control of 500
    // gives 200, and a window of 629 goes to 829, moved 100 pixels to the left.
    const int short_by = held_.Of(StatusStaticText, status_text) - StatusStaticText->Width();
    if (short_by <= 0) return;
    const RECT area = GetDesktopDimensions();
    // Capped at the work area's width, which also keeps the upper limit of the clamp below from
    // falling under its lower one.
    const int width = std::min<int>(area.right - area.left, Width() + short_by);
    if (width <= Width()) return;
    // Wider about the same middle, within the work area.
    const int left = std::clamp<int>(Left() - (width - Width()) / 2, area.left, area.right - width);
    SetBounds(left, Top(), width, Height());
    // The strip was sized to the narrower window, so its widths are worked out again now that its
    // parent has more room.
    SyncCaptionsDo(button_text, status_text, StatusPanel2, StatusStaticText, StatusButton, true,
                   &held_);
}

void TSyncStatus::FormShow(TObject*) {
    QM_TRACE();
    SyncStatusChangedDo();
    SyncStatusDisplay();
    // Setting the box from code can raise its click event; while the counter is above 0,
    // CloseCheckboxClick ignores it and does not save the preferences.
    setting_++;
    CloseCheckbox->SetChecked(Preferences && Preferences->sync_status_close_when_done);
    setting_--;
    MySetFocus(StatusButton);
}

void TSyncStatus::CloseCheckboxClick(TObject*) {
    if (setting_ > 0 || !Preferences) return;
    Preferences->sync_status_close_when_done = CloseCheckbox->Checked();
    Preferences->Save();
}

void TSyncStatus::CloseButtonClick(TObject*) {
    QM_TRACE();
    QuillCloseWindow(this);
}

// An open window found in the registered list wins over the global pointer. The window is made
// only while the display is followed, so a late caller during shutdown gets null instead of a new
// window.
TSyncStatus* QuillmateFindSyncStatus() {
    if (AList<TIForm*>* windows = QuillmateGetWindows()) {
        TSyncStatus* found = nullptr;
        for (int i = 0; i < windows->Count() && !found; i++)
            found = dynamic_cast<TSyncStatus*>(windows->Item(i));
        // The list is handed over to the caller, so it is deleted on both outcomes, before the
        // result is tested.
        delete windows;
        if (found) return found;
    }
    if (!listening) return SyncStatus;
    if (!SyncStatus) {
        dmsg("Creating it");
        SyncStatusCreate();
        CentreToDesktop(SyncStatus);
        LangFormCreated(SyncStatus, TDoLangEvent(SyncStatus, &TSyncStatus::DoLang), "SyncStatus");
    }
    return SyncStatus;
}

void ShowSyncStatus() {
    QM_TRACE();
    // Leaves a single call waiting, so repeated requests open the window one second after the last
    // of them.
    CallMeCancel(kShowNow, nullptr);
    CallMeIn(kShowNow, 1, nullptr);
}

TIForm* SyncStatusCreate() {
    QM_TRACE();
    if (!SyncStatus) SyncStatus = new TSyncStatus(Application);
    return SyncStatus;
}

void SyncStatusFree() {
    QM_TRACE();
    // A status change later in the shutdown must not make the window again.
    SyncStatusDisplayStop();
    // Both delayed calls are taken back before the window is deleted; one that came later would
    // have no window to act on.
    CallMeCancel(kShowNow, nullptr);
    CallMeCancel(kHideNow, nullptr);
    if (SyncStatus && SyncStatus->Visible()) QuillCloseWindow(SyncStatus);
    // The destructor takes the window's strip out of the list, so the list has to be usable until
    // here and is cleared afterwards. Deleting null does nothing.
    delete SyncStatus;
    SyncStatus = nullptr;
    SyncStatusWindowsFreeAll();
}

void SyncStatusDisplayStart() {
    if (listening) return;
    listening = true;
    SyncStateNotice().Add(ListenerList<int>::Listener(&NoticeHeard, nullptr));
}

void SyncStatusDisplayStop() {
    if (!listening) return;
    listening = false;
    // Built from the same function and null pointer as in SyncStatusDisplayStart, so that the list
    // can match the entry to remove.
    SyncStateNotice().Remove(ListenerList<int>::Listener(&NoticeHeard, nullptr));
}
