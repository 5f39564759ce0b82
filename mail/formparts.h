// The small makers of the mail windows' controls: a named control of the class, placed on
// its parent, as the windows' set-up lines would otherwise repeat them.
#pragma once

#include "platform/vcl/controls.h"

class IButton;
class IHeader;
class IPanel;
class TSplitter;

// A button at the bounds with its picture (the file name without ".gif").
IButton* MailButton(TComponent* owner, TWinControl* parent, const char* name, int left, int top,
                    int width, int height, const char* image);
IHeader* MailHeader(TComponent* owner, TWinControl* parent, const char* name, TAlign align);
// A splitter 3 pixels across.
TSplitter* MailSplitter(TComponent* owner, TWinControl* parent, const char* name, TAlign align);
// A panel without bevel, size pixels high (or wide, aligned left or right).
IPanel* MailPanel(TComponent* owner, TWinControl* parent, const char* name, TAlign align,
                  int size);
