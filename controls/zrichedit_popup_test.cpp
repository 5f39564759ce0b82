// The rich edit's pop-up menu: shown for real (and closed by a timer from inside its loop),
// with its items shown, enabled and checked by the link under the press, the selection, the
// read-only state and the registered flags and callbacks; each item bound to its command.
#include "controls/zrichedit.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/vcl/application.h"
#include "platform/vcl/forms.h"
#include "platform/vcl/menus.h"
#include "platform/vcl/timers.h"

namespace {

// Closes the open menu from inside Popup's loop and notes that one was open.
class Closer : public TObject {
  public:
    explicit Closer(TComponent* owner) : timer(owner) {
        timer.SetInterval(20);
        timer.SetEnabled(false);
        timer.OnTimer = TNotifyEvent(this, &Closer::Tick);
    }
    void Arm() {
        shown = false;
        timer.SetEnabled(true);
    }
    void Tick(TObject*) {
        timer.SetEnabled(false);
        shown = EndMenu() != FALSE;
    }
    TTimer timer;
    bool shown = false;
};

class Heard : public TObject {
  public:
    std::vector<std::string> seen;
    void Link(ZRichEdit*, AnsiString link) { seen.push_back("link " + std::string(link.c_str())); }
    void Find(ZRichEdit*) { seen.push_back("find"); }
    void Font(ZRichEdit*) { seen.push_back("font"); }
};

struct PopupForm {
    PopupForm() {
        form.SetBounds(100, 100, 400, 300);
        rich->SetParent(&form);
        rich->SetBounds(10, 10, 360, 200);
        rich->SetReadOnly(true);
        for (TMenuItem** slot :
             {&items.undo, &items.cut, &items.copy, &items.paste, &items.del, &items.select_all,
              &items.copy_link, &items.open_link_here, &items.open_link_new_window, &items.find,
              &items.font, &items.fixed_width, &items.background, &items.text_background}) {
            *slot = new TMenuItem(&menu);
            (*slot)->SetCaption("item");
            menu.Items()->Add(*slot);
        }
        form.Show();
        Application->ProcessMessages();
        rich->LinksSetText("see www.example.com now and C:\\dir\\x.txt here", true, false, false,
                           clBlack, clBlack, clBlue);
    }
    // Shows the menu at the character of index (one pixel into it).
    void PopupAt(int index) {
        TPoint p;
        rich->MyGetPosFromChar(p, index);
        closer.Arm();
        rich->RichPopup(p.x + 1, p.y + 2);
    }
    TForm form{nullptr};
    ZRichEdit* rich = new ZRichEdit(&form);
    TPopupMenu menu{&form};
    ZRichPopupItems items;
    Closer closer{&form};
};

TEST(ZRichPopup, ItemsFollowTheLinkTheSelectionAndTheRegisteredFlags) {
    PopupForm f;
    Heard heard;
    ZRichCallbacks callbacks;
    callbacks.copy_link = ZRichLinkEvent(&heard, &Heard::Link);
    callbacks.find = ZRichEvent(&heard, &Heard::Find);
    callbacks.font = ZRichEvent(&heard, &Heard::Font);
    f.rich->SetCallbacks(callbacks);
    bool fixed = true;
    bool background = false;
    f.rich->SetPopup(&f.menu, f.items, &fixed, &background, nullptr);

    f.PopupAt(8); // inside "www.example.com"
    EXPECT_TRUE(f.closer.shown) << "the menu was open";
    EXPECT_EQ(f.rich->PopupLink, AnsiString("www.example.com"));
    const ZRichPopupItems& i = f.items;
    struct Row {
        TMenuItem* item;
        bool visible;
        bool enabled;
    } rows[] = {
        {i.undo, true, f.rich->Perform(EM_CANUNDO, 0, 0) != 0}, // the window's answer
        {i.cut, true, false},
        {i.copy, true, false},
        {i.paste, true, false},
        {i.del, true, false},
        {i.select_all, true, true},
        {i.copy_link, true, true},
        {i.open_link_here, true, true},
        {i.open_link_new_window, true, true},
        {i.find, true, true},
        {i.font, true, true},
        {i.fixed_width, true, true},
        {i.background, true, true},
        {i.text_background, false, true},
    };
    for (std::size_t n = 0; n < sizeof rows / sizeof rows[0]; ++n) {
        EXPECT_EQ(rows[n].item->Visible(), rows[n].visible) << n;
        EXPECT_EQ(rows[n].item->Enabled(), rows[n].enabled) << n;
    }
    EXPECT_TRUE(i.fixed_width->Checked());
    EXPECT_FALSE(i.background->Checked());

    i.copy_link->Click();
    i.find->Click();
    i.font->Click();
    i.open_link_here->Click(); // no callback: nothing
    EXPECT_EQ(heard.seen, (std::vector<std::string>{"link www.example.com", "find", "font"}));

    // A file path: copied, never opened in a window.
    f.PopupAt(32);
    EXPECT_EQ(f.rich->PopupLink, AnsiString("C:\\dir\\x.txt"));
    EXPECT_TRUE(i.copy_link->Visible());
    EXPECT_FALSE(i.open_link_here->Visible());
    EXPECT_FALSE(i.open_link_new_window->Visible());

    // No link; a selection in a writable control.
    f.rich->SetReadOnly(false);
    f.rich->Perform(EM_SETSEL, 0, 3);
    fixed = false;
    f.PopupAt(1);
    EXPECT_TRUE(f.rich->PopupLink.IsEmpty());
    EXPECT_FALSE(i.copy_link->Visible());
    for (TMenuItem* item : {i.cut, i.copy, i.paste, i.del})
        EXPECT_TRUE(item->Enabled());
    EXPECT_FALSE(i.fixed_width->Checked());

    i.select_all->Click();
    EXPECT_EQ(f.rich->SelLength(), f.rich->GetTotalCharacters());
    i.del->Click();
    EXPECT_EQ(f.rich->SelLength(), 0);
    EXPECT_TRUE(f.rich->Perform(EM_CANUNDO, 0, 0) != 0);
    f.PopupAt(0);
    EXPECT_TRUE(i.undo->Enabled());
}

TEST(ZRichPopup, WithoutARegisteredMenuNothingIsShown) {
    PopupForm f;
    f.PopupAt(8);
    Application->ProcessMessages();
    Application->ProcessMessages();
    EXPECT_FALSE(f.closer.shown);
    EXPECT_TRUE(f.rich->PopupLink.IsEmpty());
}

} // namespace
