// DPicture: the picture of the program's windows, the class library's picture with the
// tiling choice, shared by reference count.
//
// Background pictures are made by the appearance layer and shown by any number of forms and
// controls at once. A colour scheme change replaces the pictures while windows still show the
// old ones, and a window that no re-translation reaches would keep showing a freed picture.
// So a picture is never deleted by whoever made it: it counts its holders, and the last one
// to let go deletes it. The maker holds the first reference; a window that shows a picture
// keeps a DPictureRef to it; owners let go with Release (or hand their reference to the
// deferred deletion: DeleteSoon(new DPictureRef(picture)), then Release).
//
// Everything here runs on the user-interface thread; the count is not atomic.
//
// The base form (iform.h) holds its picture by a DPictureRef, and the runtime's hidden forms
// derive from the base form without linking the control library: so this header is complete
// in itself (no .cpp).
#pragma once

#include "platform/vcl/graphics.h"

class DPicture : public TPicture {
  public:
    // An empty picture, tiled, with one reference: the caller's.
    DPicture() = default;
    DPicture(const DPicture&) = delete;
    DPicture& operator=(const DPicture&) = delete;

    // true: repeated in both directions to fill an area; false: drawn once, centred.
    bool Tiled = true;
    // Copies the graphic; from another DPicture also the tiling choice.
    void Assign(TPersistent* source) override {
        TPicture::Assign(source);
        if (auto* other = dynamic_cast<DPicture*>(source)) Tiled = other->Tiled;
    }

    // Takes one more reference.
    void AddRef() { ++references_; }
    // Lets one reference go; the last one deletes the picture. A null picture is ignored.
    static void Release(DPicture* picture) {
        if (picture && --picture->references_ == 0) delete picture;
    }
    int References() const { return references_; }

  protected:
    // Only Release deletes (the destructor is reached through TObject by code that does not
    // know pictures, such as the deferred deletion; that code must hold the last reference).
    ~DPicture() override = default;

  private:
    int references_ = 1;
};

// A held reference to a picture (or to none): copying holds another, destruction lets go.
// It is an object of the class library, so that a reference can be handed to the deferred
// deletion, which then lets go of it on the next pass of the message loop.
class DPictureRef : public TObject {
  public:
    DPictureRef() = default;
    // Takes over a reference the caller holds already (a picture just made, whose maker's
    // reference is handed on): the count stays as it is.
    static DPictureRef Adopt(DPicture* picture) {
        DPictureRef ref;
        ref.picture_ = picture;
        return ref;
    }
    // Takes one more reference to the picture.
    explicit DPictureRef(DPicture* picture) : picture_(picture) {
        if (picture_) picture_->AddRef();
    }
    DPictureRef(const DPictureRef& other) : DPictureRef(other.picture_) {}
    DPictureRef(DPictureRef&& other) noexcept : picture_(other.picture_) {
        other.picture_ = nullptr;
    }
    DPictureRef& operator=(const DPictureRef& other) {
        Reset(other.picture_);
        return *this;
    }
    DPictureRef& operator=(DPictureRef&& other) noexcept {
        if (this != &other) {
            DPicture* old = picture_;
            picture_ = other.picture_;
            other.picture_ = nullptr;
            DPicture::Release(old);
        }
        return *this;
    }
    DPictureRef& operator=(DPicture* picture) {
        Reset(picture);
        return *this;
    }
    ~DPictureRef() override { DPicture::Release(picture_); }

    DPicture* Get() const { return picture_; }
    DPicture* operator->() const { return picture_; }
    explicit operator bool() const { return picture_ != nullptr; }
    bool operator==(const DPicture* picture) const { return picture_ == picture; }
    bool operator==(const DPictureRef& other) const { return picture_ == other.picture_; }
    // Holds picture instead (null: none).
    void Reset(DPicture* picture = nullptr) {
        if (picture) picture->AddRef();
        DPicture::Release(picture_);
        picture_ = picture;
    }

  private:
    DPicture* picture_ = nullptr;
};
