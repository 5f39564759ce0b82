// The import and export wizard (see importwizard.h).
#include "contacts/importwizard.h"

#include "appearance/applyappearance.h"
#include "appearance/fixform.h"
#include "appearance/listitems.h"
#include "contacts/importexport.h"
#include "controls/ibutton.h"
#include "controls/iedit.h"
#include "controls/ilistbox.h"
#include "controls/ipanel.h"
#include "foundation/fileops.h"
#include "foundation/format.h"
#include "lang/controltree.h"
#include "lang/langforms.h"
#include "lang/layout.h"
#include "runtime/dialogs.h"
#include "runtime/modal.h"
#include "runtime/placement.h"
#include "runtime/scheduler.h"
#include "runtime/translate.h"
#include "runtime/version.h"
#include "runtime/watchdog.h"
#include "shell/windowregistry.h"

namespace {

// This height is the sum of the two top-level panels: 37 for ButtonPanel and 196 for MainPanel.
// FitResultText uses it as the base from which the window grows, so a change to either panel
// height has to be matched here.
constexpr int kClientHeight = 233;

// The owner and the parent play different roles: the owner frees the control when it is itself
// destroyed, while the parent is the window the control is shown in. That is why the raw pointers
// kept by the form are not deleted by hand.
template <class T> T* Make(TComponent* owner, TWinControl* parent, const char* name) {
    T* control = new T(owner);
    control->Name = name;
    control->SetParent(parent);
    return control;
}

IPanel* Panel(TComponent* owner, TWinControl* parent, const char* name, TAlign align, int height) {
    auto* panel = Make<IPanel>(owner, parent, name);
    panel->SetBevelOuter(bvNone);
    panel->SetHeight(height);
    panel->SetAlign(align);
    return panel;
}

AnsiString Intro() {
    return alang_get("This window lets you import data from or export data to other programs. "
                     "Choose an action to perform:");
}

// Shared by both import options. It stops short of the closing sentence so that the contacts
// option can insert its OutLook Express paragraph before LastSentence().
AnsiString ImportTextA() {
    return alang_getf("%s requires a file containing comma separated values.", ProgramName()) +
           "\n\n" +
           alang_get("If you want to import from OutLook, then in the OutLook 'File' menu, "
                     "choose 'Import and Export...', 'Export to a file', 'Comma separated "
                     "values (Windows)'.");
}

AnsiString LastSentence() {
    return "\n\n" + alang_get("Then select the file you saved below.");
}

} // namespace

