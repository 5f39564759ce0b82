// The picture toolbox: loading, recolouring, the picture cache and picture data (see
// pictures.h).
#include "appearance/pictures.h"

#include <cstdint>
#include <cstring>

#include "appearance/gif.h"
#include "platform/vcl/jpeg.h"
#include "runtime/log.h"

namespace {

// The marker the GIF reader leaves in place when the frame has no transparent entry.
constexpr int kNoTransparentColor = 0xFFFFFE;

// The list lives in a function so that it is built on the first call; loading, freeing and
// counting all reach the same one here.
AList<PictureCache>& PictureCacheList() {
    static AList<PictureCache> list;
    return list;
}

// The bitmap of the picture at 32 bits per pixel; null when the picture is empty.
TBitmap* Bitmap32(TPicture* picture) {
    // The tests run from left to right, so a picture without a graphic is never asked whether that
    // graphic is empty.
    if (!picture || !picture->Graphic() || picture->Graphic()->Empty()) return nullptr;
    // The bitmap still belongs to the picture, so callers change the picture itself and must not
    // free it. Setting the format here is what lets the pixel loops step four bytes at a time.
    // Even AveragePictureColor, which only reads, leaves the picture converted.
    TBitmap* bitmap = picture->Bitmap();
    bitmap->SetPixelFormat(pf32bit);
    return bitmap;
}

// A factor above 1 closes that share of the gap to 255, and one up to 1 scales the value down. For
// 100, factor 1.5 gives 155 * 0.5 + 100 = 177.5, cut to 177, and factor 0.5 gives 50.
int AdjustChannel(int value, double factor) {
    double result = factor > 1 ? (255 - value) * (factor - 1) + value : factor * value;
    int n = static_cast<int>(result);
    return n < 0 || n > 255 ? 255 : n;
}

int Clamp100(int percentage) {
    return percentage < -100 ? -100 : percentage > 100 ? 100 : percentage;
}

} // namespace

// --- loading -------------------------------------------------------------------------------

bool HasPath(AnsiString file) {
    return file.Pos("\\") > 0 || file.Pos("/") > 0;
}

DPicture* CreatePictureFromFile(AnsiString file) {
    auto* picture = new DPicture;
    try {
        picture->LoadFromFile(file);
    } catch (const Exception& e) {
        emsg("XLoad Failed (%s)\n", e.Message.c_str());
        DPicture::Release(picture);
        return nullptr;
    }
    return picture;
}

// The stream is local to the try block, so the bitmap has to be read completely before the block
// ends.
DPicture* CreatePictureFromBmpData(AnsiString data) {
    if (data.Length() == 0) return nullptr;
    auto* picture = new DPicture;
    try {
        TMemoryStream stream;
        stream.Write(data.data(), data.Length());
        // Writing leaves the position at the end of the data; without the rewind the bitmap loader
        // would find nothing to read.
        stream.SetPosition(0);
        picture->Bitmap()->LoadFromStream(&stream);
    } catch (const Exception& e) {
        emsg("Load Failed (%s)\n", e.Message.c_str());
        DPicture::Release(picture);
        return nullptr;
    }
    return picture;
}

DPicture* LoadPicture(AnsiString file) {
    AnsiString lower = file.LowerCase();
    // The match is not tied to the end of the name, so "x.bmp.gif" is taken here as a bitmap and
    // never reaches the GIF reader.
    if (lower.Pos(".jpg") || lower.Pos(".jpeg") || lower.Pos(".bmp"))
        return CreatePictureFromFile(file);
    if (!lower.Pos(".gif")) return nullptr;
    // Preset to the marker, so that a value still equal to it after the call means that no
    // transparent colour is to be set.
    int transparent = kNoTransparentColor;
    DPicture* picture =
        CreatePictureFromBmpData(gif_first_frame_bmp_data(file, true, &transparent));
    if (picture && transparent != kNoTransparentColor) {
        TBitmap* bitmap = picture->Bitmap();
        bitmap->SetTransparentColor(transparent);
        bitmap->SetTransparentMode(tmFixed);
        bitmap->SetTransparent(true);
    }
    return picture;
}

// --- copying and recolouring -----------------------------------------------------------------

DPicture* CopyPicture(DPicture* picture) {
    if (!picture) return nullptr;
    auto* copy = new DPicture;
    copy->Assign(picture);
    // A new picture starts with Tiled true, so a source with Tiled false needs its flag carried
    // over.
    copy->Tiled = picture->Tiled;
    return copy;
}

