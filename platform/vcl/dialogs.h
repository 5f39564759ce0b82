// Message boxes and common dialogs, behind one provider that tests can script.
//
// Every dialog the layer shows (MessageBox, ShowMessage, MessageDlg, Application->MessageBox,
// the exception box, and the file, folder and colour choosers) is one DialogRequest handed to
// RunDialog. With no script set, RunDialog shows the matching Qt dialog modally (its nested
// loop keeps timers and posted messages working) and describes the user's answer in a
// DialogAnswer; when the application terminates meanwhile, the dialog ends unanswered (as
// if cancelled), and none is shown once it has terminated. With a script set (SetDialogScript), the
// script answers instead and no window appears: tests answer "Yes" or choose a file without a
// person.
#pragma once

#include <functional>
#include <vector>

#include "platform/vcl/graphics.h"

// MessageBox buttons, icons and results, with the API's numbers.
constexpr UINT MB_OK = 0x0;
constexpr UINT MB_OKCANCEL = 0x1;
constexpr UINT MB_ABORTRETRYIGNORE = 0x2;
constexpr UINT MB_YESNOCANCEL = 0x3;
constexpr UINT MB_YESNO = 0x4;
constexpr UINT MB_RETRYCANCEL = 0x5;
constexpr UINT MB_ICONERROR = 0x10;
constexpr UINT MB_ICONHAND = 0x10;
constexpr UINT MB_ICONQUESTION = 0x20;
constexpr UINT MB_ICONWARNING = 0x30;
constexpr UINT MB_ICONEXCLAMATION = 0x30;
constexpr UINT MB_ICONINFORMATION = 0x40;
// The default button, which Return presses: the first unless one of these says else.
constexpr UINT MB_DEFBUTTON1 = 0x0;
constexpr UINT MB_DEFBUTTON2 = 0x100;
constexpr UINT MB_DEFBUTTON3 = 0x200;
constexpr UINT MB_SYSTEMMODAL = 0x1000;
constexpr UINT MB_TOPMOST = 0x40000;
constexpr int IDOK = 1;
constexpr int IDCANCEL = 2;
constexpr int IDABORT = 3;
constexpr int IDRETRY = 4;
constexpr int IDIGNORE = 5;
constexpr int IDYES = 6;
constexpr int IDNO = 7;

// Shows a message box with the buttons and icon of type; gives the ID of the button pressed
// (IDCANCEL when the box is closed otherwise). The owner is accepted and not used.
int MessageBoxA(HWND owner, LPCSTR text, LPCSTR caption, UINT type);
inline int MessageBox(HWND owner, LPCSTR text, LPCSTR caption, UINT type) {
    return MessageBoxA(owner, text, caption, type);
}

// The class library's message dialogs.
enum TMsgDlgType { mtWarning, mtError, mtInformation, mtConfirmation, mtCustom };
enum TMsgDlgBtn {
    mbYes = 1,
    mbNo = 2,
    mbOK = 4,
    mbCancel = 8,
    mbAbort = 16,
    mbRetry = 32,
    mbIgnore = 64
};
using TMsgDlgButtons = unsigned; // a set of TMsgDlgBtn bits
// Shows the text with an OK button, titled with the application's title.
void ShowMessage(const AnsiString& text);
// Shows the text with the given buttons; gives the modal result of the one pressed (mrYes,
// mrNo, mrOk, mrCancel ...).
int MessageDlg(const AnsiString& text, TMsgDlgType type, TMsgDlgButtons buttons, int help_context);

namespace qm {

struct DialogRequest {
    enum Kind { MessageBox, OpenFile, SaveFile, ChooseFolder, ChooseColor };
    Kind kind = MessageBox;
    AnsiString title;
    AnsiString text;      // a message box's text
    UINT flags = 0;       // a message box's MB_ buttons and icon
    AnsiString folder;    // where a file or folder chooser starts
    AnsiString file_name; // a save dialog's proposed name
    // File type pairs (name, pattern; a pattern may hold several wildcards joined by ';').
    std::vector<std::pair<AnsiString, AnsiString>> filters;
    AnsiString default_extension;
    bool multiple = false;        // an open dialog that allows choosing several files
    bool must_exist = false;      // an open dialog that takes only existing files
    bool confirm_replace = false; // a save dialog that asks before replacing a file
    TColor color = clBlack;       // a colour chooser's initial colour
    TColor custom_colors[16] = {};
    // For a file chooser, when set: called once the chooser is shown and laid out, with the
    // layer window of the chooser's inner area, whose parent (GetParent) is the chooser's
    // top-level window; GetWindowRect and SetWindowPos act on that. A script that stands in
    // for a shown chooser calls it with a StandInDialog's Inner() (dialogwindow.h).
    std::function<void(HWND dialog)> shown;
};

struct DialogAnswer {
    // For a message box: the ID of the button pressed (IDOK, IDYES ...).
    int button = IDCANCEL;
    // For the choosers: whether the user chose (false when cancelled).
    bool accepted = false;
    std::vector<AnsiString> files; // full paths, in the order chosen
    AnsiString folder;
    TColor color = clBlack;
    TColor custom_colors[16] = {};
};

using DialogScript = std::function<DialogAnswer(const DialogRequest&)>;

// Makes script answer every dialog (null returns to real dialogs).
void SetDialogScript(DialogScript script);
// Shows (or lets the script answer) one dialog.
DialogAnswer RunDialog(const DialogRequest& request);

} // namespace qm
