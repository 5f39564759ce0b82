// The picture toolbox of the appearance layer: loading pictures from files and from picture
// data, copying and recolouring them (percentage adjustment, tinting toward a colour,
// greying for disabled buttons, the average colour), the program-wide cache of small
// pictures (button images, icons), and picture data turned into frames with their delays.
//
// Every picture made here is a DPicture (controls/dpicture.h), made with Tiled true, and
// counts its references: a function that answers a new picture hands the caller its one
// reference, which the caller lets go with DPicture::Release. The cache holds one reference to
// each of its pictures and hands out a counted reference (DPictureRef) of its own to each
// caller, so that FreePictureCache never frees a picture still on screen.
//
// Colours passed in and answered are 0x00BBGGRR. The recolouring operations work on the
// picture's bitmap at 32 bits per pixel (blue, green, red, unused), walking rows from the top
// and pixels from the left; a picture held as another graphic (a JPEG image) is turned into
// a bitmap first.
//
// Everything runs on the user-interface thread; the cache is not safe for other threads.
//
// Choices, and why:
//   - Picture data is decoded from memory, never through fixed-name files in the program
//     folder ("temp_image122.*"), which a second instance or a second call would overwrite
//     and which a program folder without write access would refuse.
//   - Tinting toward a colour leaves a channel unchanged where the picture's colour has 0 in
//     that channel (the percentage would divide by it).
#pragma once

#include "controls/dpicture.h"
#include "platform/vcl/ansistring.h"
#include "runtime/alist.h"

// --- loading -------------------------------------------------------------------------------

// A new picture from a file, chosen by the extensions found anywhere in the lower-cased name
// in this order: ".jpg", ".jpeg" or ".bmp" through CreatePictureFromFile; ".gif" as the first
// frame of the GIF reader, its transparent colour (if the frame has one) set as the bitmap's
// fixed transparent colour with the graphic transparent. Null for any other name and for a
// file that cannot be loaded.
DPicture* LoadPicture(AnsiString file);
// A new picture read by the class library's picture loader (by the file's last extension:
// Windows bitmaps, JPEG); null on failure, with the error line "XLoad Failed (%s)".
DPicture* CreatePictureFromFile(AnsiString file);
// A new picture whose bitmap is read from the bytes of a Windows bitmap file; null for empty
// or unreadable bytes, with the error line "Load Failed (%s)" for unreadable ones.
DPicture* CreatePictureFromBmpData(AnsiString data);
// True when the name holds a backslash or a slash.
bool HasPath(AnsiString file);

// --- copying and recolouring -----------------------------------------------------------------

// A new picture with the same graphic (transparency included) and Tiled; null for null.
DPicture* CopyPicture(DPicture* picture);
// CopyPicture, then AdjustPicture on the copy; the copy.
DPicture* CopyAndAdjustPicture(DPicture* picture, int red, int green, int blue);
// Recolours in place by per-channel percentages, each clamped to -100..100: +100 makes the
// channel 255, -100 makes it 0, +50 moves it half way to 255, -50 halves it.
void AdjustPicture(TPicture* picture, int red, int green, int blue);
// Tints in place: each channel moves 1/2.3 of the way from the picture's colour toward the
// target's (0 for color: the picture's average colour is taken); gives picture.
TPicture* AdjustPictureTowardsColor(TPicture* picture, int color, int target);
// The average colour: each channel's sum over the pixels divided by their number (rounded
// down); 0 for an empty picture.
int AveragePictureColor(TPicture* picture);
// Greys in place: each pixel becomes (red + green + blue) / 3 + 60, at most 255, except, in
// a transparent graphic, the pixels of its transparent colour.
void MakeDisabledImage(TPicture* picture);

// The percentages that AdjustPictureTowardsColor gives AdjustPicture for one channel: c the
// picture's, t the target's value; 0 when c is 0.
int TowardsColorPercentage(int c, int t);

// --- the cache -----------------------------------------------------------------------------

// One entry of the cache: the name as the caller gave it (compared exactly, case counting),
// whether the picture was greyed, and the picture (null: the load failed, which is cached
// too). The cache holds one reference to each picture.
struct PictureCache {
    AnsiString FileName;
    bool Disabled = false;
    DPicture* Picture = nullptr;
};

// A reference to the cached picture for this name and form, loaded (and greyed for disabled)
// on first demand; possibly none. The picture lives while the cache or any reference holds it.
DPictureRef LoadPictureAndCache(AnsiString file, bool disabled);
DPictureRef LoadPictureAndCache(AnsiString file);
// Lets go of every cached picture and empties the cache (a second call finds it empty).
void FreePictureCache();
// The number of entries (tests and diagnostics).
int PictureCacheCount();

// --- picture data ----------------------------------------------------------------------------

// Turns the bytes of a picture file into frames: one for JPEG and BMP, every frame of a GIF
// (at most 100). The kind comes from the lower-cased content type: "jpg" or "jpeg", else
// "gif", else "bmp" or "bitmap"; a type without "image" gives false without a log line, an
// unknown kind false with the error line "Unknown content-type {%s}". frames and delays are
// emptied first, then get one entry per frame: the frame (the caller holds its reference)
// and its delay in milliseconds (0 for JPEG and BMP; the GIF's delay times 10, at least 50).
// For GIF data *loop_count gets the loop count (1 when the data gives none, 0 for ever);
// transparent pixels of GIF frames are white. True when at least one frame resulted.
bool DataToPictures(AnsiString data, AnsiString content_type, AList<DPicture*>* frames,
                    AList<int>* delays, int* loop_count);
