// The three questions and messages that the runtime and the foundation ask (the file copy, the
// save dialog). The confirmation window lives in the translation layer above: it installs its
// shortcuts here with SetConfirmProvider when the program is wired, and these calls then go to
// it. Without a provider (the runtime's and the foundation's own tests, programs built without
// the translation layer) they are message boxes of the dialog provider, so tests answer them
// by script.
#pragma once

#include "platform/vcl/ansistring.h"

class TIForm;

// The confirmation window's shortcuts, each as confirmshortcuts.h (lang/) describes it.
struct ConfirmProvider {
    int (*show_confirm)(TIForm* owner, AnsiString message, AnsiString first, AnsiString second,
                        AnsiString third) = nullptr;
    int (*show_confirm_ok_first)(TIForm* owner, AnsiString message, AnsiString first,
                                 AnsiString second) = nullptr;
    void (*show_ok_message)(AnsiString message) = nullptr;
};

// Installs the provider (a copy is kept; a null pointer or null fields: the message boxes).
void SetConfirmProvider(const ConfirmProvider* provider);

// Without a provider: asks the question with three answers (the captions are the translated "Yes",
// "No" and "Cancel" of the callers: a Yes/No/Cancel box). Gives 1 for the first, 7 for the second
// and 4 for the third; closing the box counts as the third. The owner is accepted and not used.
int ShowConfirm(TIForm* owner, AnsiString message, AnsiString first, AnsiString second,
                AnsiString third);

// Without a provider: asks the question, titled with the translated "Confirm", with two answers
// (OK/Cancel box). Gives 1 for the first and 2 for the second or a closed box.
int ShowConfirmOKFirst(TIForm* owner, AnsiString message, AnsiString first, AnsiString second);

// Without a provider: shows the message with one OK button and returns when it has been closed.
void ShowOKMessage(AnsiString message);
