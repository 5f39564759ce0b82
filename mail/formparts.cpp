// The mail windows' control makers (see formparts.h).
#include "mail/formparts.h"

#include "controls/ibutton.h"
#include "controls/iheader.h"
#include "controls/ipanel.h"
#include "lang/layout.h"
#include "platform/vcl/splitter.h"

// Makes the mail windows' controls in one fixed way: create the control with its owner, name it,
// put it on its parent, then place it by bounds or alignment. As usual in the VCL, the owner frees
// the control and the parent shows it, so callers do not delete the pointer they get.
IButton* MailButton(TComponent* owner, TWinControl* parent, const char* name, int left, int top,
                    int width, int height, const char* image) {
    auto* button = new IButton(owner);
    button->Name = name;
    button->SetParent(parent);
    button->SetBounds(left, top, width, height);
    button->ImageName = image;
    return button;
}

IHeader* MailHeader(TComponent* owner, TWinControl* parent, const char* name, TAlign align) {
    auto* header = new IHeader(owner);
    header->Name = name;
    header->SetParent(parent);
    header->SetAlign(align);
    return header;
}

TSplitter* MailSplitter(TComponent* owner, TWinControl* parent, const char* name, TAlign align) {
    auto* splitter = new TSplitter(owner);
    splitter->Name = name;
    splitter->SetParent(parent);
    splitter->SetAlign(align);
    // A splitter at the left or right is an upright bar, so its thickness is its width; otherwise
    // it is its height.
    if (align == alLeft || align == alRight)
        splitter->SetWidth(3);
    else
        splitter->SetHeight(3);
    return splitter;
}

IPanel* MailPanel(TComponent* owner, TWinControl* parent, const char* name, TAlign align,
                  int size) {
    IPanel* panel = LayoutPanel(owner, parent, align, size);
    panel->Name = name;
    // For a panel at the side, size means the width.
    if (align == alLeft || align == alRight) panel->SetWidth(size);
    return panel;
}
