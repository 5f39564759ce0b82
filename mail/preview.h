// The preview of one stored message, under the message list and in every message window: a
// column of header rows in an owner-drawn list box, the body in a read-only rich edit, and
// the row of message buttons (messagelist.h's MessageButtonsSet).
//
// Header rows. Each row of the headers list box is one text, the name, ": " and the value:
// the message's headers of the shown-header list that are not empty (addresses in their
// canonical form), "Remind At" with the reminder time (seconds since 1970) when there is one,
// and one row per MIME part ("Attachment" for a single part, "Attachment 1", "Attachment 2"
// ... otherwise) with the part's name. The header panel grows with the rows, by five
// attachment rows at most. The list box's Tag holds the id of the message it shows.
//
// What a row shows is worked out at each drawing for the moment of drawing
// (HeaderGetDisplayText): the presence of a single sender (a received message) or recipient
// (one's own) from the address book and the presence service, dates in the long form with the
// sender's own time when its zone differs and the relative time to now, the reminder time with
// its relative time, and each attachment's size. Once a second the rows (and the contact
// list's) whose texts have moved since one or five seconds earlier are repainted, and only
// they.
//
// Parts. A part that is itself a message (message/rfc822, or a name ending in ".msg") opens in
// a message window as a memory-only message. Any other part is written to the user data
// folder's "temp/" (a private folder: the file is the user's alone) under its own name, or,
// when that name is taken, under the name with 1 to 4 added ("report1.pdf"), and handed to the
// desktop's opener; it is deleted at shutdown. A part whose type or name says it is a program
// or a script is never handed to the opener: the user is told so, naming the type, and may
// save it instead. Saving one part asks for the path; saving all asks for a folder and never
// replaces a file there: a name that is taken (on disk, or by an earlier part of the same
// save) gets a number added.
//
// User-interface thread only.
#pragma once

#include <cstdint>
#include <vector>

#include "mail/store.h"
#include "platform/vcl/ansistring.h"
#include "platform/vcl/graphics.h"
#include "platform/vcl/ownerdraw.h"
#include "runtime/alist.h"

class IHeader;
class TComponent;
class IListBox;
class TWinControl;
class ZRichEdit;
class TCustomStaticText;

// The controls of one preview; the optional ones may be null.
struct MessagePreviewControls {
    int id = -1;
    ZRichEdit* body = nullptr;
    TCustomStaticText* history_link = nullptr; // optional
    TWinControl* button_panel = nullptr;
    TWinControl* header_panel = nullptr;
    IHeader* expand = nullptr; // optional; never shown
    IListBox* headers = nullptr;
    TWinControl* short_headers = nullptr; // optional; never shown
};

// Fills the preview with the message of controls.id; false, with the preview cleared (no
// rows, empty body, the buttons set for no message), when the id names no message.
bool MessageListFillHeadersAndBody(const MessagePreviewControls& controls);
// Builds the header rows of the message and sizes the header panel.
void AddMessageHeaderItems(const MessagePreviewControls& controls, const ParsedMessage& message,
                           const MessageIndex& record);

// "Resent-From", "From", "Reply-To", "To", "CC", "BCC", "Resent-To", "Date", "Subject".
AList<AnsiString> GetShowHeaderList();
// Whether the header (letter case ignored) holds addresses.
bool IsEmailAdressHeader(AnsiString name);
// The name of the attachment row of part index (0-based) of a message with count parts, and
// the 0-based part index a row name stands for (-1 for a row that is no attachment row).
AnsiString AttachmentRowName(int index, int count);
int AttachmentRowPart(AnsiString name);

// What one row shows at the moment `time` (seconds since 1970): the value (in: the stored
// one), two extra texts and the three colours.
struct HeaderDisplay {
    AnsiString value;
    AnsiString first;
    AnsiString second;
    TColor value_color = clWindowText;
    TColor first_color = clGrayText;
    TColor second_color = clGrayText;
};
void HeaderGetDisplayText(const MessageIndex& record, const ParsedMessage& message, int32_t time,
                          AnsiString name, HeaderDisplay& display);

// Draws row index of a headers list box for the message / for the message of its Tag.
void HeadersListBoxDrawItem(IListBox* list, int index, const TRect& rect, TOwnerDrawState state,
                            const MessageIndex& record, const ParsedMessage& message);
void HeadersListBoxDrawItemForMessage(IListBox* list, int index, const TRect& rect,
                                      TOwnerDrawState state);
// Repaints the rows of the list box whose texts for now differ from those of one or five
// seconds ago (their background erased, the box double-buffered); gives their indices. Nothing
// when the message is gone.
std::vector<int> MessageHeadersRedrawCheck(IListBox* list, int id);
// The check over every mail window (the list window's headers and contacts); once a second and
// after a full presence list.
void ContactsRedrawCheckDo();

// The preview's two controls, made as both mail windows show them: the header rows (an
// owner-drawn list box named "Headers", 13-pixel items drawn by
// HeadersListBoxDrawItemForMessage) filling header_panel, and the message body (a read-only
// rich edit named "Body" with its vertical scroll bar) filling body_panel.
void MessagePreviewMakeControls(TComponent* owner, TWinControl* header_panel,
                                TWinControl* body_panel, IListBox** headers, ZRichEdit** body);

// Installs the attachment menu (right button on an attachment row: "Open", "Save" and, with
// several parts, "Save All Attachments") and the double click (view the part) on a headers
// list box; both act on the message of the list box's Tag.
void MessagePreviewInstallHandlers(IListBox* list);
// The label shows the text in the scheme's link colour, sized to it, with the hand cursor
// while it is not empty.
void MessageLinkSet(TCustomStaticText* label, AnsiString text);

// Part actions.
enum MessagePartAction { kPartView = 0, kPartOpen = 1, kPartSave = 2, kPartSaveAll = 3 };
// Views or saves parts of the message (index: the part, 0-based, for view and save).
void OpenMessagePart(ParsedMessage* message, int index, int action);
// Shows one part or attachment (see the top).
void MessageDataView(AnsiString name, AnsiString content_type, const char* data, int length);
// Whether a part of that type or name is a program or a script, which is never opened.
bool MessagePartIsProgram(AnsiString name, AnsiString content_type);
