// Every themed control with a caption, painted over the form's picture: after its caption
// shrinks, the grab shows exactly what a fresh control with the short caption shows, so no
// part of the old text stays on the picture.
#include <gtest/gtest.h>

#include <functional>

#include "controls/backdrop_testing.h"
#include "controls/ibutton.h"
#include "controls/icheckbox.h"
#include "controls/iedit.h"
#include "controls/iheader.h"
#include "controls/ipanel.h"

namespace {

template <class C> TControl* Make(TComponent* owner, TWinControl* parent, DPicture* picture) {
    auto* c = new C(owner);
    c->SetParent(parent);
    c->SetBounds(20, 20, 240, 40);
    c->BackPicture = picture;
    return c;
}

TEST_F(Backdrop, NoOldTextStaysOnThePictureAfterACaptionChange) {
    struct Case {
        const char* name;
        std::function<TControl*(TComponent*, TWinControl*, DPicture*)> make;
    };
    const Case cases[] = {
        {"IButton", Make<IButton>},
        {"ICheckBox", Make<ICheckBox>},
        {"IRadioButton", Make<IRadioButton>},
        {"IStaticText", Make<IStaticText>},
        {"IPanel", Make<IPanel>},
        {"IHeader", Make<IHeader>},
        {"IGroupBox", Make<IGroupBox>},
    };
    const TRect area(20, 20, 260, 60);
    // The focus stays away from the controls compared, so that no focus mark differs.
    auto* keeper = new TEdit(form.get());
    keeper->SetParent(form.get());
    keeper->SetBounds(20, 200, 100, 22);
    for (const Case& c : cases) {
        TControl* control = c.make(form.get(), form.get(), picture);
        control->SetCaption("A caption long enough to fill it");
        Grab();
        keeper->SetFocus();
        auto before = Grab();
        control->SetCaption("Short");
        auto changed = Grab();
        delete control;
        control = c.make(form.get(), form.get(), picture);
        control->SetCaption("Short");
        Grab();
        keeper->SetFocus();
        auto fresh = Grab();
        delete control;
        EXPECT_FALSE(SameIn(before.get(), changed.get(), area)) << c.name;
        EXPECT_TRUE(SameIn(changed.get(), fresh.get(), area)) << c.name;
    }
}

} // namespace
