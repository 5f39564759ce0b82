// The installer window (see guiinstall.h).
#include "shell/guiinstall.h"

#include "appearance/fixform.h"
#include "foundation/format.h"
#include "foundation/paths.h"
#include "lang/langforms.h"
#include "lang/layout.h"
#include "platform/rtl/files.h"
#include "platform/vcl/dialogs.h"
#include "platform/win/handover.h"
#include "runtime/desktop.h"
#include "runtime/iconcache.h"
#include "runtime/modal.h"
#include "runtime/trace.h"
#include "runtime/translate.h"
#include "runtime/version.h"
#include "shell/installcore.h"
#include "shell/installer.h"

#include <utility>

// The one installer window, null until GuiInstallCreate makes it.
TGuiInstall* GuiInstall = nullptr;

namespace {

// The owner frees the control and the parent shows it. Callers pass the form as owner and a panel
// as parent; the other Make functions work the same way.
ILabel* MakeLabel(TComponent* owner, TWinControl* parent, int left, int top) {
    auto* label = new ILabel(owner);
    label->SetParent(parent);
    label->SetBounds(left, top, label->Width(), label->Height());
    return label;
}

IEdit* MakeEdit(TComponent* owner, TWinControl* parent, int left, int top, int width) {
    auto* edit = new IEdit(owner);
    edit->SetParent(parent);
    edit->SetBounds(left, top, width, 21);
    // Anchored on both sides, so the box widens with its parent while its left edge stays put.
    edit->SetAnchors(TAnchors() << akLeft << akTop << akRight);
    return edit;
}

IRadioButton* MakeRadio(TComponent* owner, TWinControl* parent, int top) {
    auto* radio = new IRadioButton(owner);
    radio->SetParent(parent);
    radio->SetBounds(6, top, 113, 17);
    return radio;
}

IButton* MakeButton(TComponent* owner, TWinControl* parent, int left) {
    auto* button = new IButton(owner);
    button->SetParent(parent);
    button->SetBounds(left, 4, 75, 25);
    return button;
}

AnsiString MegabytesText(int mb) {
    return AnsiString(lib_comma(mb)) + " " + alang_get("MB");
}

} // namespace

// Gives -1 when the free space can't be read. Otherwise it rounds down: 1,572,864 bytes, one and a
// half megabytes, give 1.
int FreeDiskSpaceMBAt(AnsiString path) {
    QM_TRACE();
    const long long bytes = rtl_disk_free_bytes(path.c_str());
    if (bytes < 0) return -1;
    return static_cast<int>(bytes / 1024 / 1024);
}

