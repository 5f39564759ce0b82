// What a person sees of the session's state: the status strips at the bottom of windows and
// the sync status window, a small window of its own that shows the same strip.
//
// A strip is a paint box with a coloured dot (red: not synchronised, lime: synchronised,
// pulsing from yellow to green and back once a second: synchronising), the status text and a
// button that offers the next useful action ("Preferences", "Synchronize", none while
// synchronising or synchronised). A window registers its strip with SyncStatusAdd; the strip
// does not own the controls. The display follows the session's notice (SyncStateNotice):
// every status change sets the texts and widths of all strips and the caption of the sync
// status window; every tick redraws the dots while synchronising.
//
// Widths (SyncCaptionsDo): the status text is as wide as its text plus 5 pixels; the button
// is sized to its caption, 5 pixels from the strip's right edge, and has width 0 without a
// caption; the strip wants text + button + 30 pixels (at most its parent's width, 0 when the
// strip is not to be seen). A strip grows at once but shrinks only when it is more than 30
// pixels too wide, so that it does not jump at every small change of the text; a text wider
// than what is left is narrowed to fit.
//
// Clicks: on the dot, the running command is cancelled (SyncCancel); on the button (unless it
// has width 0), the next connection skips the connected-to-internet test and, with the
// account set, the connection is closed and the scheduler runs; without it the preferences
// window opens on its account page. A double click on the status text opens the sync status
// window, which shows the state and its reason in a window of its own.
//
// The sync status window (TSyncStatus) exists, hidden, from the first status change after
// SyncStatusDisplayStart; it is centred on the desktop, as wide as its status text needs (a
// refused version's or a server's long message read whole), has its own taskbar button, and
// opens one second after ShowSyncStatus unless the session is synchronised by then. With the
// preference sync_status_close_when_done on (its check box "Automatically close when
// synchronized"), it closes one second after the session becomes synchronised; a change
// within that second starts the second again.
//
// User-interface thread only.
#pragma once

#include "controls/iform.h"
#include "platform/vcl/ansistring.h"

class IButton;
class ICheckBox;
class IPanel;
class IStaticText;
class IStatusBar;
class TCanvas;
class TComponent;
class TFont;
class TPaintBox;

// The widths of the two status texts last measured in a control's font, so that a text shown
// again is not measured again (the strips of windows in other fonts take turns with the
// measuring canvas, whose cache holds one font's texts). Two, since the status takes turns
// between "Synchronizing" and "Synchronized" at every command of a burst of transfers.
struct SyncStatusMeasure {
    AnsiString texts[2];      // the last measured first
    int widths[2] = {-1, -1}; // -1: nothing measured yet
    AnsiString font_name;
    int font_height = 0;
    unsigned font_style = 0;
    int font_ppi = 0;
    // TextWidth of the text in the control's font (not bold), plus 5.
    int Of(IStaticText* control, const AnsiString& text);
};

// One registered strip.
struct SyncStatusStruct {
    TIForm* form = nullptr;
    TPaintBox* paint_box = nullptr;
    IPanel* panel = nullptr;
    IStaticText* status_text = nullptr;
    IButton* button = nullptr;
    SyncStatusMeasure measured;
};

// The controls of a strip, as every window that shows one builds it at the left of its bottom
// panel: the strip's part of the panel ("StatusPanel2", 280 pixels wide at first), a 2-pixel
// spacer ("BottomSpacerPanel") over the sunken frame ("StatusPanel"), in which stand the dot
// ("StatusPaintBox"), the status text ("StatusStaticText", "Status:") and the button
// ("StatusButton", "Retry", kept at the frame's right edge).
struct SyncStatusStripControls {
    IPanel* strip = nullptr;
    IPanel* spacer = nullptr;
    IPanel* frame = nullptr;
    TPaintBox* dot = nullptr;
    IStaticText* text = nullptr;
    IButton* button = nullptr;
};
// Builds a strip owned by owner at the left of bottom, the window's bottom panel.
SyncStatusStripControls SyncStatusStripBuild(TComponent* owner, IPanel* bottom);
// Fits the bottom panel and its strip to the window's font, after the appearance fix-up of a
// translation or a new scheme: the panel keeps its design height of 23 pixels, or a line of
// the font plus 8 for a larger font, and the dot, the text and the button take all the height
// inside the frame (the fix-up alone leaves a line plus 4, in which the button and the text
// lose their bottom). The text shows what lies behind it, so that the scheme's text colour is
// read on the scheme's own window colour, not on a grey of its own.
void SyncStatusStripFit(IPanel* bottom, const SyncStatusStripControls& strip, TFont* font);
// Opens the sync status window now, whatever the state: a double click on a strip's text asks
// for it, to see what the state is and why.
void SyncStatusWindowOpen();

