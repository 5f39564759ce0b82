// Inside the layer only: the images of an image list (imagelist.h) as Qt images, for the class
// library's TImageList and list view and for the shell's list of small icons.
#pragma once

#include <QIcon>
#include <QImage>

#include <functional>
#include <vector>

#include "platform/win/imagelist.h"

struct LayerImageList {
    int width = 16;
    int height = 16;
    // ARGB32, premultiplied, each width by height.
    std::vector<QImage> images;
    // Made on first use from the image of the same index (a list view's rows share them).
    std::vector<QIcon> icons;
    // For an image not made yet, what makes it at its first use (see ImageListAddMade); an
    // index past the end, or an empty entry, holds an image already made.
    std::vector<std::function<QImage()>> makers;
    // The shell's list: never destroyed, never loses an image.
    bool shared = false;
};

namespace qm {

// Whether the handle is a live image list.
bool IsLiveImageList(HIMAGELIST list);
// Appends an image; one of another size is scaled to the list's (smoothly). Gives its index,
// -1 for a handle that is no live list or an empty image.
int ImageListAdd(HIMAGELIST list, const QImage& image);
// Appends an image that make gives at its first use (ImageListImage, ImageListIcon, the
// drawing of a row), scaled as ImageListAdd scales it: the index is given at once, and an
// image that is never shown is never made. make must give an image; an empty one stands as a
// clear image of the list's size. -1 for a handle that is no live list or no make.
int ImageListAddMade(HIMAGELIST list, std::function<QImage()> make);
// Image i (made now when it was added to be made at its first use); null for an index that
// holds none or a handle that is no live list.
const QImage* ImageListImage(HIMAGELIST list, int i);
// Image i as an icon (shared by all who ask); a null icon when there is no such image.
QIcon ImageListIcon(HIMAGELIST list, int i);
// Makes a list that ImageList_Destroy and ImageList_Remove refuse (the shell's).
HIMAGELIST NewSharedImageList(int cx, int cy);

} // namespace qm
