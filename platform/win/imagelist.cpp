// Image lists (imagelist.h): a registry of the live lists, so that a stale or made-up handle
// is refused rather than followed.
#include "platform/win/imagelist.h"

#include <set>

#include "platform/win/imagelist_private.h"

namespace {

// The handles are kept as pointer values and compared as such, so looking up a stale one never
// reads the memory behind it.
std::set<HIMAGELIST>& LiveLists() {
    static std::set<HIMAGELIST> lists;
    return lists;
}

bool SizeOk(int cx, int cy) {
    return cx >= 1 && cx <= 256 && cy >= 1 && cy <= 256;
}

// The image as the list keeps it: premultiplied ARGB32 of the list's size.
QImage Fitted(const LayerImageList* list, const QImage& image) {
    // Converted before scaling: with premultiplied colours, the hidden colour of clear pixels does
    // not bleed into the smoothed edges.
    QImage kept = image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    if (kept.width() != list->width || kept.height() != list->height)
        kept =
            kept.scaled(list->width, list->height, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    return kept;
}

} // namespace

bool qm::IsLiveImageList(HIMAGELIST list) {
    return list && LiveLists().count(list) != 0;
}

HIMAGELIST ImageList_Create(int cx, int cy, UINT, int, int) {
    if (!SizeOk(cx, cy)) return nullptr;
    auto* list = new LayerImageList;
    list->width = cx;
    list->height = cy;
    LiveLists().insert(list);
    return list;
}

HIMAGELIST qm::NewSharedImageList(int cx, int cy) {
    HIMAGELIST list = ImageList_Create(cx, cy, ILC_COLOR32 | ILC_MASK, 0, 0);
    if (list) list->shared = true;
    return list;
}

BOOL ImageList_Destroy(HIMAGELIST list) {
    // The order matters: shared is read through the handle, so the handle must have been found
    // live first.
    if (!qm::IsLiveImageList(list) || list->shared) return FALSE;
    LiveLists().erase(list);
    delete list;
    return TRUE;
}

int ImageList_GetImageCount(HIMAGELIST list) {
    return qm::IsLiveImageList(list) ? static_cast<int>(list->images.size()) : 0;
}

BOOL ImageList_GetIconSize(HIMAGELIST list, int* cx, int* cy) {
    if (!qm::IsLiveImageList(list)) return FALSE;
    if (cx) *cx = list->width;
    if (cy) *cy = list->height;
    return TRUE;
}

BOOL ImageList_Remove(HIMAGELIST list, int i) {
    if (!qm::IsLiveImageList(list) || list->shared) return FALSE;
    if (i == -1) {
        list->images.clear();
        list->icons.clear();
        list->makers.clear();
        return TRUE;
    }
    if (i < 0 || i >= static_cast<int>(list->images.size())) return FALSE;
    list->images.erase(list->images.begin() + i);
    // icons and makers may be shorter than images, as they grow only when needed. With 4 images
    // and 2 icons, removing image 3 leaves icons alone; removing image 0 shifts all three vectors,
    // so each index still names one image.
    if (i < static_cast<int>(list->icons.size())) list->icons.erase(list->icons.begin() + i);
    if (i < static_cast<int>(list->makers.size())) list->makers.erase(list->makers.begin() + i);
    return TRUE;
}

int qm::ImageListAdd(HIMAGELIST list, const QImage& image) {
    if (!IsLiveImageList(list) || image.isNull()) return -1;
    list->images.push_back(Fitted(list, image));
    return static_cast<int>(list->images.size()) - 1;
}

int qm::ImageListAddMade(HIMAGELIST list, std::function<QImage()> make) {
    if (!IsLiveImageList(list) || !make) return -1;
    // A null image holds the place, so that the index and the count are right before anything is
    // made.
    list->images.emplace_back();
    // Fills the gap left by images added without a maker: after one such image, makers grows from
    // 0 to 2, entry 0 empty and entry 1 for this image.
    list->makers.resize(list->images.size());
    list->makers.back() = std::move(make);
    return static_cast<int>(list->images.size()) - 1;
}

// The pointer leads into the list's own vector: it holds only until an image is next added or
// removed.
const QImage* qm::ImageListImage(HIMAGELIST list, int i) {
    if (!IsLiveImageList(list) || i < 0 || i >= static_cast<int>(list->images.size()))
        return nullptr;
    const auto at = static_cast<std::size_t>(i);
    if (at < list->makers.size() && list->makers[at]) {
        // Taken out first: the making may add further images to this list.
        const std::function<QImage()> make = std::move(list->makers[at]);
        // A moved-from std::function has no specified value; clearing it marks the image as made,
        // so that make runs once.
        list->makers[at] = nullptr;
        QImage made = make();
        if (made.isNull()) {
            made = QImage(list->width, list->height, QImage::Format_ARGB32_Premultiplied);
            made.fill(Qt::transparent);
        }
        // Indexed afresh, since images added by make can move the vector's storage; they go at the
        // end, so the index still fits.
        list->images[at] = Fitted(list, made);
    }
    return &list->images[at];
}

QIcon qm::ImageListIcon(HIMAGELIST list, int i) {
    const QImage* image = ImageListImage(list, i);
    if (!image) return QIcon();
    // Sized after ImageListImage, which may itself have lengthened images; new entries are null
    // icons, meaning not made yet.
    if (list->icons.size() < list->images.size()) list->icons.resize(list->images.size());
    QIcon& icon = list->icons[static_cast<std::size_t>(i)];
    if (icon.isNull()) icon = QIcon(QPixmap::fromImage(*image));
    return icon;
}
