// The build's picture renderer: turns the SVG drawings of this folder into the icon and
// picture files that the program loads from its own folder. It runs at build time only and is
// never shipped; it is the one place where the program's pictures are made.
//
//   qm_pictures <list> <source folder> <output folder>
//
// Each line of the list names one output file, its sizes and the drawings it is made of:
//
//   TrayConnected.ico   16x16 32x32   mark.svg badge-connected.svg
//
// The drawings are painted one over the other in the order given, each stretched to the whole
// size. An ".ico" file holds one image per size (32 bits per pixel with the alpha channel, and
// the one-bit mask that older readers use); a ".gif" file holds its first size only, with one
// transparent colour where the drawing leaves the pixel clear (GIF has no partial
// transparency: a pixel at least half covered is drawn opaque in its own colour, a pixel less
// covered is clear); a ".png" file its first size; an ".svg" file the drawings at the first
// size as one drawing of vector paths (for the desktop's scalable icons). A name may hold
// folders, made as needed. '#' starts a comment line. Exit code 0 when
// every file was written, 1 otherwise (with a line on standard error naming the file and what went
// wrong).
#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QFileInfo>
#include <QPainter>
#include <QSvgGenerator>
#include <QSvgRenderer>
#include <QTextStream>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

namespace {

struct Output {
    QString name;
    std::vector<QSize> sizes;
    QStringList layers;
};

void Fail(const QString& what) {
    std::fprintf(stderr, "qm_pictures: %s\n", what.toLocal8Bit().constData());
}

// One image of the given size: the layers painted in order over a clear background.
bool Render(const QString& folder, const Output& output, QSize size, QImage* image) {
    *image = QImage(size, QImage::Format_ARGB32_Premultiplied);
    image->fill(Qt::transparent);
    QPainter painter(image);
    painter.setRenderHint(QPainter::Antialiasing);
    for (const QString& layer : output.layers) {
        QSvgRenderer svg(folder + "/" + layer);
        if (!svg.isValid()) {
            Fail(output.name + ": cannot read the drawing " + layer);
            return false;
        }
        svg.render(&painter, QRectF(0, 0, size.width(), size.height()));
    }
    painter.end();
    *image = image->convertToFormat(QImage::Format_ARGB32);
    return true;
}

void Put16(QByteArray& data, unsigned v) {
    data.append(char(v & 255));
    data.append(char((v >> 8) & 255));
}
void Put32(QByteArray& data, uint32_t v) {
    Put16(data, v & 0xFFFF);
    Put16(data, v >> 16);
}

// An ".ico" file: the directory, then per image a bitmap header of twice the image's height
// (colour rows and mask rows), the colour rows bottom-up in BGRA, and the mask rows (a set
// bit for a fully clear pixel), each mask row padded to 32 bits.
QByteArray IcoFile(const std::vector<QImage>& images) {
    QByteArray data;
    Put16(data, 0);
    Put16(data, 1); // icon
    Put16(data, images.size());
    std::vector<QByteArray> bodies;
    for (const QImage& image : images) {
        QByteArray body;
        const int w = image.width(), h = image.height(), mask_row = (w + 31) / 32 * 4;
        Put32(body, 40);
        Put32(body, w);
        Put32(body, 2 * h);
        Put16(body, 1);
        Put16(body, 32);
        Put32(body, 0);                        // no compression
        Put32(body, w * h * 4 + mask_row * h); // image size
        for (int i = 0; i < 4; ++i)
            Put32(body, 0);
        for (int y = h - 1; y >= 0; --y) {
            const QRgb* row = reinterpret_cast<const QRgb*>(image.constScanLine(y));
            for (int x = 0; x < w; ++x)
                Put32(body, row[x]); // 0xAARRGGBB is B, G, R, A in memory order
        }
        for (int y = h - 1; y >= 0; --y) {
            QByteArray bits(mask_row, '\0');
            for (int x = 0; x < w; ++x)
                if (qAlpha(image.pixel(x, y)) == 0)
                    bits[x / 8] = char(bits[x / 8] | (0x80 >> (x % 8)));
            body.append(bits);
        }
        bodies.push_back(body);
    }
    uint32_t offset = 6 + 16 * images.size();
    for (std::size_t i = 0; i < images.size(); ++i) {
        const int w = images[i].width(), h = images[i].height();
        data.append(char(w >= 256 ? 0 : w));
        data.append(char(h >= 256 ? 0 : h));
        data.append(char(0)); // no palette
        data.append(char(0));
        Put16(data, 1);  // planes
        Put16(data, 32); // bits per pixel
        Put32(data, bodies[i].size());
        Put32(data, offset);
        offset += bodies[i].size();
    }
    for (const QByteArray& body : bodies)
        data.append(body);
    return data;
}

// --- GIF --------------------------------------------------------------------------------

// The colours of a picture for a GIF: at most 255 (index 255 is the clear one). Flat drawings
// at small sizes have few colours; where anti-aliasing makes more, the most frequent ones are
// kept and every other pixel takes the nearest kept colour.
std::vector<QRgb> Palette(const QImage& image) {
    std::map<QRgb, int> counts;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const QRgb p = image.pixel(x, y);
            if (qAlpha(p) >= 128) ++counts[p | 0xFF000000u];
        }
    std::vector<std::pair<int, QRgb>> by_count;
    for (auto [colour, count] : counts)
        by_count.push_back({-count, colour});
    std::sort(by_count.begin(), by_count.end());
    std::vector<QRgb> palette;
    for (std::size_t i = 0; i < by_count.size() && i < 255; ++i)
        palette.push_back(by_count[i].second);
    return palette;
}

