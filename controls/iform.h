// The base form of every window of the program. Each form class gives its own DoLang, the
// method that puts its texts into the current language.
//
// The runtime's hidden forms (runtime/instance.h) derive from it, and the runtime sits below
// the control library: so this header stays complete in itself (no .cpp), and the runtime
// includes it without linking the control library.
#pragma once

#include "platform/vcl/forms.h"

class TIForm : public TForm {
  public:
    // A form with the given owner (none for hidden forms) and no background picture.
    explicit TIForm(TComponent* owner) : TForm(owner) {}
    // Puts the form's texts into the current language; the base form has none.
    virtual void DoLang(TObject*) {}
};
