// The message window: one message in a window of its own (its header rows, its body and a row
// of message buttons), one window per message, several at once. OpenMessageWindow raises the
// window that shows a message already or makes a new one. The command buttons (Reply, Edit,
// Remind, Delete, Forward, Redirect, History, More Options) hand their click to the message
// list window's handler of the same name, which acts on the active message: while a message
// window is the active window, the message it shows. The previous and next buttons step
// through the full list of messages (nextmessage.h), all of them or those of the same other
// party.
//
// A message that is gone (trashed, moved, its account put away) since the window showed it is
// never acted on through the window's stale id: the window says so beside its Close button,
// disables every other button, and no longer counts as showing a message (ActiveMessage -1).
// It looks again whenever it is activated and whenever the store changes.
//
// The window registry keeps its placement ("message_window"), closes and deletes it. Closing
// (the Close button, Escape, the close box) frees it through deferred deletion.
//
// User-interface thread only.
#pragma once

#include "controls/iform.h"
#include "runtime/alist.h"
#include "platform/vcl/ownerdraw.h"

class IButton;
class IListBox;
class IPanel;
class IStaticText;
class ZRichEdit;
struct TCreateParams;

class TMessageWindow : public TIForm {
  public:
    explicit TMessageWindow(TComponent* owner);
    ~TMessageWindow() override;

    void DoLang(bool first) override;
    // Shows the message (marked read, its row repainted when that changed anything); false
    // when it cannot be read (the rows and the body are then empty).
    bool SetMessage(int id);
    // The message buttons set for the message, or the window's "gone" state.
    void ReDoButtons();
    // The neighbour of the message in the full list (backwards: towards newer messages),
    // shown in place of it; nothing when there is none.
    void GoToNextMessage(bool same_sender, bool backwards);
    // The message the window shows, -1 when it shows none or it is gone.
    int ActiveMessage() const;
    int MessageId() const { return id_; }

    void FormCreate(TObject* sender);
    void FormActivate(TObject* sender);
    void FormClose(TObject* sender, TCloseAction& action);
    void FormKeyPress(TObject* sender, char& key);
    void FormKeyDown(TObject* sender, WORD& key, TShiftState shift);
    void CloseButtonClick(TObject* sender);
    void PreviousButtonClick(TObject* sender);
    void NextButtonClick(TObject* sender);
    void PreviousButtonSameUserClick(TObject* sender);
    void NextButtonSameUserClick(TObject* sender);
    // The command buttons: the list window's handler of the same name.
    void CommandButtonClick(TObject* sender);

    IPanel* PreviewPanel = nullptr;
    IPanel* HeaderPanel = nullptr;
    IListBox* Headers = nullptr;
    IPanel* BodyPanel = nullptr;
    ZRichEdit* Body = nullptr;
    IPanel* ButtonPanel = nullptr;
    IPanel* MessageButtonPanel = nullptr;
    IButton* CloseButton = nullptr;
    IButton* PreviousButton = nullptr;
    IButton* NextButton = nullptr;
    IButton* PreviousButtonSameUser = nullptr;
    IButton* NextButtonSameUser = nullptr;
    IButton* ReplyButton = nullptr;
    IButton* EditButton = nullptr;
    IButton* RemindButton = nullptr;
    IButton* DeleteButton = nullptr;
    IButton* ForwardButton = nullptr;
    IButton* RedirectButton = nullptr;
    IButton* HistoryButton = nullptr;
    IButton* MoreOptionsButton = nullptr;
    // "This message was deleted or moved": shown beside Close while the message is gone.
    IStaticText* GoneLabel = nullptr;

  protected:
    void CreateParams(TCreateParams& params) override;

  private:
    void Build();
    int id_ = -1;
};

// A message window showing the message: the one that does already, brought to the front,
// else a new one (centred, registered for translation under "c"); false, with no window, when
// the message cannot be shown.
bool OpenMessageWindow(int id);
// The registered message windows (the caller owns nothing).
AList<TMessageWindow*> MessageWindows();
// ReDoButtons on every registered message window.
void MessagingReDoMessageWindowButtonsDo();
// Whether a registered message window shows the memory-only message (it is then kept).
bool MessageWindowShows(int id);
// Fills the mail windows' table with the message window's calls.
void MessageWindowInstall();
