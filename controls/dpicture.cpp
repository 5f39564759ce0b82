// DPicture's reference count (see dpicture.h).
#include "controls/dpicture.h"

DPicture::DPicture() = default;
DPicture::~DPicture() = default;

void DPicture::Release(DPicture* picture) {
    if (picture && --picture->references_ == 0) delete picture;
}