// Registers a strip and takes over the paint box's OnPaint and OnClick, the status text's
// OnDblClick (the sync status window opens) and the button's OnClick; the strip shows the
// state at once.
void SyncStatusAdd(TIForm* form, TPaintBox* paint_box, IPanel* panel, IStaticText* status_text,
                   IButton* button);
// Forgets the strip of a window (nothing when it has none).
void SyncStatusRemove(TIForm* form);
// Forgets every strip.
void SyncStatusWindowsFreeAll();
// The registered strips, for tests.
int SyncStatusStripCount();

// Draws the dot of the display state into the paint box's canvas: a 10-pixel circle at the
// left edge, its top at half the box's height minus 5.
void SyncIconDraw(TPaintBox* paint_box, TCanvas* canvas);
// Redraws the dot of every strip whose window is visible.
void SyncIconsDraw();
// Sets the texts of every strip (the calendar window's strip is seen only with
// store_calendar_on_server on; see SyncStatusSetCalendarForm) and of the upgrade window.
void SyncCaptionsSet(AnsiString button_text, AnsiString status_text, AnsiString detail_text);
// Sets the texts and widths of one strip (see above); the status text's width is taken from
// `measured` when given (the strip's own, kept between calls), else measured anew.
void SyncCaptionsDo(AnsiString button_text, AnsiString status_text, IPanel* panel,
                    IStaticText* status_control, IButton* button, bool visible,
                    SyncStatusMeasure* measured = nullptr);
// Shows the state now held (SyncStatusNow) in every strip and in the window's caption.
void SyncStatusDisplay();
// The window whose strip follows store_calendar_on_server (the calendar window; null: none).
void SyncStatusSetCalendarForm(TIForm* form);

// The strip's pop-up menu: "Show extra status information" bound to sync_extra_info.
void SyncStatusDoubleRightClick();

class TSyncStatus : public TIForm {
  public:
    explicit TSyncStatus(TComponent* owner);
    ~TSyncStatus() override;
    void DoLang(bool) override;
    void StatusChanged() {}
    // The strip is what this window is for: when the status text is wider than the strip can
    // be, the window grows (about its middle, within the desktop's work area) until the text
    // is whole, and never shrinks for a shorter one.
    void HoldStatus(AnsiString button_text, AnsiString status_text);

    IPanel* BottomPanel;
    IPanel* StatusPanel2;
    IPanel* IPanel2;
    IPanel* BottomSpacerPanel;
    IPanel* StatusPanel;
    TPaintBox* StatusPaintBox;
    IStaticText* StatusStaticText;
    IButton* StatusButton;
    IStatusBar* Status;
    IButton* CloseButton;
    ICheckBox* CloseCheckbox;

  protected:
    // Its own taskbar button, a child of the desktop.
    void CreateParams(TCreateParams& params) override;

  private:
    void FormShow(TObject* sender);
    void CloseButtonClick(TObject* sender);
    void CloseCheckboxClick(TObject* sender);
    int setting_ = 0; // above 0 while FormShow sets the check box
    SyncStatusStripControls strip_;
    SyncStatusMeasure held_;
};

// The one sync status window (null until made).
extern TSyncStatus* SyncStatus;

// The sync status window, made (hidden, centred, registered for translation as "c") when
// there is none.
TSyncStatus* QuillmateFindSyncStatus();
// Opens the window one second from now unless the session is synchronised then; a request
// still waiting is replaced.
void ShowSyncStatus();

// Makes the window (the start-up table's create_sync_status) and deletes it at shutdown
// (sync_status_free), forgetting every strip.
TIForm* SyncStatusCreate();
void SyncStatusFree();
// Starts following the session's notice (once; the program's wiring calls it).
void SyncStatusDisplayStart();
void SyncStatusDisplayStop();
