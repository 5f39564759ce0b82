// TImageList over the system layer's image lists (imglist.h). The images are kept with an
// alpha channel: a mask or mask colour becomes fully transparent pixels, so drawing needs no
// separate mask.
#include "platform/vcl/imglist.h"

#include <QPainter>

#include <algorithm>

#include "platform/vcl/gdi_private.h"
#include "platform/vcl/qtbridge_private.h"
#include "platform/vcl/sysutils.h"
#include "platform/win/imagelist_private.h"

namespace {

// The bitmap's own pixels, whatever its Transparent flag says (the list's masks decide).
const QImage* RawPixels(TBitmap* bitmap) {
    // Null stands for both a missing and an empty bitmap, which Add and AddMasked turn into -1.
    if (!bitmap || bitmap->Empty()) return nullptr;
    return bitmap->Canvas()->Image();
}

// Works on a copy, so the list's own image stays coloured. The weights add up to 100, and halving
// the grey before adding 128 keeps the result within 128 to 255: pure red gives 76, then 128 + 38
// = 166. Alpha is carried over, so left-out pixels stay left out.
QImage Greyed(const QImage& image) {
    QImage out = image.convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < out.height(); ++y) {
        auto* row = reinterpret_cast<QRgb*>(out.scanLine(y));
        for (int x = 0; x < out.width(); ++x) {
            const QRgb p = row[x];
            const int grey = (qRed(p) * 30 + qGreen(p) * 59 + qBlue(p) * 11) / 100;
            const int light = 128 + grey / 2;
            row[x] = qRgba(light, light, light, qAlpha(p));
        }
    }
    return out;
}

void DrawOn(TCanvas* canvas, int x, int y, const QImage& image) {
    HDC dc = canvas->CurrentDC();
    QPainter own;
    QPainter* painter = qm::BeginDcPaint(dc, own);
    if (painter) painter->drawImage(x, y, image);
    // Called even when no painter was given, so that each BeginDcPaint has its matching end.
    qm::EndDcPaint(dc, own, painter);
}

} // namespace

TChangeLink::~TChangeLink() {
    // Without this the list would keep a pointer to a destroyed link and call it at the next
    // change.
    if (sender_) sender_->UnRegisterChanges(this);
}

TCustomImageList::TCustomImageList(TComponent* owner) : TComponent(owner) {
    NewOwnHandle(width_, height_);
}

TCustomImageList::~TCustomImageList() {
    // The links belong to others and may outlive the list; clearing their sender keeps their
    // destructors from calling back into it.
    for (TChangeLink* link : links_)
        link->sender_ = nullptr;
    FreeHandle();
}

// Images of the old size are not carried over: the old handle is let go first and the new list
// starts empty.
void TCustomImageList::NewOwnHandle(int width, int height) {
    FreeHandle();
    handle_ = ImageList_Create(width, height, ILC_COLOR32 | ILC_MASK, 0, 4);
    own_handle_ = true;
    width_ = width;
    height_ = height;
}

void TCustomImageList::FreeHandle() {
    // A handle made here is destroyed whatever ShareImages says; one given by SetHandle only while
    // ShareImages is false. The flag is read now, not when the handle was given, so it must be set
    // before the handle is let go.
    if (handle_ && (own_handle_ || !ShareImages)) ImageList_Destroy(handle_);
    handle_ = nullptr;
    own_handle_ = false;
}

void TCustomImageList::SetWidth(int width) {
    // Setting the present width returns early and so keeps the images.
    if (width == width_ || width < 1 || width > 256) return;
    NewOwnHandle(width, height_);
    Change();
}

void TCustomImageList::SetHeight(int height) {
    if (height == height_ || height < 1 || height > 256) return;
    NewOwnHandle(width_, height);
    Change();
}

int TCustomImageList::Count() const {
    return ImageList_GetImageCount(handle_);
}

// Cuts the strip from left to right: with a width of 2, a strip 6 wide is cut at 0, 2 and 4, while
// one 3 wide is refused as 3 % 2 is 1. Listeners are told once for the whole strip, not once per
// image.
int TCustomImageList::AddStrip(const QImage& pixels) {
    if (pixels.height() != height_ || pixels.width() < width_ || pixels.width() % width_ != 0)
        return -1;
    int first = -1;
    for (int left = 0; left < pixels.width(); left += width_) {
        const int index = qm::ImageListAdd(handle_, pixels.copy(left, 0, width_, height_));
        if (first < 0) first = index;
    }
    Change();
    return first;
}

int TCustomImageList::Add(TBitmap* image, TBitmap* mask) {
    const QImage* pixels = RawPixels(image);
    if (!pixels) return -1;
    QImage argb = pixels->convertToFormat(QImage::Format_ARGB32);
    if (mask) {
        const QImage* bits = RawPixels(mask);
        // The loop below reads the mask at the image's own coordinates, so the sizes must be
        // equal.
        if (!bits || bits->size() != argb.size()) return -1;
        const QImage m = bits->convertToFormat(QImage::Format_RGB32);
        for (int y = 0; y < argb.height(); ++y) {
            auto* row = reinterpret_cast<QRgb*>(argb.scanLine(y));
            const auto* mrow = reinterpret_cast<const QRgb*>(m.constScanLine(y));
            for (int x = 0; x < argb.width(); ++x)
                if ((mrow[x] & 0xFFFFFF) != 0) row[x] = 0;
        }
    } else {
        // Without a mask the alpha of each pixel is forced to 255, whatever the bitmap held there.
        for (int y = 0; y < argb.height(); ++y) {
            auto* row = reinterpret_cast<QRgb*>(argb.scanLine(y));
            for (int x = 0; x < argb.width(); ++x)
                row[x] |= 0xFF000000u;
        }
    }
    return AddStrip(argb);
}

