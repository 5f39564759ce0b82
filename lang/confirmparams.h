// The description of one confirmation or question window: what the window shows (title,
// message, buttons, check boxes, options, an answer field) and the caller's variables behind
// its check boxes and options. A plain record, copied by value; the caller owns the
// variables that its pointers name and keeps them alive until the window has closed.
#pragma once

#include "platform/vcl/ansistring.h"
#include "runtime/alist.h"

struct ConfirmParameters {
    AnsiString Title;
    AList<AnsiString> Lines;  // the message, one item per line
    AnsiString Text;          // the message as one text, wrapped to 400 pixels; replaces Lines
    AnsiString FirstCaption;  // button result 1
    AnsiString SecondCaption; // button result 7; empty hides the second and third buttons
    AnsiString FirstCaptionOverride;
    AnsiString SecondCaptionOverride;
    AnsiString ThirdCaption; // button result 4; empty hides it
    AnsiString FirstImageName;
    AnsiString SecondImageName;
    AnsiString ThirdImageName;
    // Read only by the queued message boxes: when set and the bool has become false by the
    // message's turn, the message is dropped unseen.
    bool* StillWanted = nullptr;
    bool CloseIsCancel = false; // the close box counts as cancel (the window reports 2)
    AnsiString Check1Text;
    bool* Check1Value = nullptr; // null hides the first check box; inverted shows the negation
    bool Check1Inverted = false;
    AnsiString Check2Text;
    bool* Check2Value = nullptr;
    bool Check2Inverted = false;
    int* OptionValue = nullptr; // 0 to 3; null hides the options
    AnsiString Option1Text;
    AnsiString Option2Text;
    AnsiString Option3Text;
    AnsiString Option4Text;
    bool ShowImage = false;
    AList<AnsiString> Answers; // none: no answer field; one: a free-text edit; more: a choice
    int FocusButton = 1;       // 0 first, 1 second, 2 third
    int EscapeButton = 1;      // 0 first, 1 second, any other value third
};

// Every text empty, both lists emptied, every flag false, every pointer null, the focused
// button and the button that Escape presses the second one (1).
inline void ConfirmParametersClear(ConfirmParameters& p) {
    p = ConfirmParameters();
    p.Lines.Clear();
    p.Answers.Clear();
}