DPicture* CopyAndAdjustPicture(DPicture* picture, int red, int green, int blue) {
    DPicture* copy = CopyPicture(picture);
    if (copy) AdjustPicture(copy, red, green, blue);
    return copy;
}

void AdjustPicture(TPicture* picture, int red, int green, int blue) {
    TBitmap* bitmap = Bitmap32(picture);
    if (!bitmap) return;
    // Percentages become factors from 0 to 2: -100 gives 0, 0 gives 1 and 43 gives 1.43.
    // AdjustChannel relies on this range to stay within a byte.
    const double fr = (Clamp100(red) + 100) * 0.01;
    const double fg = (Clamp100(green) + 100) * 0.01;
    const double fb = (Clamp100(blue) + 100) * 0.01;
    // Large areas of one colour are common in backgrounds: a pixel equal to the one before
    // it takes that pixel's result.
    bool have_previous = false;
    std::uint32_t previous = 0, previous_result = 0;
    for (int y = 0; y < bitmap->Height(); ++y) {
        auto* row = reinterpret_cast<std::uint32_t*>(bitmap->ScanLine(y));
        for (int x = 0; x < bitmap->Width(); ++x) {
            std::uint32_t pixel = row[x];
            if (!have_previous || pixel != previous) {
                // The bytes lie in memory as blue, green, red, so the factors are applied in the
                // order fb, fg, fr. The fourth byte of the result is written as 0.
                auto* bytes = reinterpret_cast<const std::uint8_t*>(&row[x]);
                std::uint8_t out[4] = {static_cast<std::uint8_t>(AdjustChannel(bytes[0], fb)),
                                       static_cast<std::uint8_t>(AdjustChannel(bytes[1], fg)),
                                       static_cast<std::uint8_t>(AdjustChannel(bytes[2], fr)), 0};
                std::memcpy(&previous_result, out, 4);
                previous = pixel;
                have_previous = true;
            }
            row[x] = previous_result;
        }
    }
}

// The sums are 64-bit because 255 per pixel would overflow an int after some 8.4 million pixels.
// Red ends up in the lowest byte: averages of 10, 20 and 58 give 10 + 20 * 256 + 58 * 65536.
int AveragePictureColor(TPicture* picture) {
    TBitmap* bitmap = Bitmap32(picture);
    long long r = 0, g = 0, b = 0, count = 0;
    for (int y = 0; bitmap && y < bitmap->Height(); ++y) {
        const std::uint8_t* row = bitmap->ScanLine(y);
        for (int x = 0; x < bitmap->Width(); ++x, row += 4) {
            b += row[0];
            g += row[1];
            r += row[2];
            ++count;
        }
    }
    // With no pixels the sums are 0, and a divisor of 1 turns them into the answer 0 instead of a
    // division by zero.
    if (count == 0) count = 1;
    return static_cast<int>(r / count + g / count * 256 + b / count * 65536);
}

// For c 100 and t 200, (130 + 200) / 2.3 is cut to 143, which is 43 percent above 100. A small c
// gives huge values, such as 11000 for c 1 and t 255; AdjustPicture clamps them to 100.
int TowardsColorPercentage(int c, int t) {
    // 1.3 is written as 2.3 - 1.0 so that the rounding is the same in every build.
    const double weight = 2.3;
    int n = static_cast<int>((c * (weight - 1.0) + t) / weight);
    return c == 0 ? 0 : (n - c) * 100 / c;
}

TPicture* AdjustPictureTowardsColor(TPicture* picture, int color, int target) {
    // Black cannot be told from "not given": passing 0 for a black picture colour also takes the
    // average. It is measured before the adjustment below changes the pixels.
    if (color == 0) color = AveragePictureColor(picture);
    AdjustPicture(picture, TowardsColorPercentage(color & 255, target & 255),
                  TowardsColorPercentage((color >> 8) & 255, (target >> 8) & 255),
                  TowardsColorPercentage((color >> 16) & 255, (target >> 16) & 255));
    return picture;
}