// Builds the controls, connects the handlers, sets the untranslated captions and then lets DoLang
// replace them. The options are added after that, and SetStage(0) comes last because it lays out
// the finished controls and sets the button states from the list selection.
TImportOrExport::TImportOrExport(TComponent* owner) : TIForm(owner) {
    Name = "ImportOrExport";
    SetBorderStyle(bsSingle);
    SetClientWidth(476);
    SetClientHeight(kClientHeight);
    Font()->SetName("MS Sans Serif");
    Font()->SetSize(8);
    ButtonPanel = Panel(this, this, "ButtonPanel", alBottom, 37);
    BackButton = Make<IButton>(this, ButtonPanel, "BackButton");
    BackButton->SetBounds(4, 8, 75, 25);
    BackButton->ImageName = "PreviousButton";
    NextButton = Make<IButton>(this, ButtonPanel, "NextButton");
    NextButton->SetBounds(84, 8, 75, 25);
    CancelButton = Make<IButton>(this, ButtonPanel, "CancelButton");
    CancelButton->SetBounds(168, 8, 75, 25);
    CancelButton->ImageName = "CancelButton";
    // Takes whatever ButtonPanel leaves free, so when FitResultText makes the window taller, the
    // extra height goes to this panel.
    MainPanel = Panel(this, this, "MainPanel", alClient, 196);
    ResultPanel = Panel(this, MainPanel, "ResultPanel", alTop, 121);
    ResultInnerPanel = Panel(this, ResultPanel, "ResultInnerPanel", alNone, 111);
    ResultLabel = Make<ILabel>(this, ResultInnerPanel, "ResultLabel");
    ResultLabel->SetAlign(alClient);
    ResultLabel->SetAlignment(taCenter);
    ResultLabel->SetWordWrap(true);
    ChooseFilePanel = Panel(this, MainPanel, "ChooseFilePanel", alTop, 40);
    // Panels aligned to the top are stacked in order of their Top value, so this places the file
    // row below ResultPanel rather than above it.
    ChooseFilePanel->SetTop(ResultPanel->Height());
    ILabel2 = Make<ILabel>(this, ChooseFilePanel, "ILabel2");
    ILabel2->SetBounds(8, 8, 65, 13);
    FileName = Make<IEdit>(this, ChooseFilePanel, "FileName");
    FileName->SetBounds(76, 4, 315, 21);
    FileName->SetAnchors(TAnchors() << akLeft << akTop << akRight);
    BrowserButton = Make<IButton>(this, ChooseFilePanel, "BrowserButton");
    BrowserButton->SetBounds(398, 4, 75, 25);
    BrowserButton->SetAnchors(TAnchors() << akTop << akRight);
    // The list fills the rest of MainPanel. It shares that space with ChooseFilePanel, and
    // SetStage shows at most one of the two at a time.
    Actions = Make<IListBox>(this, MainPanel, "Actions");
    Actions->SetAlign(alClient);
    Actions->SetItemHeight(13);

    NextButton->OnClick = TNotifyEvent(this, &TImportOrExport::NextButtonClick);
    BackButton->OnClick = TNotifyEvent(this, &TImportOrExport::BackButtonClick);
    CancelButton->OnClick = TNotifyEvent(this, &TImportOrExport::CancelButtonClick);
    Actions->OnClick = TNotifyEvent(this, &TImportOrExport::ActionsClick);
    Actions->OnDblClick = TNotifyEvent(this, &TImportOrExport::ActionsDblClick);
    Actions->OnKeyPress = TKeyPressEvent(this, &TImportOrExport::ActionsKeyPress);
    FileName->OnChange = TNotifyEvent(this, &TImportOrExport::FileNameChange);
    FileName->OnKeyPress = TKeyPressEvent(this, &TImportOrExport::FileNameKeyPress);
    BrowserButton->OnClick = TNotifyEvent(this, &TImportOrExport::BrowserButtonClick);
    OnClose = TCloseEvent(this, &TImportOrExport::FormClose);

    // The design texts, kept when translation is off (DoLang then changes nothing).
    SetCaption("Import or Export");
    BackButton->SetCaption("Back");
    NextButton->SetCaption("Next");
    CancelButton->SetCaption("Cancel");
    ResultLabel->SetCaption("This window lets you import data from or export data to other "
                            "programs. Choose an action to perform:");
    ILabel2->SetCaption("File to import:");
    BrowserButton->SetCaption("Choose File...");

    // FormCreate: sizeable, with the program's icon.
    GuiFormCreate(this, true);
    QuillmateSetCommonIcon(this);
    DoLang(true);

    const AnsiString export_text = alang_getf(
        "%s generates a file containing comma separated values. Select a file to export to "
        "below",
        ProgramName());
    // The order of these calls fixes the list indexes, and callers of ImportOrExport pass such an
    // index as choice: 0 imports the calendar, 1 exports it, 2 imports contacts, 3 exports them.
    // Reordering the calls would make existing callers open a different action.
    AddOption(alang_get("Import calendar events"), &TPreferences::last_import_calendar_file_name,
              ImportTextA() + LastSentence(), true, &ImportCalendar);
    AddOption(alang_get("Export calendar events"), &TPreferences::last_export_calendar_file_name,
              export_text, false, &ExportCalendar);
    AddOption(alang_get("Import contacts / address book"),
              &TPreferences::last_import_contacts_file_name,
              ImportTextA() + "\n\n" +
                  alang_get("If you want to import from OutLook Express, then in the OutLook "
                            "Express 'File' menu, choose 'Export', 'Address book', 'Text File "
                            "(Comma separated values)'.") +
                  LastSentence(),
              true, &ImportContacts);
    AddOption(alang_get("Export contacts / address book"),
              &TPreferences::last_export_contacts_file_name, export_text, false, &ExportContacts);
    SetStage(0);
}

TImportOrExport::~TImportOrExport() = default;

// The base class fills in the window parameters first, so that the taskbar change is applied on
// top of them and not overwritten.
void TImportOrExport::CreateParams(TCreateParams& params) {
    TIForm::CreateParams(params);
    CreateParamsForTaskBarIcon(params);
}

// Does not touch the option names and help texts: the constructor calls this before the options
// exist and translates those texts itself as it adds them.
void TImportOrExport::DoLang(bool) {
    if (!lang_do_change()) return;
    GuiAppearanceFixForm(this);
    BackButton->SetCaption(alang_get("Back"));
    NextButton->SetCaption(alang_get("Next"));
    CancelButton->SetCaption(alang_get("Cancel"));
    ResultLabel->SetCaption(Intro());
    ILabel2->SetCaption(alang_get("File to import:"));
    BrowserButton->SetCaption(alang_get("Choose File..."));
    FixItemHeight(Actions);
}

