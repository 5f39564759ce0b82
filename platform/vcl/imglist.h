// TImageList: the class library's image list, numbered images of one size that controls draw
// by index (list view rows, menu items, tree nodes). The images live in a system-layer image
// list (platform/win/imagelist.h) that Handle gives; a TImageList may also show a list it
// does not own, such as the shell's shared list of small file icons (shellicons.h), and then
// never frees it (ShareImages).
//
// Images keep transparency: the parts that an image's mask or mask colour leaves out are not
// drawn. Everything here is for the user-interface thread only.
//
// Controls that show a list's images ask to hear of its changes with a TChangeLink
// (RegisterChanges); a list that is destroyed tells them through FreeNotification, as every
// component does.
//
// Where the layer departs from the API, and why:
//   - Add takes a bitmap whose width is a whole multiple of Width and whose height is Height
//     (a strip of images); any other size adds nothing and gives -1, where the API
//     raises or cuts the picture.
//   - Draw with enabled false draws the image greyed and lightened (the API draws an
//     embossed shadow in the system's colours).
//   - The blend and drawing styles of the API (selected, focused) are not offered: the
//     controls here draw their selection themselves.
#pragma once

#include <memory>
#include <vector>

#include "platform/vcl/classes.h"
#include "platform/vcl/graphics.h"
#include "platform/win/imagelist.h"

class TCustomImageList;

// Tells its owner (through OnChange) that the images of the list it is registered with have
// changed. Unregisters itself when destroyed.
class TChangeLink : public TObject {
  public:
    TChangeLink() = default;
    ~TChangeLink() override;
    TChangeLink(const TChangeLink&) = delete;
    TChangeLink& operator=(const TChangeLink&) = delete;
    // The list it is registered with; null when none.
    TCustomImageList* Sender() const { return sender_; }
    TNotifyEvent OnChange;

  private:
    friend class TCustomImageList;
    TCustomImageList* sender_ = nullptr;
};

class TCustomImageList : public TComponent {
  public:
    // An empty list of 16 by 16 images.
    explicit TCustomImageList(TComponent* owner);
    ~TCustomImageList() override;

    // The images' size in pixels. Setting another size empties the list (a list that shows a
    // shared handle gets an own one of the new size); a size below 1 or above 256 is refused
    // (nothing changes).
    int Width() const { return width_; }
    void SetWidth(int width);
    int Height() const { return height_; }
    void SetHeight(int height);

    // The number of images.
    int Count() const;

    // Appends the images of a bitmap: Width() by Height() gives one image, a strip of n times
    // Width() gives n. The mask, when given (of the same size), leaves out the pixels where it
    // is not black; without one every pixel is drawn. Gives the index of the first image
    // added; -1 (nothing added) for a null or empty bitmap, a size that does not fit, or a
    // mask of another size.
    int Add(TBitmap* image, TBitmap* mask);
    // As Add, leaving out the pixels of mask_color (0x00BBGGRR; a system colour is resolved);
    // clNone leaves out nothing.
    int AddMasked(TBitmap* image, TColor mask_color);
    // Appends an icon's image, scaled to Width() by Height(), keeping its transparency.
    // Gives its index; -1 for a null or empty icon.
    int AddIcon(TIcon* icon);
    // Removes image index (the later ones move down). Raises EInvalidOperation for an index
    // that holds no image, and for the shell's list, whose indices every file list uses.
    void Delete(int index);
    // Removes every image (nothing for the shell's list).
    void Clear();

    // Draws image index with its top-left corner at (x, y), its left-out parts showing what
    // was there; greyed when enabled is false. Nothing for an index that holds no image.
    void Draw(TCanvas* canvas, int x, int y, int index, bool enabled = true);
    // Makes image a Width() by Height() bitmap of image index over the bitmap's brush colour
    // (white unless the caller set another), which shows where the image leaves pixels out.
    // False (the bitmap unchanged) for an index that holds no image or a null bitmap.
    bool GetBitmap(int index, TBitmap* image);

    // The system layer's list that holds the images (made with the list).
    HIMAGELIST Handle() const { return handle_; }
    // Shows another list's images: the list made with this one is freed first, and Width
    // and Height become the new list's. A null or dead handle is refused (nothing changes).
    // The list frees a handle given here (with itself, or when given another) unless
    // ShareImages is set.
    void SetHandle(HIMAGELIST handle);
    // A handle given by SetHandle belongs to someone else (the shell's list, another
    // TImageList's): the list never frees it.
    bool ShareImages = false;

    // Registers a link to be told of changes (images added, removed, the handle replaced);
    // a link is registered with one list at a time.
    void RegisterChanges(TChangeLink* link);
    void UnRegisterChanges(TChangeLink* link);
    // Tells every registered link that the images changed.
    void Change();

  private:
    void NewOwnHandle(int width, int height);
    void FreeHandle();
    int AddStrip(const QImage& pixels);
    HIMAGELIST handle_ = nullptr;
    // The handle was made by this list (freed with it whatever ShareImages says).
    bool own_handle_ = false;
    int width_ = 16;
    int height_ = 16;
    std::vector<TChangeLink*> links_;
};

class TImageList : public TCustomImageList {
  public:
    using TCustomImageList::TCustomImageList;
};

// Points a component's image list (field) at images, for a component that shows a list's
// images: the link that tells it of the list's changes moves from the old list to the new one
// (made on first use, calling on_change), and the component is told through Notification
// when the new list is destroyed, where it sets field to null itself. False (nothing changed)
// when field is images already.
bool ReplaceImageList(TComponent* watcher, TCustomImageList*& field, TCustomImageList* images,
                      std::unique_ptr<TChangeLink>& link, const TNotifyEvent& on_change);