void MakeDisabledImage(TPicture* picture) {
    TBitmap* bitmap = Bitmap32(picture);
    if (!bitmap) return;
    const bool keep_transparent = bitmap->Transparent();
    // The key is read once, before any pixel is changed, so every pixel is compared with the same
    // colour.
    const std::uint32_t key = static_cast<std::uint32_t>(bitmap->TransparentColor());
    for (int y = 0; y < bitmap->Height(); ++y) {
        std::uint8_t* p = bitmap->ScanLine(y);
        for (int x = 0; x < bitmap->Width(); ++x, p += 4) {
            if (keep_transparent && p[2] == GetRValue(key) && p[1] == GetGValue(key) &&
                p[0] == GetBValue(key))
                continue;
            // Pure red gives 255 / 3 + 60 = 145. White gives 315, which must be capped before it
            // is narrowed to a byte, or it would wrap to 59.
            int grey = (p[0] + p[1] + p[2]) / 3 + 60;
            if (grey > 255) grey = 255;
            p[0] = p[1] = p[2] = static_cast<std::uint8_t>(grey);
            p[3] = 0;
        }
    }
}

// --- the cache -----------------------------------------------------------------------------

DPictureRef LoadPictureAndCache(AnsiString file, bool disabled) {
    // Name and form must both match. The greyed form is loaded from the file again rather than
    // made from the plain entry, so greying in place never touches a picture handed out as the
    // plain form.
    AList<PictureCache>& list = PictureCacheList();
    for (int i = 0; i < list.Count(); ++i)
        if (list.Item(i).Disabled == disabled && list.Item(i).FileName == file)
            return DPictureRef(list.Item(i).Picture);
    DPicture* picture = LoadPicture(file);
    if (picture && disabled) MakeDisabledImage(picture);
    // The reference that came with the new picture passes to the list here. A failed load is
    // stored as null, so the file is tried again only after FreePictureCache.
    list.Add(PictureCache{file, disabled, picture});
    return DPictureRef(picture);
}

DPictureRef LoadPictureAndCache(AnsiString file) {
    return LoadPictureAndCache(file, false);
}

void FreePictureCache() {
    AList<PictureCache>& list = PictureCacheList();
    // The entries hold plain pointers and have no destructor, so each reference must be let go
    // before Clear drops them. Failed loads pass null to Release.
    for (int i = 0; i < list.Count(); ++i)
        DPicture::Release(list.Item(i).Picture);
    list.Clear();
}

// Failed loads count too, and a name loaded both plain and greyed counts twice.
int PictureCacheCount() {
    return PictureCacheList().Count();
}

// --- picture data ----------------------------------------------------------------------------

bool DataToPictures(AnsiString data, AnsiString content_type, AList<DPicture*>* frames,
                    AList<int>* delays, int* loop_count) {
    // The lists are emptied before the type is checked, so a false return never leaves old entries
    // behind. Only the GIF branch passes loop_count on; for other kinds the caller's value stays
    // as it was.
    frames->Clear();
    delays->Clear();
    AnsiString type = content_type.LowerCase();
    if (!type.Pos("image")) return false;
    if (type.Pos("jpg") || type.Pos("jpeg")) {
        auto* picture = new DPicture;
        try {
            TMemoryStream stream;
            stream.Write(data.data(), data.Length());
            stream.SetPosition(0);
            // This object ends with the try block, so the picture cannot go on using it after
            // SetGraphic.
            TJPEGImage jpeg;
            jpeg.LoadFromStream(&stream);
            picture->SetGraphic(&jpeg);
        } catch (const Exception& e) {
            emsg("XLoad Failed (%s)\n", e.Message.c_str());
            DPicture::Release(picture);
            return false;
        }
        frames->Add(picture);
        delays->Add(0);
        return true;
    }
    if (type.Pos("gif")) {
        int white = 0xFFFFFF;
        // Zeroed, so a delay the reader leaves unset falls under the 50 millisecond minimum below.
        int gif_delays[GIF_MAX_FRAMES] = {};
        AList<AnsiString> bitmaps = gif_data_frames_to_bmp_data(data, false, &white, gif_delays,
                                                                GIF_MAX_FRAMES, loop_count);
        for (int i = 0; i < bitmaps.Count(); ++i) {
            DPicture* picture = CreatePictureFromBmpData(bitmaps.Get(i));
            // The first unreadable frame ends the loop, but the frames before it are kept and
            // still count as success. Stopping also keeps frames and delays in step.
            if (!picture) break;
            frames->Add(picture);
            // A stored delay of 0 or 4 becomes 50, and 7 becomes 70.
            delays->Add(gif_delays[i] * 10 < 50 ? 50 : gif_delays[i] * 10);
        }
        return frames->Count() > 0;
    }
    if (type.Pos("bmp") || type.Pos("bitmap")) {
        DPicture* picture = CreatePictureFromBmpData(data);
        if (!picture) return false;
        frames->Add(picture);
        delays->Add(0);
        return true;
    }
    emsg("Unknown content-type {%s}", content_type.c_str());
    return false;
}