int Nearest(const std::vector<QRgb>& palette, QRgb p) {
    int best = 0, best_distance = 1 << 30;
    for (std::size_t i = 0; i < palette.size(); ++i) {
        const int dr = qRed(palette[i]) - qRed(p), dg = qGreen(palette[i]) - qGreen(p),
                  db = qBlue(palette[i]) - qBlue(p);
        const int distance = dr * dr + dg * dg + db * db;
        if (distance < best_distance) best = int(i), best_distance = distance;
    }
    return best;
}

// Writes variable-length LZW codes, least significant bit first, in sub-blocks of at most
// 255 bytes.
class CodeWriter {
  public:
    explicit CodeWriter(QByteArray* out) : out_(out) {}
    void Put(int code, int bits) {
        accumulator_ |= uint32_t(code) << filled_;
        filled_ += bits;
        while (filled_ >= 8) {
            Byte(accumulator_ & 255);
            accumulator_ >>= 8;
            filled_ -= 8;
        }
    }
    void Finish() {
        if (filled_ > 0) Byte(accumulator_ & 255);
        if (!block_.isEmpty()) Flush();
        out_->append(char(0)); // the end of the image data
    }

  private:
    void Byte(uint32_t b) {
        block_.append(char(b));
        if (block_.size() == 255) Flush();
    }
    void Flush() {
        out_->append(char(block_.size()));
        out_->append(block_);
        block_.clear();
    }
    QByteArray* out_;
    QByteArray block_;
    uint32_t accumulator_ = 0;
    int filled_ = 0;
};

// The LZW compression of GIF with 8-bit indices: the table starts with the 256 single
// indices, the clear code (256) and the end code (257), and is cleared when it is full.
void Lzw(const std::vector<uint8_t>& indices, QByteArray* out) {
    constexpr int kClear = 256, kEnd = 257;
    CodeWriter writer(out);
    std::map<std::pair<int, uint8_t>, int> table;
    int next = kEnd + 1, bits = 9;
    writer.Put(kClear, bits);
    int prefix = -1;
    for (uint8_t index : indices) {
        if (prefix < 0) {
            prefix = index;
            continue;
        }
        auto found = table.find({prefix, index});
        if (found != table.end()) {
            prefix = found->second;
            continue;
        }
        writer.Put(prefix, bits);
        if (next < 4096) {
            table[{prefix, index}] = next++;
            if (next > (1 << bits) && bits < 12) ++bits;
        } else {
            writer.Put(kClear, bits);
            table.clear();
            next = kEnd + 1;
            bits = 9;
        }
        prefix = index;
    }
    if (prefix >= 0) writer.Put(prefix, bits);
    writer.Put(kEnd, bits);
    writer.Finish();
}

// A GIF89a file of one image with a 256-colour table whose last entry is the clear colour.
QByteArray GifFile(const QImage& image) {
    const std::vector<QRgb> palette = Palette(image);
    QByteArray data("GIF89a");
    Put16(data, image.width());
    Put16(data, image.height());
    data.append(char(0xF7)); // a global table of 256 colours, 8 bits each
    data.append(char(255));  // background: the clear colour
    data.append(char(0));
    // The clear entry's colour is one the picture does not paint: a reader that keys the
    // clear pixels by colour (as the program's loader does) would clear that paint as well.
    QRgb clear = qRgb(255, 0, 255);
    while (std::find(palette.begin(), palette.end(), clear) != palette.end())
        clear = qRgb(255, 0, (qBlue(clear) + 255) % 256);
    for (int i = 0; i < 256; ++i) {
        const QRgb c = i < int(palette.size()) ? palette[i] : clear;
        data.append(char(qRed(c)));
        data.append(char(qGreen(c)));
        data.append(char(qBlue(c)));
    }
    // The graphic control extension: index 255 is transparent.
    data.append("\x21\xF9\x04\x01", 4);
    Put16(data, 0);
    data.append(char(255));
    data.append(char(0));
    data.append(char(0x2C));
    Put16(data, 0);
    Put16(data, 0);
    Put16(data, image.width());
    Put16(data, image.height());
    data.append(char(0));
    std::vector<uint8_t> indices;
    std::map<QRgb, int> nearest;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const QRgb p = image.pixel(x, y);
            if (qAlpha(p) < 128 || palette.empty()) {
                indices.push_back(255);
                continue;
            }
            // A pixel at least half covered takes the drawing's own colour there, not a
            // blend with one ground: the picture is drawn over light and dark grounds alike
            // (the colour schemes), and a blend made for one shows as a fringe on the other.
            const QRgb own = p | 0xFF000000u;
            auto known = nearest.find(own);
            if (known == nearest.end()) known = nearest.emplace(own, Nearest(palette, own)).first;
            indices.push_back(uint8_t(known->second));
        }
    data.append(char(8)); // the LZW code size
    Lzw(indices, &data);
    data.append(char(0x3B));
    return data;
}

