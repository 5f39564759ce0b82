// Queued message boxes: code that must tell the user something without stopping where it is
// (a timer tick, a socket completion, any callback) queues the message and carries on at
// once. The queue shows its messages one at a time, in the order queued, each modally, as
// soon as the message loop comes to it; a message equal to one still waiting is not queued
// again. Nothing the caller passes is referred to after the call except the yes/no variables
// whose addresses it hands over (check box and show condition), which must stay valid until
// the message has been shown or dropped.
//
// Once the program is terminating (IsTerminatingNow, runtime/framestate.h) the queue shows
// and saves nothing more: the windows and the preferences it would use are being freed, and
// messages still waiting are lost.
//
// User-interface thread only.
#pragma once

#include "lang/confirmparams.h"
#include "platform/vcl/classes.h"

// One queued message box: the window's description and the callbacks run after the window
// has closed (each called with no sender; an empty one is skipped).
struct MessageParameters {
    ConfirmParameters confirm;
    TNotifyEvent on_first_button;  // result 1
    TNotifyEvent on_second_button; // any result but 1 and 4 (7, or 2 for a closed window)
    TNotifyEvent on_third_button;  // result 4
};

// Queues a message with one translated "OK" button; the text is wrapped and split into lines
// at every run of carriage returns and line feeds (so blank lines are not kept).
void QuillmateAddOKMessage(AnsiString title, AnsiString text);
// As QuillmateAddOKMessage with a check box bound to *box_value, and shown only while
// *show_condition (when given) is still true at its turn; the text is wrapped only with wrap.
void QuillmateAddOKMessageWithCheckbox(AnsiString title, AnsiString text, AnsiString box_text,
                                       bool* box_value, bool* show_condition, bool wrap);
// Queues a message with these window parameters and no callbacks.
void QuillmateAddMessage(const ConfirmParameters& confirm);
// Queues a copy of the message unless an equal one is waiting (then nothing happens).
void QuillmateAddMessage(const MessageParameters& message);
// Equal: the same title, the same lines in the same order, the same first and second
// captions (letter case counts); nothing else is compared.
bool QuillmateMessageEqual(const MessageParameters& a, const MessageParameters& b);
// ConfirmParametersClear on its window part; the three callbacks emptied.
void MessageParametersClear(MessageParameters& message);
// (Re)starts the queue's timer: the next waiting message comes one full interval from now.
void ShowWaitingMessagesSoon();

// The number of messages waiting (not the one on screen).
int WaitingMessageCount();
// For tests: shows the waiting messages now, one after another, as the queue's timer would,
// without a turn of the message loop (whose other timers would run too). The program never
// calls it.
void ShowWaitingMessagesForTesting();
// Frees the queue's timer and drops the waiting messages; the shutdown calls it after it has
// marked the program as terminating.
void WaitingMessagesFree();

// How the queue shows one message and what it does after: until the program's confirmation
// window takes over (it lays itself out for the record, shows modally and gives the modal
// result: 1, 7, 4, or 2 for a closed window), a message goes to the dialog provider's message
// box (platform/vcl/dialogs.h), which shows no check box. Wrapping, unset, keeps the text as
// it is. Null restores the default. After every shown message, before its callback, the
// preferences are saved (prefshooks.h): the message's check box may be bound to one.
using QueuedMessageShow = int (*)(const ConfirmParameters& confirm);
using QueuedMessageWrap = AnsiString (*)(AnsiString text);
void SetQueuedMessageShow(QueuedMessageShow show);
void SetQueuedMessageWrap(QueuedMessageWrap wrap);
