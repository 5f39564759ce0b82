// The image animator (see imageanimator.h).
//
// Sizing (SizeToPicture), when the animator sizes its control and the control sits in a scroll
// box: with ShrinkToFit the box stops scrolling and hides its bars, and a stretching control
// shrinks a picture larger than the box to fit it, keeping its aspect ratio (never enlarging
// it); without, the box scrolls. The picture is centred while it is smaller than the box and
// starts at the box's corner otherwise. Outside a scroll box the control takes the picture's
// size.
#include "appearance/imageanimator.h"

#include "appearance/pictures.h"
#include "foundation/filetext.h"
#include "platform/vcl/scrollbox.h"

ImageAnimator::ImageAnimator(TImage* image, bool size_image)
    : SizeImage(size_image), ImageControl(image) {
    FrameTimer = new TTimer(nullptr);
    FrameTimer->SetEnabled(false);
    FrameTimer->SetInterval(0);
}

ImageAnimator::~ImageAnimator() {
    Clear();
    delete FrameTimer;
}

void ImageAnimator::Clear() {
    FrameTimer->SetEnabled(false);
    for (int i = 0; i < Frames.Count(); ++i)
        DPicture::Release(Frames.Get(i));
    Frames.Clear();
    Delays.Clear();
    FrameCount = 0;
    CurrentFrame = 0;
    if (ImageControl) ImageControl->Picture()->SetGraphic(nullptr);
}

void ImageAnimator::Show(DPicture* frame) {
    if (ImageControl) ImageControl->Picture()->Assign(frame);
    SizeToPicture(frame);
}

void ImageAnimator::SetFile(AnsiString file) {
    LoopsLeft = 1;
    Clear();
    if (file.LowerCase().Pos(".gif")) {
        AnsiString data;
        if (LoadFile(file, data) && SetImageData(data, "image/gif")) return;
        if (ImageControl) ImageControl->Picture()->SetGraphic(nullptr);
        SizeToPicture(nullptr);
        return;
    }
    DPicture* picture = CreatePictureFromFile(file);
    if (!picture) {
        if (ImageControl) ImageControl->Picture()->SetGraphic(nullptr);
        SizeToPicture(nullptr);
        return;
    }
    Frames.Add(picture);
    Delays.Add(0);
    Show(picture);
}

bool ImageAnimator::SetImageData(AnsiString data, AnsiString content_type) {
    LoopsLeft = 1;
    Clear();
    if (!DataToPictures(data, content_type, &Frames, &Delays, &LoopsLeft)) {
        for (int i = 0; i < Frames.Count(); ++i)
            DPicture::Release(Frames.Get(i));
        Frames.Clear();
        Delays.Clear();
        return false;
    }
    if (LoopsLeft == 0) LoopsLeft = -1;
    if (Frames.Count() == 1) {
        Show(Frames.Get(0));
        return true;
    }
    CurrentFrame = 0;
    FrameCount = Frames.Count();
    DoImage();
    return true;
}

void ImageAnimator::DoImage() {
    if (Frames.Count() == 1) {
        Show(Frames.Get(0));
        return;
    }
    FrameTimer->SetEnabled(false);
    if (FrameCount == 0 || Frames.Count() == 0) return;
    if (CurrentFrame >= FrameCount) {
        CurrentFrame %= FrameCount;
        if (LoopsLeft > 0) --LoopsLeft;
        if (LoopsLeft == 0) {
            // The last permitted run has ended: its last frame stays shown.
            CurrentFrame = FrameCount - 1;
            return;
        }
    }
    Show(Frames.Get(CurrentFrame));
    int delay = Delays.Get(CurrentFrame);
    FrameTimer->SetInterval(static_cast<unsigned>(delay < 50 ? 50 : delay));
    FrameTimer->OnTimer = TNotifyEvent(this, &ImageAnimator::OnTimer);
    FrameTimer->SetEnabled(true);
}

void ImageAnimator::OnTimer(TObject*) {
    ++CurrentFrame;
    DoImage();
}

void ImageAnimator::SizeToPicture(DPicture* picture) {
    if (!ImageControl) return;
    if (!picture) {
        ImageControl->SetWidth(0);
        ImageControl->SetHeight(0);
        return;
    }
    if (!SizeImage) return;
    auto* box = dynamic_cast<TScrollBox*>(ImageControl->Parent());
    if (!box) {
        ImageControl->SetBounds(ImageControl->Left(), ImageControl->Top(), picture->Width(),
                                picture->Height());
        return;
    }
    box->AutoScroll = !ShrinkToFit;
    box->HorzScrollBar()->Visible = !ShrinkToFit;
    box->VertScrollBar()->Visible = !ShrinkToFit;
    int cw = box->ClientWidth(), ch = box->ClientHeight();
    int w = picture->Width(), h = picture->Height();
    if (ImageControl->Stretch() && ShrinkToFit) {
        if (w > cw) {
            h = static_cast<int>(h * (static_cast<double>(cw) / w));
            w = cw;
        }
        if (h > ch) {
            w = static_cast<int>(w * (static_cast<double>(ch) / h));
            h = ch;
        }
    }
    if (ImageControl->Height() != h) ImageControl->SetHeight(h);
    if (ImageControl->Width() != w) ImageControl->SetWidth(w);
    ImageControl->SetLeft(w < cw ? (cw - w) / 2 : 0);
    ImageControl->SetTop(h < ch ? (ch - h) / 2 : 0);
}