TGuiInstall::TGuiInstall(TComponent* owner) : TIForm(owner) {
    SetBorderStyle(bsSingle);
    SetClientWidth(490);
    SetClientHeight(213);
    // The top and bottom panels take 73 and 32 of the 213 pixels, which leaves the 108 that Panel1
    // is given as the panel filling the rest.
    Panel3 = LayoutPanel(this, this, alTop, 73);
    const int tops[] = {0, 31, 52};
    const int heights[] = {21, 22, 21};
    // Pointers to the fields themselves, so the loop can store each label it makes in line1, line2
    // or line3.
    ILabel** lines[] = {&line1, &line2, &line3};
    for (int i = 0; i < 3; ++i) {
        ILabel* line = MakeLabel(this, Panel3, 0, tops[i]);
        // Automatic sizing is turned off so that each label keeps the full 490 pixels in which its
        // text is centred.
        line->SetAutoSize(false);
        line->SetAlignment(taCenter);
        line->SetWordWrap(true);
        line->SetBounds(0, tops[i], 490, heights[i]);
        line->SetAnchors(TAnchors() << akLeft << akTop << akRight);
        *lines[i] = line;
    }
    Panel2 = LayoutPanel(this, this, alBottom, 32);
    Panel1 = LayoutPanel(this, this, alClient, 108);
    line4 = MakeLabel(this, Panel1, 8, 6);
    // The three edits end at the same edge: 64 + 423 and 124 + 363 both give 487, three pixels
    // short of the window's width.
    dest = MakeEdit(this, Panel1, 64, 2, 423);
    Radio1 = MakeRadio(this, Panel1, 20);
    dest1 = MakeEdit(this, Panel1, 124, 18, 363);
    Radio2 = MakeRadio(this, Panel1, 44);
    dest2 = MakeEdit(this, Panel1, 124, 42, 363);
    required = MakeLabel(this, Panel1, 8, 64);
    available = MakeLabel(this, Panel1, 8, 84);
    InstallButton = MakeButton(this, Panel2, 8);
    CancelButton = MakeButton(this, Panel2, 96);

    // The window and its controls carry their field names, as the window's design gives them
    // (the phrase generator names the controls of its routine and the button pictures so).
    Name = "GuiInstall";
    const std::pair<TComponent*, const char*> names[] = {
        {Panel1, "Panel1"},
        {Panel2, "Panel2"},
        {Panel3, "Panel3"},
        {line1, "line1"},
        {line2, "line2"},
        {line3, "line3"},
        {line4, "line4"},
        {dest, "dest"},
        {Radio1, "Radio1"},
        {dest1, "dest1"},
        {Radio2, "Radio2"},
        {dest2, "dest2"},
        {required, "required"},
        {available, "available"},
        {InstallButton, "InstallButton"},
        {CancelButton, "CancelButton"},
    };
    for (const auto& [control, name] : names)
        control->Name = name;

    OnShow = TNotifyEvent(this, &TGuiInstall::FormShow);
    OnClose = TCloseEvent(this, &TGuiInstall::FormClose);
    for (IEdit* edit : {dest, dest1, dest2}) {
        edit->OnChange = TNotifyEvent(this, &TGuiInstall::destChange);
        edit->OnKeyPress = TKeyPressEvent(this, &TGuiInstall::destKeyPress);
    }
    // Both buttons share one handler, which reads the state of the two and so needn't know which
    // was clicked.
    Radio1->OnClick = TNotifyEvent(this, &TGuiInstall::Radio1Click);
    Radio2->OnClick = TNotifyEvent(this, &TGuiInstall::Radio1Click);
    InstallButton->OnClick = TNotifyEvent(this, &TGuiInstall::InstallButtonClick);
    CancelButton->OnClick = TNotifyEvent(this, &TGuiInstall::CancelButtonClick);

    // The design texts, which the window keeps when translation is off (DoLang then changes
    // nothing).
    CreateCaptions();
    // What the form's creation event does.
    GuiFormCreate(this, true);
    SetWindowIcon(Handle(), "Main.ico");
    DoLang(true);
}

// Takes effect through LayOut, so it has to be called before that has run. One trailing slash is
// dropped, while a lone "/" is short enough to be kept.
void TGuiInstall::SetExistingLocation(AnsiString folder) {
    QM_TRACE();
    const int n = folder.Length();
    if (n > 2 && (folder[n] == '\\' || folder[n] == '/')) folder = folder.SubString(1, n - 1);
    existing_location = folder;
}

void TGuiInstall::LayOut() {
    QM_TRACE();
    // The moves below are relative to the current position, so a second pass would shift the
    // controls by another 9 or 13 pixels.
    if (laid_out) return;
    laid_out = true;
    // With an existing copy the user chooses between upgrading it, preselected, and a new folder.
    // Without one there is a single edit, and the radio buttons go. GetDestText later tells the
    // two layouts apart by whether dest is visible.
    if (!existing_location.IsEmpty()) {
        line4->Hide();
        dest->Hide();
        dest1->SetText(existing_location);
        Radio1->SetChecked(true);
        for (TControl* control : {static_cast<TControl*>(Radio1), static_cast<TControl*>(Radio2),
                                  static_cast<TControl*>(dest1), static_cast<TControl*>(dest2)})
            control->SetTop(control->Top() - 9);
    } else {
        Radio1->Hide();
        Radio2->Hide();
        dest1->Hide();
        dest2->Hide();
        // The edit and its label move down by the same amount, so they stay level with each other.
        dest->SetTop(dest->Top() + 13);
        line4->SetTop(line4->Top() + 13);
    }
    CentreToDesktop(this);
}

