// TJPEGImage over libjpeg (see jpeg.h). Decoding errors end in a longjmp out of libjpeg back to
// the caller, which turns them into EInvalidGraphic; nothing that needs a destructor lives
// between the setjmp and the libjpeg calls.
#include "platform/vcl/jpeg.h"

#include "platform/rtl/files.h"

#include <QImage>

#include <csetjmp>
#include <cstdio>
#include <utility>
#include <vector>

#include <jpeglib.h>

namespace {

struct ErrorManager {
    jpeg_error_mgr base;
    std::jmp_buf jump;
};

void OnError(j_common_ptr info) {
    auto* err = reinterpret_cast<ErrorManager*>(info->err);
    std::longjmp(err->jump, 1);
}

void Silent(j_common_ptr) {}

// The memory libjpeg may take for its own work (the coefficients of a progressive image, the
// sample rows): past it libjpeg stops with an error instead of asking for more. A picture within
// kMaxPictureSide and kMaxPicturePixels needs at most about 6 bytes a pixel of it.
constexpr long kMaxDecoderMemory = 256L * 1024 * 1024;

// Why a decoding ended without an image.
enum class DecodeResult { kDone, kDamaged, kTooLarge, kNoMemory };

// Decodes the file, or else the bytes, into image (4 bytes a pixel, straight from libjpeg).
// The header's size is checked before anything of the image's size is allocated.
DecodeResult Decode(std::FILE* file, const unsigned char* bytes, unsigned long size, QImage& image,
                    long long& width, long long& height) {
    jpeg_decompress_struct info;
    ErrorManager err;
    info.err = jpeg_std_error(&err.base);
    err.base.error_exit = OnError;
    err.base.output_message = Silent;
    // Set before the jump point, read after it: volatile so that the jump keeps its value.
    volatile DecodeResult failure = DecodeResult::kDamaged;
    if (setjmp(err.jump)) {
        jpeg_destroy_decompress(&info);
        image = QImage();
        return failure;
    }
    jpeg_create_decompress(&info);
    info.mem->max_memory_to_use = kMaxDecoderMemory;
    if (file)
        jpeg_stdio_src(&info, file);
    else
        jpeg_mem_src(&info, bytes, size);
    jpeg_read_header(&info, TRUE);
    width = info.image_width;
    height = info.image_height;
    if (!PictureSizeAllowed(width, height)) {
        jpeg_destroy_decompress(&info);
        return DecodeResult::kTooLarge;
    }
    // Blue, green, red and an alpha of 255: the layout of QImage::Format_ARGB32.
    info.out_color_space = JCS_EXT_BGRA;
    failure = DecodeResult::kNoMemory;
    jpeg_start_decompress(&info);
    failure = DecodeResult::kDamaged;
    image = QImage(static_cast<int>(info.output_width), static_cast<int>(info.output_height),
                   QImage::Format_ARGB32);
    if (image.isNull() || info.output_components != 4) {
        jpeg_destroy_decompress(&info);
        image = QImage();
        return DecodeResult::kNoMemory;
    }
    while (info.output_scanline < info.output_height) {
        JSAMPROW row = image.scanLine(static_cast<int>(info.output_scanline));
        if (jpeg_read_scanlines(&info, &row, 1) != 1) break;
    }
    jpeg_finish_decompress(&info);
    jpeg_destroy_decompress(&info);
    return DecodeResult::kDone;
}

// The exception of a decoding that gave no image; what names the source.
EInvalidGraphic DecodeFailure(DecodeResult result, const AnsiString& what, long long width,
                              long long height) {
    if (result == DecodeResult::kTooLarge)
        return EInvalidGraphic(
            AnsiString("JPEG image ") + what + " is too large: " + AnsiString(width) + " x " +
            AnsiString(height) + " pixels (at most " + AnsiString(kMaxPictureSide) +
            " either way and " + AnsiString(kMaxPicturePixels) + " pixels in all)");
    if (result == DecodeResult::kNoMemory)
        return EInvalidGraphic(AnsiString("Not enough memory to decode JPEG image ") + what);
    return EInvalidGraphic("JPEG error in " + what);
}

bool Encode(std::FILE* file, const QImage& source, int quality) {
    QImage image = source.convertToFormat(QImage::Format_RGB888);
    jpeg_compress_struct info;
    ErrorManager err;
    info.err = jpeg_std_error(&err.base);
    err.base.error_exit = OnError;
    err.base.output_message = Silent;
    if (setjmp(err.jump)) {
        jpeg_destroy_compress(&info);
        return false;
    }
    jpeg_create_compress(&info);
    jpeg_stdio_dest(&info, file);
    info.image_width = static_cast<JDIMENSION>(image.width());
    info.image_height = static_cast<JDIMENSION>(image.height());
    info.input_components = 3;
    info.in_color_space = JCS_RGB;
    jpeg_set_defaults(&info);
    jpeg_set_quality(&info, quality < 1 ? 1 : quality > 100 ? 100 : quality, TRUE);
    jpeg_start_compress(&info, TRUE);
    while (info.next_scanline < info.image_height) {
        JSAMPROW row = image.scanLine(static_cast<int>(info.next_scanline));
        jpeg_write_scanlines(&info, &row, 1);
    }
    jpeg_finish_compress(&info);
    jpeg_destroy_compress(&info);
    return true;
}

} // namespace

