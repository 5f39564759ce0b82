// The compose window: one mail message being written. A column of header rows (From, Reply-To,
// To, CC, BCC, Subject; the View menu shows or hides each, and can keep the shown set as the
// default for the rest of the run), the body memo, the attachments page, Send and Save Draft,
// and a status bar. Several can be open at once. The window is made only by the openers below
// (behind the messaging switch); closing hides it and the registry forgets it.
//
// The header values live in Headers (name to value); the rows' edits are copied into it before
// every rebuild of the rows and every build of the message, so hiding a row keeps its value.
// A new message gets the new-message template; a reply the "Re:" subject, In-Reply-To, the
// reply addresses and the reply template with the message quoted; a stored draft is loaded as
// it is, its own Message-ID and the content headers its building writes anew left out (a send
// never reuses another message's id, and nothing is written twice). Templates are filled in
// one pass (composetext.h).
//
// Sending goes through the window's own GuiSmtp (net/guismtp.h), made at the first send and
// kept; the password goes only over TLS (the window never allows the plain connection). After
// a send the message is kept in the account's Sent folder, the window's draft is marked
// deleted, the replied message (found from In-Reply-To, never from the message's own id) is
// marked answered, and the window closes. Saving a draft stores a new one and marks the
// previous one deleted.
//
// The account is named, not held: it is found again in the preferences at each use, so a
// change of the accounts never leaves the window holding a freed record.
//
// Attachments are files (read when the message is built) or the parts of a loaded draft held
// in memory. Opening one asks first; a program or script is never opened. A held part is
// opened under its name reduced to one safe file name component, inside "temp/".
//
// User-interface thread only; the SMTP client's callbacks arrive on it.
#pragma once

#include <memory>

#include "controls/iform.h"
#include "foundation/pairs.h"
#include "mail/composetext.h"
#include "platform/vcl/ansistring.h"
#include "platform/vcl/ownerdraw.h"
#include "runtime/alist.h"

class GuiSmtp;
class IButton;
class IEdit;
class IListBox;
class IMemo;
class IPageControl;
class IPanel;
class IStaticText;
class IStatusBar;
class ITabSheet;
class TMainMenu;
class TMenuItem;
struct EmailAccount;
struct MessageIndex;

// One header row: its name and its controls (the button only on To, CC and BCC). The window
// owns the controls; freeing the panel frees the rest.
struct MessageHeaderPanel {
    AnsiString Name;
    IStaticText* Label = nullptr;
    IEdit* Edit = nullptr;
    IButton* Button = nullptr;
    IPanel* Panel = nullptr;
};

class TComposeMessage : public TIForm {
  public:
    explicit TComposeMessage(TComponent* owner);
    ~TComposeMessage() override;

    void DoLang(bool first) override;
    void FormCreate(TObject* sender);

    // The sending account, by name; the "From" pair becomes the user's name and its address.
    void SetAccount(AnsiString account_name);
    // The account of that name now, or null.
    const EmailAccount* Account() const;
    const AnsiString& AccountName() const { return account_name_; }
    void SetTo(AnsiString to);
    void MakeHeaderVisible(AnsiString name, bool& added);
    void CreateHeaderPanels();
    void DeleteHeaderPanels();
    void AlignHeaderPanels();
    void HeadersFill();
    void HeadersParse();
    void CreateViewMenu();
    void FocusNextField();
    void SetChangesMade(bool changed);
    // The caret's place in the memo (characters of its text, CR LF two), as the template or
    // the loaded message gave it; set in the memo now, or when the window shows.
    void PlaceCaret(int position);
    int MemoCaret = 0;

    // Templates and replies.
    void NewMessageTemplateApply();
    // A new message (id negative) or a reply (to all) to the stored message; false when the
    // message cannot be read (the window is then not shown).
    bool ReplyToMessage(int id, bool to_all);
    // Loads the stored message as the window's draft; false when it cannot be read.
    bool SetMessage(const MessageIndex& record);

    // Drafts and sending.
    // Builds the message at once (a draft; the tests). A send builds it on a thread of its
    // own and goes on when it is built (SendsRunning counts the build too).
    bool ParseMessage(bool for_sending);
    void SaveDraft();
    void DeleteDraft();
    void SendMessage();
    void SmtpCompletion(int id, int code, const char* text);
    void SmtpProgress(int id, const char* text, double percent);

    // Attachments.
    void AttachmentsBrowse();
    bool ParseAttachmentEdit();
    void AttachmentOpen();
    void AttachmentRemove();
    void AttachmentsComputeTotal();
    // Adds a file attachment unless one has that path (exact text); true when added.
    bool AttachmentAddFile(AnsiString path);