// Also runs on each showing and after a language change. It puts the two disk space labels back to
// bare headings, so FormShow calls GetDiskSpace afterwards to add the amounts.
void TGuiInstall::CreateCaptions() {
    QM_TRACE();
    const char* name = ProgramName();
    SetCaption(AnsiString(name) + " " + alang_get("Installation"));
    line1->SetCaption(alang_getf("Welcome to %s Installation", name));
    line2->SetCaption(alang_get("Please select the location you wish to"));
    line3->SetCaption(alang_getf("install %s to and press \"Install\"", name));
    line4->SetCaption(alang_get("Install To:"));
    required->SetCaption(alang_get("Disk space required:"));
    available->SetCaption(alang_get("Disk space available:"));
    InstallButton->SetCaption(alang_get("Install"));
    CancelButton->SetCaption(alang_get("Cancel"));
    Radio1->SetCaption(alang_get("Upgrade Version At:"));
    Radio2->SetCaption(alang_get("New Install To:"));
}

void TGuiInstall::DoLang(bool) {
    QM_TRACE();
    // Leaves texts and layout as they are when no language change is due.
    if (!lang_do_change()) return;
    GuiAppearanceFixForm(this);
    CreateCaptions();
    // The aligning and sizing from here on follow the captions, because the room needed depends on
    // the translated texts.
    ControlsAlign(InstallButton, CancelButton, nullptr);
    LabelControlAlign(line4, dest);
    ControlFixSize(Radio1);
    ControlFixSize(Radio2);
    // The wider radio button decides, so both edits start in the same column.
    const int right = std::max(Radio1->Left() + Radio1->Width(), Radio2->Left() + Radio2->Width());
    for (IEdit* edit : {dest1, dest2}) {
        // The right edge is kept and just the left one moves. With edge 487 and right 140, the
        // edit starts at 145 and is 342 wide.
        const int edge = edit->Left() + edit->Width();
        edit->SetBounds(right + 5, edit->Top(), edge - right - 5, edit->Height());
    }
}

void TGuiInstall::FormShow(TObject*) {
    QM_TRACE();
    CreateCaptions();
    dest->SetText(InstallDefaultFolder());
    // Both new-install edits start with the default folder. dest1 is left alone, as LayOut fills
    // it with the existing location.
    dest2->SetText(dest->Text());
    GetDiskSpace();
}

// Closing the window ends the whole process with the installer's exit code; ExitProcess doesn't
// return.
void TGuiInstall::FormClose(TObject*, TCloseAction&) {
    QM_TRACE();
    ExitProcess(static_cast<UINT>(InstallExitCode()));
}

// In the single-edit layout dest is visible and decides. Otherwise the checked radio button picks
// its edit, and with neither checked the default folder that FormShow put into the hidden dest is
// used.
AnsiString TGuiInstall::GetDestText() {
    QM_TRACE();
    if (dest->Visible()) return dest->Text();
    if (Radio1->Checked()) return dest1->Text();
    if (Radio2->Checked()) return dest2->Text();
    return dest->Text();
}

// Leaves just the chosen destination open for typing. The space is worked out again because the
// other folder may be on another disk.
void TGuiInstall::Radio1Click(TObject*) {
    QM_TRACE();
    dest1->SetEnabled(Radio1->Checked());
    dest2->SetEnabled(Radio2->Checked());
    GetDiskSpace();
}

void TGuiInstall::destChange(TObject*) {
    GetDiskSpace();
}

// Enter in any of the three edits starts the install, as the button does.
void TGuiInstall::destKeyPress(TObject*, char& key) {
    if (key == '\r') DoInstall();
}

