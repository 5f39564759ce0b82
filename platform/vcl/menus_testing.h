// For the menu tests: a recorder of the items chosen, the making of an item under a parent, a
// closer of the pop-ups a test opens, and whether an open drop-down shows on the screen yet.
#pragma once

#include <string>
#include <vector>

#include "platform/vcl/menus.h"
#include "platform/vcl/timers.h"

// Whether the open drop-down of the menu (a handle as for GetMenuItemRect) has painted: its
// window is on the screen before its first paint, showing what lies under it.
bool IsMenuPaintedOnScreen(HMENU menu);

namespace menus_testing {

// The captions of the items whose OnClick ran, in order.
struct Clicks : TObject {
    std::vector<std::string> log;
    void Click(TObject* sender) {
        log.push_back(static_cast<TMenuItem*>(sender)->Caption().c_str());
    }
};

// While it lives, closes every pop-up that opens without a choice, as Escape does: for tests
// that call what shows one and then look at its items.
class MenuCloser : public TObject {
  public:
    MenuCloser() {
        timer_.SetInterval(20);
        timer_.OnTimer = TNotifyEvent(this, &MenuCloser::Tick);
        timer_.SetEnabled(true);
    }

  private:
    void Tick(TObject*) { EndMenu(); }
    TTimer timer_{nullptr};
};

// A new item of the parent's menu with the caption, appended to the parent; its OnClick goes
// to clicks when given.
inline TMenuItem* AddItem(TMenuItem* parent, const char* caption, Clicks* clicks = nullptr) {
    auto* item = new TMenuItem(parent->GetParentMenu());
    item->SetCaption(caption);
    if (clicks) item->OnClick = TNotifyEvent(clicks, &Clicks::Click);
    parent->Add(item);
    return item;
}

} // namespace menus_testing