// Adds the option and its list line together, which keeps index i in Options and line i in Actions
// the same action. Selected() depends on this. The file name is passed as a pointer to a
// TPreferences member, so the saved path is read when stage 1 opens and not when the option is
// added.
void TImportOrExport::AddOption(AnsiString name, AnsiString TPreferences::*last_file_name,
                                AnsiString help_text, bool is_import,
                                AnsiString (*run)(AnsiString)) {
    Options.SetCount(Options.Count() + 1);
    ImportExportOption& o = Options.Item(Options.Count() - 1);
    o.Name = name;
    o.LastFileName = last_file_name;
    o.HelpText = help_text;
    o.IsImport = is_import;
    o.Run = run;
    Actions->Items()->Add(name);
}

// Returns nullptr when no line is selected, so callers have to check. The pointer refers to an
// element inside Options and should not be kept across an AddOption call, which resizes the array.
const ImportExportOption* TImportOrExport::Selected() const {
    const int i = Actions->ItemIndex();
    return i >= 0 && i < Options.Count() ? &Options.Item(i) : nullptr;
}

void TImportOrExport::SetDefaultIndex(int index) {
    Actions->SetItemIndex(index);
    SetStage(0);
}

// Decides whether the wizard may move on. Without a selected option Next is off at every stage. At
// stage 1 an import needs a file that exists, while an export only needs a name, since its file
// may still have to be created. Back is off only at stage 0.
void TImportOrExport::EnabledCheck() {
    const ImportExportOption* o = Selected();
    ImportSelected = o && o->IsImport;
    bool next = false;
    if (o) {
        if (Stage == 1)
            next = !FileName->Text().IsEmpty() && (!o->IsImport || LibExists(FileName->Text()));
        else
            next = true;
    }
    NextButton->SetEnabled(next);
    BackButton->SetEnabled(Stage > 0);
}

// Moves the wizard to a stage and redraws everything that depends on it. Stage 0 shows the list of
// actions, 1 asks for the file, 2 runs the action and shows its result, and 3 or more closes the
// window. Entering stage 2 is what performs the import or export, so going Back and then Next runs
// it again.
void TImportOrExport::SetStage(int stage) {
    if (stage >= 3) {
        Close();
        return;
    }
    Stage = stage;
    Actions->SetVisible(Stage == 0);
    ChooseFilePanel->SetVisible(Stage == 1);
    int height = 50;
    // ImportSelected still holds the value from the previous EnabledCheck here, as it is refreshed
    // further down. The selection must therefore have gone through EnabledCheck or an earlier
    // SetStage before stage 1 is entered, or the planned height could be that of the other kind of
    // option.
    if (Stage == 1 && ImportSelected) height = 150;
    if (Stage == 2) height = 150;
    ResultPanel->SetHeight(height);
    ResultInnerPanel->SetBounds(5, 5, ResultPanel->Width() - 10, ResultPanel->Height() - 10);
    const ImportExportOption* o = Selected();
    SetCaption(Stage == 0 || !o ? alang_get("Import or Export") : o->Name);
    if (Stage == 0) FileName->SetText("");
    // Offers the path saved in the preferences for this option, or an empty name when there are no
    // preferences to read.
    if (Stage == 1 && o)
        FileName->SetText(o->LastFileName && Preferences ? Preferences->*(o->LastFileName)
                                                         : AnsiString());
    ImportSelected = o && o->IsImport;
    EnabledCheck();
    AnsiString text = Intro();
    if (Stage == 1 && o) {
        text = o->HelpText;
        ILabel2->SetCaption(o->IsImport ? alang_get("File to import:")
                                        : alang_get("File to export:"));
    }
    if (Stage == 2 && o) {
        SetBusy();
        ResultLabel->SetCaption(o->IsImport ? alang_get("Importing ...")
                                            : alang_get("Exporting ..."));
        // Run is called directly and holds up the message loop until it returns, so the progress
        // text has to be painted now to be seen at all.
        ResultLabel->Repaint();
        text = o->Run(FileName->Text());
        ClearBusy();
        NextButton->ImageName = "OKButton";
        NextButton->ImageRightName = "";
        NextButton->SetCaption(alang_get("OK"));
        CancelButton->SetVisible(false);
    } else {
        // Undoes the OK look of stage 2, which is needed when the user comes Back from the result.
        NextButton->ImageName = "";
        NextButton->ImageRightName = "NextButton";
        NextButton->SetCaption(alang_get("Next"));
        CancelButton->SetVisible(true);
    }
    ResultLabel->SetCaption(text);
    FitResultText(height);
    ControlsAlign(BackButton, NextButton, CancelButton, nullptr);
    ControlsAlign(ILabel2, FileName, BrowserButton, nullptr);
    if (Stage == 0)
        MySetFocus(Actions);
    else if (Stage == 1)
        MySetFocus(FileName->Text().IsEmpty() ? static_cast<TWinControl*>(BrowserButton)
                                              : NextButton);
    else
        MySetFocus(NextButton);
    ApplyAppearance(this);
    RecursiveComponentInvalidateAndUpdate(this);
}