    // The form's controls.
    IPanel* ButtonPanel = nullptr;
    IButton* SendButton = nullptr;
    IPanel* HeadersPanel = nullptr;
    IPanel* SampleHeaderPanel = nullptr;
    IStaticText* SampleHeaderName = nullptr;
    IEdit* SampleHeaderValue = nullptr;
    IButton* SampleHeaderButton = nullptr;
    IPanel* BodyPanel = nullptr;
    IPageControl* IPageControl1 = nullptr;
    ITabSheet* MessageTab = nullptr;
    ITabSheet* AttachmentTab = nullptr;
    IMemo* Memo = nullptr;
    IPanel* IPanel1 = nullptr;
    IEdit* AttachmentEdit = nullptr;
    IButton* AttachmentBrowse = nullptr;
    IPanel* IPanel2 = nullptr;
    IListBox* AttachmentsList = nullptr;
    IButton* SaveDraftButton = nullptr;
    IStatusBar* Status = nullptr;
    TMainMenu* MainMenu1 = nullptr;
    TMenuItem* File1 = nullptr;
    TMenuItem* ViewMenu = nullptr;
    TMenuItem* Help1 = nullptr;

    // The window's state.
    int DraftId = 0;
    bool ChangesMade = false;
    bool BodyEdited = false;
    int SendsRunning = 0;
    AList<AnsiString> Recipients;
    AnsiString MessageText;
    GuiSmtp* Smtp = nullptr;
    APairs Headers;
    IEdit* RecipientEdit = nullptr;
    int ReplyId = 0;
    IEdit* SubjectEdit = nullptr;
    IEdit* ToEdit = nullptr;
    AList<AnsiString> HeaderNames;
    AList<AnsiString> VisibleHeaders;
    AList<AttachmentData> Attachments;
    AList<MessageHeaderPanel> HeaderPanels;

  protected:
    void CreateParams(TCreateParams& params) override;

  private:
    class Builder;
    // The checks and the part of the building that needs this thread; false when the message
    // cannot be built (the user has been told).
    bool PrepareMessage(bool for_sending, ComposeJob* job);
    void MessageBuilt(TObject* sender);
    void SendFailed(const AnsiString& why);
    void Build();
    void FormShow(TObject* sender);
    void FormKeyPress(TObject* sender, char& key);
    void FormCloseQuery(TObject* sender, bool& can_close);
    void SendButtonClick(TObject* sender);
    void CloseSoon(TObject* sender);
    void SaveDraftButtonClick(TObject* sender);
    void HeadersPanelResize(TObject* sender);
    void MemoChange(TObject* sender);
    void HeaderChange(TObject* sender);
    void SampleHeaderValueKeyDown(TObject* sender, WORD& key, TShiftState shift);
    void SampleHeaderButtonMouseDown(TObject* sender, TMouseButton button, TShiftState shift,
                                     int x, int y);
    void HeaderOptionClick(TObject* sender);
    void SaveHeadersClick(TObject* sender);
    void AddRecipient(TObject* sender);
    void PopupRemoveRecipient(TObject* sender);
    void PopupAddToAddressBook(TObject* sender);
    void AttachmentBrowseClick(TObject* sender);
    void AttachmentEditKeyPress(TObject* sender, char& key);
    void AttachmentsListDblClick(TObject* sender);
    void AttachmentsListKeyDown(TObject* sender, WORD& key, TShiftState shift);
    void AttachmentsListMouseDown(TObject* sender, TMouseButton button, TShiftState shift, int x,
                                  int y);
    void AttachmentsListDrawItem(TWinControl* control, int index, const TRect& rect,
                                 TOwnerDrawState state);
    void PopupAttachmentOpen(TObject* sender);
    void PopupAttachmentRemove(TObject* sender);

    AnsiString account_name_;
    std::unique_ptr<Builder> builder_;
    bool closing_ = false;
};

// The openers. A new message (reply_id negative) or a reply (to all) from the named account,
// addressed to `to` when it is not empty; an open reply window of the same message is raised
// instead of a second one. Null when the window could not be made (the message to reply to
// cannot be read).
TComposeMessage* ComposeMessageWindow(AnsiString account, int reply_id, bool to_all,
                                      AnsiString to);
// A new message window of the named account, made and registered for translation but not
// shown: the phrase generator's run ("-dolang") reads its texts.
TComposeMessage* ComposeCreateForTranslation();
// A window on the stored message (a draft or a sent message) from the named account.
TComposeMessage* EditMessageWindow(AnsiString account, const MessageIndex& record);
// The open compose windows, in the window registry's order.
AList<TComposeMessage*> ComposeWindows();
// Fills the mail windows' entry for new messages (MailWindowCalls().open_compose).
void ComposeInstall();