bool Write(const QString& path, const QByteArray& data) {
    QFile file(path + ".new");
    if (!file.open(QIODevice::WriteOnly) || file.write(data) != data.size() || !file.flush()) {
        Fail(path + ": cannot write");
        return false;
    }
    file.close();
    QFile::remove(path);
    if (!QFile::rename(path + ".new", path)) {
        Fail(path + ": cannot put in place");
        return false;
    }
    return true;
}

// One SVG drawing of the layers painted in order at the first size, as vector paths.
bool SvgFile(const QString& folder, const Output& output, QByteArray* data) {
    const QSize size = output.sizes.front();
    QBuffer buffer(data);
    buffer.open(QIODevice::WriteOnly);
    QSvgGenerator generator;
    generator.setOutputDevice(&buffer);
    generator.setSize(size);
    generator.setViewBox(QRect(QPoint(0, 0), size));
    generator.setTitle(QFileInfo(output.name).baseName());
    QPainter painter(&generator);
    painter.setRenderHint(QPainter::Antialiasing);
    for (const QString& layer : output.layers) {
        QSvgRenderer svg(folder + "/" + layer);
        if (!svg.isValid()) {
            Fail(output.name + ": cannot read the drawing " + layer);
            return false;
        }
        svg.render(&painter, QRectF(0, 0, size.width(), size.height()));
    }
    painter.end();
    return true;
}

bool Make(const QString& sources, const QString& folder, const Output& output) {
    std::vector<QImage> images;
    for (QSize size : output.sizes) {
        QImage image;
        if (!Render(sources, output, size, &image)) return false;
        images.push_back(image);
    }
    const QString path = folder + "/" + output.name;
    const QString lower = output.name.toLower();
    if (!QDir().mkpath(QFileInfo(path).path())) {
        Fail(path + ": cannot make its folder");
        return false;
    }
    if (lower.endsWith(".svg")) {
        QByteArray data;
        return SvgFile(sources, output, &data) && Write(path, data);
    }
    if (lower.endsWith(".ico")) {
        for (const QImage& image : images)
            if (image.width() > 256 || image.height() > 256) {
                Fail(output.name + ": an icon image is at most 256 by 256");
                return false;
            }
        return Write(path, IcoFile(images));
    }
    if (lower.endsWith(".gif")) return Write(path, GifFile(images.front()));
    if (lower.endsWith(".png")) {
        QByteArray data;
        QBuffer buffer(&data);
        buffer.open(QIODevice::WriteOnly);
        if (!images.front().save(&buffer, "PNG")) {
            Fail(path + ": cannot encode");
            return false;
        }
        return Write(path, data);
    }
    Fail(output.name + ": no known picture format");
    return false;
}

// Reads the list; false (with the line named) for a line it cannot read.
bool ReadList(const QString& list, std::vector<Output>* outputs) {
    QFile file(list);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text)) {
        Fail(list + ": cannot read");
        return false;
    }
    QTextStream in(&file);
    int number = 0;
    while (!in.atEnd()) {
        const QString line = in.readLine().trimmed();
        ++number;
        if (line.isEmpty() || line.startsWith('#')) continue;
        const QStringList words = line.split(' ', Qt::SkipEmptyParts);
        Output output;
        output.name = words.value(0);
        for (int i = 1; i < words.size(); ++i) {
            const QStringList wh = words[i].split('x');
            bool w_ok = false, h_ok = false;
            const int w = wh.value(0).toInt(&w_ok), h = wh.value(1).toInt(&h_ok);
            if (wh.size() == 2 && w_ok && h_ok && w > 0 && h > 0 && w <= 1024 && h <= 1024)
                output.sizes.push_back(QSize(w, h));
            else
                output.layers.append(words[i]);
        }
        if (output.sizes.empty() || output.layers.isEmpty()) {
            Fail(QString("%1:%2: needs a name, a size and a drawing").arg(list).arg(number));
            return false;
        }
        outputs->push_back(output);
    }
    return true;
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 4) {
        std::fprintf(stderr, "usage: qm_pictures <list> <source folder> <output folder>\n");
        return 2;
    }
    std::vector<Output> outputs;
    if (!ReadList(QString::fromLocal8Bit(argv[1]), &outputs)) return 1;
    bool ok = true;
    for (const Output& output : outputs)
        ok = Make(QString::fromLocal8Bit(argv[2]), QString::fromLocal8Bit(argv[3]), output) && ok;
    return ok ? 0 : 1;
}
