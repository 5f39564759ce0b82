// ImageAnimator (GuiImageAnimator): shows a picture file or picture data in an image control
// and plays the frames of an animated GIF with a timer. A plain class; the window that owns
// the image control creates it and deletes it with itself.
//
// Frames come from CreatePictureFromFile for a picture file and from DataToPictures for
// picture data (appearance/pictures.h); the animator holds them. A frame is shown by copying
// the decoded picture into the control's picture; nothing is decoded while animating.
//
// Timing: each frame stays for its delay, at least 50 ms. An animation without a loop count
// plays once and stops on its last frame; n repetitions play n + 1 times; a loop count of 0
// plays until the next SetFile, SetImageData or Clear. The timer is the class library's
// window-message timer, so its event arrives on the user-interface thread; tests drive it
// by calling OnTimer.
//
// Everything runs on the user-interface thread.
#pragma once

#include "controls/dpicture.h"
#include "platform/vcl/ansistring.h"
#include "platform/vcl/extctrls.h"
#include "platform/vcl/timers.h"
#include "runtime/alist.h"

class ImageAnimator {
  public:
    // An empty animator showing in image (not owned); with size_image the control is sized
    // and placed to each picture shown.
    ImageAnimator(TImage* image, bool size_image);
    ~ImageAnimator();
    ImageAnimator(const ImageAnimator&) = delete;
    ImageAnimator& operator=(const ImageAnimator&) = delete;

    // Stops the timer, lets go of every frame and empties the control's picture.
    void Clear();
    // Shows a file: a GIF (".gif", case ignored) with all its frames, another picture as the
    // class library loads it. A file that cannot be loaded leaves the control empty, 0 x 0.
    void SetFile(AnsiString file);
    // Shows picture data of the content type (see DataToPictures); false when no frame
    // results (the control is then empty).
    bool SetImageData(AnsiString data, AnsiString content_type);
    // Shows the current frame and arms the timer for the next one; the owner calls it again
    // after changing ShrinkToFit or when the space around the image changes.
    void DoImage();
    // Sizes and places the image control to the picture (see the top of imageanimator.cpp).
    void SizeToPicture(DPicture* picture);
    // The timer's event: the next frame.
    void OnTimer(TObject* sender);

    // The number of frames of the running animation; 0 when none is set up.
    int FrameCount = 0;
    // The frame shown, or to be shown next.
    int CurrentFrame = 0;
    // How many more times the animation runs through its frames; -1 for ever.
    int LoopsLeft = 1;
    bool SizeImage = false;
    // Shrink a picture larger than the surrounding scroll box to fit it; set by the owner.
    bool ShrinkToFit = false;
    AList<DPicture*> Frames;
    // Each frame's delay in milliseconds.
    AList<int> Delays;
    TTimer* FrameTimer = nullptr;
    TImage* ImageControl = nullptr;

  private:
    void Show(DPicture* frame);
};
