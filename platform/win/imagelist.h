// Image lists: numbered images of one size, kept by the system layer so that several
// owners can show the same images (the shell's list of small icons is one such list, shared
// by every list that shows files; see shellicons.h). The class library's TImageList
// (platform/vcl/imglist.h) wraps a handle of this kind, and its list view draws from it.
//
// Every image list call is for the user-interface thread only: the images are Qt images that
// the widgets draw.
//
// Where the layer departs from the API, and why:
//   - Only the calls the program's layers use are offered; images are added through the
//     class library (TImageList) or the shell (SHGetFileInfo), not through ImageList_Add.
//   - A handle that is not a live image list (null, destroyed) is refused by every call
//     instead of being used: FALSE, 0 or -1.
//   - The shell's shared list is never destroyed and never loses images: other lists show
//     its indices, so ImageList_Destroy and ImageList_Remove refuse it (FALSE).
#pragma once

#include "platform/win/wintypes.h"

struct LayerImageList;
using HIMAGELIST = LayerImageList*;

constexpr UINT ILC_MASK = 0x0001;
constexpr UINT ILC_COLOR32 = 0x0020;

// A new empty list of images cx by cy pixels (flags, initial and grow are taken and not
// needed: every list holds 32-bit images with transparency and grows as needed). Null for a
// size below 1 or above 256.
HIMAGELIST ImageList_Create(int cx, int cy, UINT flags, int initial, int grow);
// Frees a list made by ImageList_Create; FALSE for the shell's shared list or a handle that
// is no live list.
BOOL ImageList_Destroy(HIMAGELIST list);
// The number of images; 0 for a handle that is no live list.
int ImageList_GetImageCount(HIMAGELIST list);
// The images' width and height; FALSE (nothing written) for a handle that is no live list.
BOOL ImageList_GetIconSize(HIMAGELIST list, int* cx, int* cy);
// Removes image i (the later ones move down by one), or every image with i -1. FALSE for an
// index that holds no image, the shell's shared list or a handle that is no live list.
BOOL ImageList_Remove(HIMAGELIST list, int i);
