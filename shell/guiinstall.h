// The installer window: the destination of a plain install, or the choice between upgrading
// the existing installation and a new installation elsewhere, the disk space needed and free,
// and the Install and Cancel buttons. Closing it in any way ends the installer process.
#pragma once

#include "controls/ibutton.h"
#include "controls/icheckbox.h"
#include "controls/iedit.h"
#include "controls/iform.h"
#include "controls/ipanel.h"

class TGuiInstall : public TIForm {
  public:
    explicit TGuiInstall(TComponent* owner);

    IPanel* Panel1;
    IPanel* Panel2;
    IPanel* Panel3;
    ILabel* line1;
    ILabel* line2;
    ILabel* line3;
    ILabel* line4;
    IEdit* dest;
    IRadioButton* Radio1;
    IEdit* dest1;
    IRadioButton* Radio2;
    IEdit* dest2;
    ILabel* required;
    ILabel* available;
    IButton* InstallButton;
    IButton* CancelButton;

    // The folder of an earlier installation: one trailing separator of a text longer than 2
    // characters is dropped.
    void SetExistingLocation(AnsiString folder);
    AnsiString ExistingLocation() const { return existing_location; }
    // Chooses the layout once: upgrade or new installation beside an existing one, else plain.
    void LayOut();
    // The destination the user chose.
    AnsiString GetDestText();
    // Updates the two disk space lines and whether Install is enabled.
    void GetDiskSpace();
    // Installs to the chosen destination (the Install button and Enter in an edit).
    void DoInstall();
    // The scheme's look on the whole window (GuiAppearanceFixForm), the captions, and the
    // controls sized and aligned to them; nothing while the phrase generator runs.
    void DoLang(bool first) override;

    // The megabytes the program's files need (0 when unknown) and the megabytes free at the
    // destination (-1 when unknown), as GetDiskSpace last found them.
    int required_mb = 0;
    int available_mb = -1;

  private:
    void CreateCaptions();
    void FormShow(TObject* sender);
    void FormClose(TObject* sender, TCloseAction& action);
    void destChange(TObject* sender);
    void destKeyPress(TObject* sender, char& key);
    void Radio1Click(TObject* sender);
    void InstallButtonClick(TObject* sender);
    void CancelButtonClick(TObject* sender);

    AnsiString existing_location;
    bool laid_out = false;
};

// The one installer window, made on the first call.
TGuiInstall* GuiInstallCreate();
extern TGuiInstall* GuiInstall;

// The free megabytes of the file system that holds path (or the nearest folder above it that
// exists); -1 when none can be examined.
int FreeDiskSpaceMBAt(AnsiString path);
