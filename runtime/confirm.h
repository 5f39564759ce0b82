// The two questions that the file copy and the save dialog ask: the least form of the
// confirmation window's shortcuts, as message boxes of the dialog provider (so tests answer
// them by script), until the program's own confirmation window replaces them.
#pragma once

#include "platform/vcl/ansistring.h"

class TIForm;

// Asks the question with three answers (the captions are the translated "Yes", "No" and
// "Cancel" of the callers: a Yes/No/Cancel box). Gives 1 for the first, 7 for the second and
// 4 for the third; closing the box counts as the third. The owner is accepted and not used.
int ShowConfirm(TIForm* owner, AnsiString message, AnsiString first, AnsiString second,
                AnsiString third);

// Asks the question, titled with the translated "Confirm", with two answers (OK/Cancel box).
// Gives 1 for the first and 2 for the second or a closed box.
int ShowConfirmOKFirst(TIForm* owner, AnsiString message, AnsiString first, AnsiString second);

// Shows the message with one OK button and returns when it has been closed.
void ShowOKMessage(AnsiString message);
