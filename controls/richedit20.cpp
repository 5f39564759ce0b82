// The rich edit 2.0 control (see richedit20.h).
#include "controls/richedit20.h"

#include <algorithm>
#include <vector>

#include "controls/linkopen.h"
#include "controls/linktext.h"
#include "platform/vcl/sysutils.h"
#include "platform/win/input.h"

// Wraps the rich edit window's messages for undo, tab stops, insert mode and link clicks, and
// keeps the settings in fields that outlive a window. HandleCreated gives each new window
// multi-level undo if it accepts that mode, then applies the kept tab stops, overwrite mode and
// link detection; RecreateWindow relies on this. A click on a link arrives in WndProc as a
// notification, and OpenClickedAddress reads its text and passes it on to be opened.
TRichEdit20::TRichEdit20(TComponent* owner)
    : TRichEdit(owner), sel_attributes2_(this, TTextAttributes::atSelected),
      def_attributes2_(this, TTextAttributes::atDefaultText), paragraph2_(this) {}

TRichEdit20::~TRichEdit20() = default;

// Calls Handle() for its effect of providing a window. Only EInvalidOperation becomes false; any
// other exception reaches the caller.
bool TRichEdit20::EnsureWindow() {
    try {
        Handle();
        return true;
    } catch (const EInvalidOperation&) {
        return false;
    }
}

bool TRichEdit20::CanUndo() {
    return EnsureWindow() && Perform(EM_CANUNDO, 0, 0) != 0;
}

bool TRichEdit20::Undo() {
    return EnsureWindow() && Perform(EM_UNDO, 0, 0) != 0;
}

void TRichEdit20::SetUndoLimit(int limit) {
    if (!EnsureWindow()) {
        undo_limit_ = limit;
        return;
    }
    // Keeps the window's answer, the limit now in force, rather than the number asked for.
    undo_limit_ = static_cast<int>(Perform(EM_SETUNDOLIMIT, static_cast<WPARAM>(limit), 0));
}

void TRichEdit20::SetMultiUndo(bool on) {
    if (!EnsureWindow()) return;
    // The window answers 0 when it takes a mode; it refuses any change while it holds text.
    text_mode_accepted_ = Perform(EM_SETTEXTMODE, TM_MULTILEVELUNDO, 0) == 0;
    // A refusal leaves multi_undo_ as it was, since the window's mode has not changed.
    if (!text_mode_accepted_) return;
    const bool taken = Perform(EM_SETTEXTMODE, on ? TM_MULTILEVELUNDO : TM_SINGLELEVELUNDO, 0) == 0;
    multi_undo_ = on && taken;
}

void TRichEdit20::SetAutoUrlDetect(bool on) {
    // Stored before the window is asked for, so that a window created by the next line already
    // gets the new value in HandleCreated.
    auto_url_detect_ = on;
    if (!EnsureWindow()) return;
    Perform(EM_AUTOURLDETECT, on ? 1 : 0, 0);
    // The mask is read first so that only the ENM_LINK bit changes; without that bit the window
    // sends no EN_LINK and WndProc sees no clicks.
    const DWORD mask = static_cast<DWORD>(Perform(EM_GETEVENTMASK, 0, 0));
    Perform(EM_SETEVENTMASK, 0, static_cast<LPARAM>(on ? mask | ENM_LINK : mask & ~ENM_LINK));
}

int TRichEdit20::GetTabStops(int* positions) const {
    // Copies the whole array whatever the count, so positions must have room for MAX_TAB_STOPS
    // entries.
    std::copy(tab_stops_, tab_stops_ + MAX_TAB_STOPS, positions);
    return tab_count_;
}

void TRichEdit20::SetTabStops(int count, const int* positions) {
    tab_count_ = std::clamp(count, 0, MAX_TAB_STOPS);
    std::copy(positions, positions + tab_count_, tab_stops_);
    std::fill(tab_stops_ + tab_count_, tab_stops_ + MAX_TAB_STOPS, 0);
    // Does not create a window just for tab stops; without one they wait in the fields for
    // HandleCreated.
    if (!HandleAllocated()) return;
    PARAFORMAT2 format{};
    format.cbSize = sizeof format;
    format.dwMask = PFM_TABSTOPS;
    format.cTabCount = static_cast<SHORT>(tab_count_);
    std::copy(tab_stops_, tab_stops_ + MAX_TAB_STOPS, format.rgxTabs);
    Perform(EM_SETPARAFORMAT, 0, reinterpret_cast<LPARAM>(&format));
}

void TRichEdit20::RecreateWindow() {
    if (!HandleAllocated()) return;
    DestroyHandle();
    EnsureWindow();
}

void TRichEdit20::HandleCreated(const TCreateParams& params) {
    TRichEdit::HandleCreated(params);
    SetMultiUndo(true);
    if (text_mode_accepted_)
        SetUndoLimit(100);
    else
        undo_limit_ = 0;
    if (tab_count_ > 0) {
        // Passes a local copy because SetTabStops writes to tab_stops_, and std::copy must not
        // have its target start inside its source.
        int positions[MAX_TAB_STOPS];
        const int count = GetTabStops(positions);
        SetTabStops(count, positions);
    }
    if (!InsertMode) {
        // The old window overwrote: the new one is told so by the Insert key, whose handling
        // (KeyDown) switches InsertMode back; the event stays silent for it.
        InsertMode = true;
        const TNotifyEvent event = OnInsertChange;
        OnInsertChange = TNotifyEvent();
        Perform(WM_KEYDOWN, VK_INSERT, 0x00510001);
        Perform(WM_KEYUP, VK_INSERT, static_cast<LPARAM>(0xC0510001u));
        OnInsertChange = event;
    }
    SetAutoUrlDetect(auto_url_detect_);
}

void TRichEdit20::KeyDown(WORD& key, TShiftState shift) {
    TRichEdit::KeyDown(key, shift);
    // Insert with a modifier is a different command, such as Shift+Insert for paste, and must not
    // switch the mode.
    if (key != VK_INSERT || (shift & (ssShift | ssCtrl | ssAlt | ssLeft | ssRight | ssMiddle)))
        return;
    InsertMode = !InsertMode;
    if (OnInsertChange) OnInsertChange(this);
}

void TRichEdit20::OpenClickedAddress(const ENLINK& link) {
    CHARRANGE range = link.chrg;
    // EM_GETSELTEXT reads only the selection, so the link has to be selected first; the user's
    // previous selection is lost.
    Perform(EM_EXSETSEL, 0, reinterpret_cast<LPARAM>(&range));
    // A range from 10 to 25 gives 16 bytes, one of them for the terminating zero. The max keeps a
    // reversed range from turning into a huge unsigned size.
    std::vector<char> text(static_cast<size_t>(std::max(0, range.cpMax - range.cpMin)) + 1);
    // The selected text is never longer than its range in bytes.
    Perform(EM_GETSELTEXT, 0, reinterpret_cast<LPARAM>(text.data()));
    OpenClickedLink(NormaliseLink(AnsiString(text.data())));
}

void TRichEdit20::WndProc(TMessage& message) {
    if (message.Msg == CN_NOTIFY) {
        auto* header = reinterpret_cast<const NMHDR*>(message.LParam);
        if (header && header->code == EN_LINK) {
            auto* link = reinterpret_cast<const ENLINK*>(header);
            if (link->msg == WM_LBUTTONDOWN) {
                OpenClickedAddress(*link);
                // A nonzero result tells the control not to process the mouse message itself;
                // other mouse messages over a link go to the base class.
                message.Result = 1;
                return;
            }
        }
    }
    TRichEdit::WndProc(message);
}
