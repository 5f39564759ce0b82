// Tests of the image lists inside the layer: an image added to be made at its first use gets
// its index at once, is made once when it is first read (as an image or an icon), fitted as
// an added image is, and keeps its place when an image before it is removed.
#include "platform/win/imagelist.h"

#include <gtest/gtest.h>

#include <QColor>
#include <QImage>

#include "platform/win/imagelist_private.h"
#include "platform/win/layerwindow_private.h"

namespace {

QImage Filled(int size, QColor colour) {
    QImage image(size, size, QImage::Format_RGB32);
    image.fill(colour);
    return image;
}

TEST(ImageLists, AnImageAddedToBeMadeIsMadeOnceAtItsFirstUseInItsPlace) {
    QmEnsureGuiApplication(); // for the icons
    HIMAGELIST list = ImageList_Create(16, 16, ILC_COLOR32 | ILC_MASK, 0, 0);
    ASSERT_NE(list, nullptr);
    int blue_made = 0, green_made = 0;
    ASSERT_EQ(qm::ImageListAdd(list, Filled(16, Qt::red)), 0);
    EXPECT_EQ(qm::ImageListAddMade(list,
                                   [&] {
                                       ++blue_made;
                                       return Filled(32, Qt::blue);
                                   }),
              1);
    EXPECT_EQ(qm::ImageListAddMade(list, [] { return QImage(); }), 2);
    EXPECT_EQ(qm::ImageListAddMade(list,
                                   [&] {
                                       ++green_made;
                                       return Filled(16, Qt::green);
                                   }),
              3);
    EXPECT_EQ(ImageList_GetImageCount(list), 4);
    EXPECT_EQ(blue_made, 0);
    EXPECT_EQ(green_made, 0);

    // Made at the first read, fitted to the list's size and format, and only once.
    const QImage* blue = qm::ImageListImage(list, 1);
    ASSERT_NE(blue, nullptr);
    EXPECT_EQ(blue_made, 1);
    EXPECT_EQ(blue->size(), QSize(16, 16));
    EXPECT_EQ(blue->format(), QImage::Format_ARGB32_Premultiplied);
    EXPECT_EQ(blue->pixelColor(8, 8), QColor(Qt::blue));
    EXPECT_FALSE(qm::ImageListIcon(list, 1).isNull());
    EXPECT_EQ(qm::ImageListImage(list, 1), blue);
    EXPECT_EQ(blue_made, 1);
    EXPECT_EQ(green_made, 0);

    // An empty image made stands as a clear one.
    const QImage* clear = qm::ImageListImage(list, 2);
    ASSERT_NE(clear, nullptr);
    EXPECT_EQ(clear->size(), QSize(16, 16));
    EXPECT_EQ(qAlpha(clear->pixel(8, 8)), 0);

    // An image removed before one not made yet leaves the maker with its image.
    ASSERT_TRUE(ImageList_Remove(list, 0));
    EXPECT_EQ(green_made, 0);
    const QImage* green = qm::ImageListImage(list, 2);
    ASSERT_NE(green, nullptr);
    EXPECT_EQ(green_made, 1);
    EXPECT_EQ(green->pixelColor(8, 8), QColor(Qt::green));
    EXPECT_EQ(qm::ImageListImage(list, 0)->pixelColor(8, 8), QColor(Qt::blue));
    EXPECT_EQ(qm::ImageListImage(list, 3), nullptr);

    // No maker, or no live list, adds nothing.
    EXPECT_EQ(qm::ImageListAddMade(list, nullptr), -1);
    EXPECT_EQ(ImageList_GetImageCount(list), 3);
    ASSERT_TRUE(ImageList_Destroy(list));
    EXPECT_EQ(qm::ImageListAddMade(list, [] { return QImage(); }), -1);
}

} // namespace