TJPEGImage::TJPEGImage() = default;
TJPEGImage::~TJPEGImage() = default;

int TJPEGImage::Width() const {
    return image_ ? image_->width() : 0;
}
int TJPEGImage::Height() const {
    return image_ ? image_->height() : 0;
}
bool TJPEGImage::Empty() const {
    return !image_;
}

void TJPEGImage::LoadFromFile(const AnsiString& file_name) {
    std::FILE* file = rtl_fopen(file_name.c_str(), "rb");
    if (!file) throw EInvalidGraphic("Cannot open file \"" + file_name + "\"");
    QImage image;
    long long width = 0, height = 0;
    DecodeResult result = Decode(file, nullptr, 0, image, width, height);
    std::fclose(file);
    if (result != DecodeResult::kDone)
        throw DecodeFailure(result, "\"" + file_name + "\"", width, height);
    image_ = std::make_unique<QImage>(std::move(image));
    if (OnChange) OnChange(this);
}

void TJPEGImage::LoadFromStream(TStream* stream) {
    std::vector<unsigned char> bytes(
        stream ? static_cast<std::size_t>(stream->Size() - stream->Position()) : 0);
    if (stream && !bytes.empty())
        bytes.resize(
            static_cast<std::size_t>(stream->Read(bytes.data(), static_cast<int>(bytes.size()))));
    QImage image;
    long long width = 0, height = 0;
    DecodeResult result = bytes.empty()
                              ? DecodeResult::kDamaged
                              : Decode(nullptr, bytes.data(), bytes.size(), image, width, height);
    if (result != DecodeResult::kDone) throw DecodeFailure(result, "the image data", width, height);
    image_ = std::make_unique<QImage>(std::move(image));
    if (OnChange) OnChange(this);
}

void TJPEGImage::SaveToFile(const AnsiString& file_name) {
    if (!image_) throw EInvalidGraphic("Cannot save an empty JPEG image");
    std::FILE* file = rtl_fopen(file_name.c_str(), "wb");
    if (!file) throw EInvalidGraphic("Cannot create file \"" + file_name + "\"");
    bool ok = Encode(file, *image_, CompressionQuality);
    bool closed = std::fclose(file) == 0;
    if (!ok || !closed) throw EInvalidGraphic("Cannot write file \"" + file_name + "\"");
}

void TJPEGImage::Assign(TPersistent* source) {
    if (auto* g = dynamic_cast<TGraphic*>(source)) {
        const QImage* image = g->ImageForDrawing();
        image_ = image ? std::make_unique<QImage>(*image) : nullptr;
        if (OnChange) OnChange(this);
        return;
    }
    TGraphic::Assign(source);
}

const QImage* TJPEGImage::ImageForDrawing() const {
    return image_.get();
}
