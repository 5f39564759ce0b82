// The tag of a click's sender: a menu item's Tag (pointer-sized: the pop-up menus keep
// addresses there), -1 for anything else.
#include <gtest/gtest.h>

#include "lang/layout.h"
#include "platform/vcl/menus.h"

namespace {

TEST(MenuTag, AMenuItemsTagAndMinusOneForAnythingElse) {
    TMenuItem item(nullptr);
    EXPECT_EQ(GetMenuTag(&item), 0);
    item.Tag = 86400;
    EXPECT_EQ(GetMenuTag(&item), 86400);
    int target = 0;
    item.Tag = reinterpret_cast<intptr_t>(&target);
    EXPECT_EQ(reinterpret_cast<int*>(GetMenuTag(&item)), &target);
    TComponent other(nullptr);
    other.Tag = 5;
    EXPECT_EQ(GetMenuTag(&other), -1);
    EXPECT_EQ(GetMenuTag(nullptr), -1);
}

} // namespace
