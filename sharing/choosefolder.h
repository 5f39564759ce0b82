// The folder sharing dialog (TChooseFolder, "Choose Folder"): where items handed to UploadFiles
// become shared. It lists the items, offers the folders of the shared folder (the recent one
// first), copies the items into the chosen folder or shares them from where they lie, sets
// their two sync settings in the advanced mode, and on "Share Now" records them, shows them
// selected in the shared files window, copies their web addresses when asked, and closes.
// One dialog per request; it deletes itself after closing.
//
// Choices, and why:
//   - The folder box gets the shared folder's folders in slices after the dialog opened, so a
//     tree of thousands of folders does not hold the window; they follow the recent folder
//     and the top as they did.
//   - Enter shares from anywhere in the dialog except the focused Cancel button, where it
//     cancels, as a person pressing Enter on "Cancel" expects.
//   - A typed folder is split on both separators and loses empty and "." parts; one holding
//     ".." or an absolute one is refused with a message and the dialog stays open, so no item
//     lands outside the shared folder.
//   - The copies run in slices with a progress window (sharejob.h), where the replace question
//     is asked too; "Share Now" is disabled meanwhile.
//   - An item is recorded only once it arrived; each item that did not is named with its
//     reason in one message, and only arrived items are selected and have their addresses
//     copied. The dialog stays open after a Cancel in a replace question, and when no item at
//     all arrived, so that the user may try again.
//
// User-interface thread only.
#pragma once

#include "controls/ibutton.h"
#include "controls/icheckbox.h"
#include "controls/icombobox.h"
#include "controls/iedit.h"
#include "controls/iform.h"
#include "controls/ilistbox.h"
#include "controls/ipanel.h"
#include "runtime/alist.h"
#include "shell/uploadfiles.h"

#include <memory>
#include <set>
#include <string>

class DirScanner;
class TTimer;

class TChooseFolder : public TIForm {
  public:
    explicit TChooseFolder(TComponent* owner);
    ~TChooseFolder() override;

    void DoLang(bool) override;

    // --- controls (published) -------------------------------------------------------------
    IPanel* ButtonPanel;
    IButton* ShareNowButton;
    IButton* CancelButton;
    IRadioButton* HiddenRadio1;
    IRadioButton* HiddenRadio2;
    IGroupBox* FileListBox;
    IListBox* ShareList;
    IGroupBox* SharingOptionsBox;
    IPanel* SharingOptionsPanel;
    ILabel* UploadFolderCaption;
    IComboBox* UploadFolderName;
    IRadioButton* Radio1;
    IRadioButton* Radio2;
    ICheckBox* CopyURL;
    ICheckBox* AutoSync;
    ICheckBox* PreventLocalMod;

    // The items' full paths in the order given; after a share, the names under which the
    // arrived items are selected in the shared files window.
    AList<AnsiString> files;

    // Takes the items (the request travels with them; no field of it changes the dialog).
    void AddFiles(AList<AnsiString> items, UploadFileOptions options);
    void ShareNowButtonClick(TObject*);
    void CancelButtonClick(TObject*);
    // Shares with the dialog's choices, as a share in slices (sharejob.h); at its end the
    // dialog closes unless nothing arrived or the share was cancelled. True when it ended and
    // the dialog closed before UploadDo returned; nothing happens while the dialog's share
    // runs. A dialog closed meanwhile leaves its share running to its end.
    bool UploadDo();
    // Enter shares (cancels on the focused Cancel button); Escape closes.
    void UploadFolderNameKeyDown(TObject*, WORD& key, TShiftState shift);
    void UploadFolderNameChange(TObject*);
    void FillListBox();
    // The two check boxes show the chosen folder's effective settings; the options box and
    // the form are sized to what is visible.
    void FillSyncCheckboxes();
    void SavePrefs();
    void FormShow(TObject*);
    void FormClose(TObject*, TCloseAction& action);
    // Adds the next folders of the shared folder to the folder box, listing about entries
    // more entries of its tree (files count); true once every folder is offered. The dialog's
    // timer calls it until then.
    bool FillFolderList(int entries);

  protected:
    void CreateParams(TCreateParams& params) override;

  private:
    static constexpr int kFolderEntriesPerTick = 500;
    bool deleting_ = false;
    std::unique_ptr<DirScanner> folder_scan_;
    int folders_seen_ = 0;
    std::set<std::string> offered_;
    TTimer* folder_timer_ = nullptr;
    void FolderTimerTick(TObject*);
    bool sharing_ = false;
    bool closed_by_share_ = false;
    // Expires with the dialog, so that a share's end knows whether the dialog is still there.
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
    void BuildControls();
    void FormCreate();
    // The folder text of the box as an index folder ("" for the top); false when refused.
    bool ChosenFolder(AnsiString& folder);
};

// Opens a new folder sharing dialog with the items (nothing for an empty list), offering the
// request's folder first; with share_at_once its "Share Now" is pressed at once.
void ChooseFolderOpen(const AList<AnsiString>& files, const UploadFileOptions& options);
