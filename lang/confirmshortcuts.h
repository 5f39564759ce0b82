// The shortcuts of the confirmation window: a message with an OK button, a question with two or
// three buttons, with a check box, with chosen button pictures. Each fills a ConfirmParameters
// record (guiconfirm.h) for its shape, wraps the message to 400 pixels and shows the window
// with ShowModalConfirm. A null owner centres the window on the work area. "Confirm" and "OK"
// are translated; the captions the caller gives are used as they are. The focus and escape
// buttons count 0 for the left, 1 for the middle and 2 for the right button.
//
// ShowConfirm with a third caption, ShowConfirmOKFirst and ShowOKMessage of a message alone
// are declared in runtime/confirm.h, where the runtime and the foundation call them;
// ConfirmInstall routes those calls here.
//
// A question asked while the window or another modal window is up is answered 2 without
// showing anything (the caller sees the refusal). A message, whose caller waits for no answer,
// is not lost then: it goes to the queued message boxes of the shell through the hook set with
// SetConfirmQueueHook, which show it once the window is free. Without that hook the message
// is written to the log as an error.
//
// User-interface thread only.
#pragma once

#include "lang/guiconfirm.h"
#include "platform/vcl/ansistring.h"
#include "runtime/confirm.h"

class TIForm;

// Breaks the text to lines no wider than width pixels on the window's canvas: its own line
// ends are kept (empty lines too), a too-wide line is broken between words and a word wider
// than width stays whole on a line of its own. Each line is followed by a line feed.
AnsiString ConfirmWrapMessageToWidth(AnsiString text, int width);
// ConfirmWrapMessageToWidth(text, 400).
AnsiString ConfirmWrapMessage(AnsiString text);

// The message with one OK button at the left, titled as given (the empty title: none).
void ShowOKMessage(TIForm* owner, AnsiString title, AnsiString message);
// A question with the three captions (an empty second caption hides the second and the third
// button) and the focus on the given button; Escape presses the middle button when it has a
// caption. Gives the modal result.
int AskMessage(TIForm* owner, AnsiString title, AnsiString message, AnsiString first,
               AnsiString second, AnsiString third, int focus);
// "Confirm": the other caption on the left (7, focus and Escape), the OK caption in the middle
// (1), the third caption, when given, on the right (4); the check box bound to *value when a
// variable is given.
int ConfirmWithCheckbox(TIForm* owner, AnsiString message, AnsiString ok, AnsiString other,
                        AnsiString third, AnsiString check_text, bool* value);
// ConfirmWithCheckbox without a third button and without a check box.
int ShowConfirm(TIForm* owner, AnsiString message, AnsiString ok, AnsiString other);
// As ConfirmWithCheckbox without a check box, with the buttons' picture names, the focus and
// the escape button given.
int ConfirmWithOptions(TIForm* owner, AnsiString message, AnsiString ok, AnsiString other,
                       AnsiString third, AnsiString ok_image, AnsiString other_image,
                       AnsiString third_image, int focus, int escape);

// The question of a window closed with changes not saved: titled "Confirm", the message "You
// have not saved your changes", "Cancel Close" on the left (7; focus and Escape, so that no
// key press loses or sends anything), the keep caption in the middle (1, picture "OKButton")
// and the discard caption on the right (4, "DeleteButton"). Gives the modal result.
int AskCloseWithChanges(TIForm* owner, AnsiString keep, AnsiString discard);

// Routes the shortcuts of runtime/confirm.h to this window (the program's wiring calls it).
void ConfirmInstall();

// Where a message goes that cannot be shown now (the shell's queued message boxes); null:
// nowhere but the log.
using ConfirmQueueHook = void (*)(const ConfirmParameters& message);
void SetConfirmQueueHook(ConfirmQueueHook hook);