void TGuiInstall::GetDiskSpace() {
    QM_TRACE();
    AnsiString available_text = alang_get("Unknown");
    // Both amounts read "Unknown" unless a figure is found below.
    AnsiString required_text = available_text;
    const AnsiString destination = GetDestText();
    // -1 means unknown. It is reset first, so an empty destination doesn't keep the figure of the
    // last one.
    available_mb = -1;
    if (!destination.IsEmpty()) {
        available_mb = FreeDiskSpaceMBAt(destination);
        if (available_mb >= 0) available_text = MegabytesText(available_mb);
    }
    const long long bytes = InstallSourceBytes();
    required_mb = 0;
    if (bytes > 0) {
        // One megabyte is added after rounding down, so the need isn't understated: one and a half
        // megabytes give 2, and exactly 10 give 11. The free space is rounded down instead.
        required_mb = static_cast<int>(bytes / 1024 / 1024 + 1);
        required_text = MegabytesText(required_mb);
    }
    available->Show();
    required->SetCaption(alang_get("Disk Space Required:") + " " + required_text);
    available->SetCaption(alang_get("Disk Space Available:") + " " + available_text);
    // The button is disabled when both figures are known and the need is greater, such as 11
    // against 10. An unknown figure, 0 for the need or -1 for the free space, doesn't block the
    // install.
    InstallButton->SetEnabled(!(required_mb > 0 && available_mb > 0 && required_mb > available_mb));
}

void TGuiInstall::InstallButtonClick(TObject*) {
    DoInstall();
}

void TGuiInstall::CancelButtonClick(TObject*) {
    QM_TRACE();
    Close();
    // Reached when Close returns without FormClose having ended the process.
    ExitProcess(static_cast<UINT>(InstallExitCode()));
}

// Checks the folder, stops a running copy there, then copies and starts the program. Each failure
// makes the window usable again before its message appears, so the user can correct the folder and
// retry.
void TGuiInstall::DoInstall() {
    QM_TRACE();
    Screen->SetCursor(crHourGlass);
    InstallButton->SetEnabled(false);
    CancelButton->SetEnabled(false);
    auto idle = [this] {
        Screen->SetCursor(crDefault);
        InstallButton->SetEnabled(true);
        CancelButton->SetEnabled(true);
    };
    const AnsiString destination = GetDestText();
    if (!InstallDirectoryOK(destination)) {
        idle();
        InstallFailed(alang_get("Invalid Installation Directory"), MB_OKCANCEL);
        return;
    }
    const InstallCallbacks& callbacks = InstallCallbackTable();
    // The first call, with true, decides whether the second, with false, is made at all. The
    // install stops only if the first succeeds and the second fails; without a callback it goes
    // straight on.
    if (callbacks.stop_existing && callbacks.stop_existing(destination.c_str(), true) &&
        !callbacks.stop_existing(destination.c_str(), false)) {
        idle();
        InstallFailed(alang_get("Failed to shutdown existing version"), MB_OKCANCEL);
        return;
    }
    // Back from the copy only when it failed (the window stays for another try or Cancel) or
    // when the installed copy could not be started (the install is done: the process ends).
    const bool copied = InstallCopyAndRun(destination, true, false, Radio2->Checked());
    idle();
    if (copied) {
        InstallFailed(alang_getf("%s was installed to %s but could not be started", ProgramName(),
                                 destination.c_str()));
        Hide();
        ExitProcess(static_cast<UINT>(InstallExitCode()));
    }
    InstallFailed(alang_getf("The files could not be copied to %s", destination.c_str()));
}

TGuiInstall* GuiInstallCreate() {
    QM_TRACE();
    // Later calls give the same window, so it is registered for translation once. It has no owner
    // to free it.
    if (!GuiInstall) {
        GuiInstall = new TGuiInstall(nullptr);
        // Hands over DoLang, so that a language change can reach the window after its
        // construction.
        LangFormCreated(GuiInstall, TDoLangEvent(GuiInstall, &TGuiInstall::DoLang), "GuiInstall");
    }
    return GuiInstall;
}