int TCustomImageList::AddMasked(TBitmap* image, TColor mask_color) {
    const QImage* pixels = RawPixels(image);
    if (!pixels) return -1;
    QImage argb = pixels->convertToFormat(QImage::Format_ARGB32);
    const bool keyed = mask_color != clNone;
    // The key is put into QRgb order to compare with the pixels: the TColor 0x0000FF (red) becomes
    // 0xFF0000. Only an exact match is left out; near shades are drawn.
    const QRgb key = keyed ? (qm::ToQColor(ColorToRGB(mask_color)).rgb() & 0xFFFFFF) : 0;
    for (int y = 0; y < argb.height(); ++y) {
        auto* row = reinterpret_cast<QRgb*>(argb.scanLine(y));
        for (int x = 0; x < argb.width(); ++x)
            row[x] = keyed && (row[x] & 0xFFFFFF) == key ? 0 : (row[x] | 0xFF000000u);
    }
    return AddStrip(argb);
}

int TCustomImageList::AddIcon(TIcon* icon) {
    if (!icon || icon->Empty() || !icon->ImageForDrawing()) return -1;
    // The icon goes in at its own size and with its own alpha, bypassing the size check of
    // AddStrip.
    const int index = qm::ImageListAdd(handle_, *icon->ImageForDrawing());
    Change();
    return index;
}

void TCustomImageList::Delete(int index) {
    // ImageList_Remove takes -1 as "remove all", so a negative index is passed as -2, which holds
    // no image and ends in the exception instead of emptying the list.
    if (!ImageList_Remove(handle_, index < 0 ? -2 : index))
        throw EInvalidOperation(AnsiString::Format("Image index %d cannot be removed", index));
    Change();
}

void TCustomImageList::Clear() {
    // Listeners hear of it whenever the removal is accepted, even if the list was empty already.
    if (ImageList_Remove(handle_, -1)) Change();
}

void TCustomImageList::Draw(TCanvas* canvas, int x, int y, int index, bool enabled) {
    const QImage* image = qm::ImageListImage(handle_, index);
    if (!canvas || !image) return;
    DrawOn(canvas, x, y, enabled ? *image : Greyed(*image));
}

bool TCustomImageList::GetBitmap(int index, TBitmap* image) {
    const QImage* source = qm::ImageListImage(handle_, index);
    if (!source || !image) return false;
    QImage pixels(width_, height_, QImage::Format_RGB32);
    // The brush colour is laid down first, so it shows through wherever the image is transparent.
    pixels.fill(qm::ToQColor(ColorToRGB(image->Canvas()->Brush()->Color())));
    {
        // The inner block ends the painter before the pixels are handed to SetImage.
        QPainter painter(&pixels);
        painter.drawImage(0, 0, *source);
    }
    image->SetImage(pixels);
    return true;
}

void TCustomImageList::SetHandle(HIMAGELIST handle) {
    // Refusing the present handle also keeps FreeHandle from destroying the very list that is to
    // be shown.
    if (handle == handle_ || !qm::IsLiveImageList(handle)) return;
    // Must come before own_handle_ is cleared: the flag still describes the old handle here and
    // decides whether it is destroyed.
    FreeHandle();
    handle_ = handle;
    own_handle_ = false;
    ImageList_GetIconSize(handle_, &width_, &height_);
    Change();
}

void TCustomImageList::RegisterChanges(TChangeLink* link) {
    // A link already registered here is not added twice, so it hears of each change once.
    if (!link || link->sender_ == this) return;
    if (link->sender_) link->sender_->UnRegisterChanges(link);
    link->sender_ = this;
    links_.push_back(link);
}

void TCustomImageList::UnRegisterChanges(TChangeLink* link) {
    links_.erase(std::remove(links_.begin(), links_.end(), link), links_.end());
    // The sender is cleared only if it is this list; a link registered elsewhere keeps its own.
    if (link && link->sender_ == this) link->sender_ = nullptr;
}

void TCustomImageList::Change() {
    // A link's handler may unregister links: go over a copy.
    const std::vector<TChangeLink*> links = links_;
    // A link unregistered by an earlier handler in this round is still in the copy, but its sender
    // no longer matches and it is skipped.
    for (TChangeLink* link : links)
        if (link->sender_ == this && link->OnChange) link->OnChange(this);
}

bool ReplaceImageList(TComponent* watcher, TCustomImageList*& field, TCustomImageList* images,
                      std::unique_ptr<TChangeLink>& link, const TNotifyEvent& on_change) {
    if (images == field) return false;
    if (field) {
        // The link is unregistered but kept, also when images is null, so a later list can reuse
        // it.
        field->UnRegisterChanges(link.get());
        watcher->RemoveFreeNotification(field);
    }
    field = images;
    if (images) {
        // on_change is used only when the link is first made; later calls keep the handler it
        // already has.
        if (!link) {
            link = std::make_unique<TChangeLink>();
            link->OnChange = on_change;
        }
        images->RegisterChanges(link.get());
        watcher->FreeNotification(images);
    }
    return true;
}
