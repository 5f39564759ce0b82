// Inside the layer only: the images of an image list (imagelist.h) as Qt images, for the class
// library's TImageList and list view and for the shell's list of small icons.
#pragma once

#include <QIcon>
#include <QImage>

#include <vector>

#include "platform/win/imagelist.h"

struct LayerImageList {
    int width = 16;
    int height = 16;
    // ARGB32, premultiplied, each width by height.
    std::vector<QImage> images;
    // Made on first use from the image of the same index (a list view's rows share them).
    std::vector<QIcon> icons;
    // The shell's list: never destroyed, never loses an image.
    bool shared = false;
};

namespace qm {

// Whether the handle is a live image list.
bool IsLiveImageList(HIMAGELIST list);
// Appends an image; one of another size is scaled to the list's (smoothly). Gives its index,
// -1 for a handle that is no live list or an empty image.
int ImageListAdd(HIMAGELIST list, const QImage& image);
// Image i; null for an index that holds none or a handle that is no live list.
const QImage* ImageListImage(HIMAGELIST list, int i);
// Image i as an icon (shared by all who ask); a null icon when there is no such image.
QIcon ImageListIcon(HIMAGELIST list, int i);
// Makes a list that ImageList_Destroy and ImageList_Remove refuse (the shell's).
HIMAGELIST NewSharedImageList(int cx, int cy);

} // namespace qm
