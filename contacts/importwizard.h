// The import and export wizard: a small window that offers four actions in a list (import or
// export calendar events, import or export contacts), asks for a file, runs the chosen action
// (importexport.h) and shows its result text.
//
// Stages: 0 choose an action, 1 choose the file, 2 the action has run and its result is
// shown; Next moves one stage on (at stage 2 it reads "OK" and closes the window), Back one
// stage back. Next is enabled at stage 1 only with a file name, and for an import only when
// that file exists; Enter in the file name or the list and a double click do what an enabled
// Next does. Each action remembers its last file name in the preferences and the file stage
// starts from it. Each call of ImportOrExport makes a new wizard, shown through the window
// registry, which deletes itself after closing.
//
// User-interface thread only.
#pragma once

#include "controls/iform.h"
#include "prefs/store/preferences.h"
#include "runtime/alist.h"

class IPanel;
class IButton;
class IEdit;
class ILabel;
class IListBox;

struct ImportExportOption {
    AnsiString Name;
    AnsiString HelpText;
    // The preference holding the action's last file name.
    AnsiString TPreferences::*LastFileName = nullptr;
    bool IsImport = false;
    // The action: takes the path, gives the result text.
    AnsiString (*Run)(AnsiString path) = nullptr;
};

class TImportOrExport : public TIForm {
  public:
    explicit TImportOrExport(TComponent* owner);
    ~TImportOrExport() override;

    void AddOption(AnsiString name, AnsiString TPreferences::*last_file_name, AnsiString help_text,
                   bool is_import, AnsiString (*run)(AnsiString));
    void SetDefaultIndex(int index);
    void SetStage(int stage);
    void EnabledCheck();
    void DoLang(bool first) override;
    void CreateParams(TCreateParams& params) override;

    void FormClose(TObject* sender, TCloseAction& action);
    void NextButtonClick(TObject* sender);
    void BackButtonClick(TObject* sender);
    void CancelButtonClick(TObject* sender);
    void ActionsClick(TObject* sender);
    void ActionsDblClick(TObject* sender);
    void ActionsKeyPress(TObject* sender, char& key);
    void FileNameChange(TObject* sender);
    void FileNameKeyPress(TObject* sender, char& key);
    void BrowserButtonClick(TObject* sender);

    IPanel* ButtonPanel;
    IButton* BackButton;
    IButton* NextButton;
    IButton* CancelButton;
    IPanel* MainPanel;
    IPanel* ResultPanel;
    IPanel* ChooseFilePanel;
    ILabel* ILabel2;
    IEdit* FileName;
    IButton* BrowserButton;
    IListBox* Actions;
    IPanel* ResultInnerPanel;
    ILabel* ResultLabel;

    AList<ImportExportOption> Options;
    int Stage = 0;
    bool ImportSelected = false;

  private:
    const ImportExportOption* Selected() const;
    void FitResultText(int planned);
};

// Opens a new wizard with the action of that index selected (0 import calendar events, 1
// export them, 2 import contacts, 3 export them), at the file stage when asked.
void ImportOrExport(int choice, bool at_file_stage);
// A wizard that is not shown (the phrase generator translates it).
TIForm* ImportOrExportCreate();
