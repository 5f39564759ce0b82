// JPEG images of the class library (TJPEGImage), read and written with libjpeg.
#pragma once

#include "platform/vcl/graphics.h"

class TJPEGImage : public TGraphic {
  public:
    TJPEGImage();
    ~TJPEGImage() override;

    int Width() const override;
    int Height() const override;
    bool Empty() const override;
    // Decodes a baseline or progressive JPEG file (grey or colour); raises EInvalidGraphic for
    // a missing or corrupt file, and for one whose header gives a size past kMaxPictureSide or
    // kMaxPicturePixels (graphics.h: refused before decoding) or whose decoding would need more
    // memory than it can have. The image is unchanged when loading fails.
    void LoadFromFile(const AnsiString& file_name) override;
    // Decodes the JPEG bytes from the stream's position to its end, as LoadFromFile; raises
    // EInvalidGraphic for bytes that are no JPEG image (the image is then unchanged).
    void LoadFromStream(TStream* stream);
    // Encodes at CompressionQuality (1 to 100); raises EInvalidGraphic when it cannot write.
    void SaveToFile(const AnsiString& file_name) override;
    // Takes the pixels of any graphic (a bitmap, an icon, another JPEG image).
    void Assign(TPersistent* source) override;

    int CompressionQuality = 90;

    const QImage* ImageForDrawing() const override;

  private:
    std::unique_ptr<QImage> image_;
};