void TImportOrExport::FitResultText(int planned) {
    // The text may need more lines in the user's font than the planned height holds: the
    // panel, and the window with it, grow so that the whole text shows.
    const int width = ResultInnerPanel->Width();
    // The alignment has to come off for measuring, because alClient would hold the label at the
    // panel's size. With a fixed width and word wrap on, auto size then yields the height the text
    // needs.
    ResultLabel->SetAlign(alNone);
    ResultLabel->SetAutoSize(true);
    ResultLabel->SetBounds(0, 0, width, ResultLabel->Height());
    ResultLabel->SetWidth(width);
    // The 10 covers the margins of 5 above and below ResultInnerPanel.
    const int needed = ResultLabel->Height() + 10;
    ResultLabel->SetAlign(alClient);
    const int height = std::max(planned, needed);
    ResultPanel->SetHeight(height);
    ResultInnerPanel->SetBounds(5, 5, ResultPanel->Width() - 10, height - 10);
    // Up to 150 the panel fits the normal window, since 150 plus the file row of 40 stays within
    // MainPanel's 196. Only the excess enlarges the window: a label 170 high needs 180, giving a
    // client height of 233 + 30 = 263. A shorter text brings it back to 233.
    SetClientHeight(kClientHeight + std::max(0, height - 150));
}

// The wizard is created without an owner, so closing it has to arrange its deletion. Close is
// often reached from a click handler of one of its own buttons, which is why the form is not
// deleted directly here.
void TImportOrExport::FormClose(TObject*, TCloseAction&) {
    DeleteSoon(this);
}

// The Enabled test matters because double clicks and the Enter key call this directly, without
// going through the button. It keeps them from skipping the checks made in EnabledCheck.
void TImportOrExport::NextButtonClick(TObject*) {
    if (NextButton->Enabled()) SetStage(Stage + 1);
}

// Needs no lower limit of its own, because EnabledCheck disables the button at stage 0.
void TImportOrExport::BackButtonClick(TObject*) {
    SetStage(Stage - 1);
}

void TImportOrExport::CancelButtonClick(TObject*) {
    Close();
}

void TImportOrExport::ActionsClick(TObject*) {
    EnabledCheck();
}

void TImportOrExport::ActionsDblClick(TObject* sender) {
    if (Actions->ItemIndex() >= 0) NextButtonClick(sender);
}

void TImportOrExport::ActionsKeyPress(TObject* sender, char& key) {
    if (key != '\r') return;
    // Clearing the key marks Enter as handled, so the control does not process it as well.
    key = 0;
    NextButtonClick(sender);
}

void TImportOrExport::FileNameChange(TObject*) {
    EnabledCheck();
}

void TImportOrExport::FileNameKeyPress(TObject* sender, char& key) {
    if (key != '\r') return;
    key = 0;
    NextButtonClick(sender);
}

// Imports pick a file with the open dialog, exports name one with the save dialog. An empty path
// leaves the current file name as it was.
void TImportOrExport::BrowserButtonClick(TObject*) {
    const ImportExportOption* o = Selected();
    if (!o) return;
    const AnsiString description = alang_get("Comma Separated Values (*.CSV)");
    const AnsiString path = o->IsImport
                                ? MyOpenDialogWithFilter(this, "", description, "*.CSV")
                                : MySaveDialogWithFilter(this, "", "CSV", description, "*.CSV");
    if (!path.IsEmpty()) FileName->SetText(path);
    // Next must be enabled before it can take the focus, so the check runs ahead of MySetFocus.
    EnabledCheck();
    if (!path.IsEmpty()) MySetFocus(NextButton);
}

// Opens the wizard with the given option selected. With at_file_stage it skips the list and goes
// straight to the file stage; the selection is set again first, because SetStage(1) takes its
// texts and saved path from the selected line.
void ImportOrExport(int choice, bool at_file_stage) {
    auto* wizard = new TImportOrExport(nullptr);
    wizard->SetDefaultIndex(choice);
    OpenWindow(wizard);
    if (at_file_stage) {
        wizard->Actions->SetItemIndex(choice);
        wizard->SetStage(1);
    }
}

TIForm* ImportOrExportCreate() {
    return new TImportOrExport(nullptr);
}
