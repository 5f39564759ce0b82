// The scroll box (see scrollbox.h).
#include "platform/vcl/scrollbox.h"

TScrollBox::TScrollBox(TComponent* owner) : TWinControl(owner) {
    width_ = 185;
    height_ = 41;
}
