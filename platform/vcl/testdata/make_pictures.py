#!/usr/bin/env python3
"""Writes the picture fixtures of the loader tests, the fuzz seeds and the picture benchmark.

Every file is laid out byte by byte here, so that what each one claims is plain to read:
  grey16.jpg            16 x 16 baseline grey JPEG, every pixel 128
  grey_progressive.jpg  24 x 8 progressive grey JPEG (one DC scan), every pixel 128
  side_limit.jpg        16384 x 8 baseline grey JPEG: the widest picture the loader takes
  side_over.jpg         16385 x 8: one pixel wider than it takes
  huge_65500.jpg        a 639-byte baseline JPEG that claims 65500 x 65500 pixels
  huge_16000.jpg        the same claiming 16000 x 16000 pixels
  huge_progressive.jpg  a progressive JPEG that claims 65500 x 65500 pixels
  colours.bmp           3 x 2 24-bit bitmap of six known colours (rows bottom-up)
  palette.bmp           2 x 2 8-bit bitmap with a four-colour palette (rows top-down)
  huge_65500.bmp        a 24-bit bitmap header claiming 65500 x 65500 pixels, 16 data bytes
  huge_topdown.bmp      the same, top-down (height -65500)
  widen100.gif          (in appearance/testdata) 100 frames of 1 x 640 pixels, each 5 pixels right of the one before,
                        so that every frame widens the canvas (496 x 640 at the end)
Run from anywhere: python3 make_pictures.py (it writes beside itself and into the fuzz seed
folders).
"""
import os
import shutil
import struct

HERE = os.path.dirname(os.path.abspath(__file__))
TOP = os.path.abspath(os.path.join(HERE, "..", "..", ".."))


def segment(marker, body):
    return bytes([0xFF, marker]) + struct.pack(">H", len(body) + 2) + body


def grey_jpeg(width, height, progressive=False, data_bytes=None, pad_to=None):
    """A one-component JPEG whose every coefficient is zero: every pixel decodes to 128.

    Both Huffman tables hold one code of one bit ("0"): symbol 0, which is a DC difference of
    0 and, in the AC table, the end of the block. A zero byte of scan data is four blocks."""
    out = b"\xFF\xD8"
    out += segment(0xDB, b"\x00" + b"\x01" * 64)
    out += segment(0xC2 if progressive else 0xC0,
                   struct.pack(">BHHB", 8, height, width, 1) + b"\x01\x11\x00")
    counts = b"\x01" + b"\x00" * 15
    out += segment(0xC4, b"\x00" + counts + b"\x00")
    if not progressive:
        out += segment(0xC4, b"\x10" + counts + b"\x00")
    spectral = b"\x00\x00\x00" if progressive else b"\x00\x3F\x00"
    out += segment(0xDA, b"\x01\x01\x00" + spectral)
    if data_bytes is None:
        blocks = ((width + 7) // 8) * ((height + 7) // 8)
        data_bytes = (blocks * (1 if progressive else 2) + 7) // 8
    if pad_to is not None:
        data_bytes = pad_to - len(out) - 2
    out += b"\x00" * data_bytes
    out += b"\xFF\xD9"
    return out


def bmp(width, height, bits, rows, palette=b""):
    """rows: the bytes of each stored row, in file order, already padded."""
    pixels = b"".join(rows)
    offset = 14 + 40 + len(palette)
    info = struct.pack("<IiiHHIIiiII", 40, width, height, 1, bits, 0, len(pixels), 2835, 2835,
                       len(palette) // 4, 0)
    return b"BM" + struct.pack("<IHHI", offset + len(pixels), 0, 0, offset) + info + palette + \
        pixels


def lzw(indexes, min_code_size):
    clear, end = 1 << min_code_size, (1 << min_code_size) + 1
    width, next_code = min_code_size + 1, clear + 2
    table = {}
    bits, count, out = 0, 0, bytearray()

    def put(code):
        nonlocal bits, count
        bits |= code << count
        count += width
        while count >= 8:
            out.append(bits & 255)
            bits >>= 8
            count -= 8

    put(clear)
    current = None
    for k in indexes:
        if current is None:
            current = k
            continue
        if (current, k) in table:
            current = table[(current, k)]
            continue
        put(current)
        if next_code < 4096:
            table[(current, k)] = next_code
            next_code += 1
            if next_code > (1 << width) and width < 12:
                width += 1
        current = k
    if current is not None:
        put(current)
    put(end)
    if count:
        out.append(bits & 255)
    blocks = bytearray()
    for i in range(0, len(out), 255):
        piece = out[i:i + 255]
        blocks += bytes([len(piece)]) + piece
    return bytes([min_code_size]) + bytes(blocks) + b"\x00"


def widening_gif(frames, step, height):
    out = b"GIF89a" + struct.pack("<HHBBB", 1, 1, 0x81, 0, 0)
    out += bytes([0, 0, 0, 255, 0, 0, 0, 255, 0, 0, 0, 255])
    for i in range(frames):
        out += b"," + struct.pack("<HHHHB", i * step, 0, 1, height, 0)
        out += lzw([1 + i % 3] * height, 2)
    return out + b";"


def write(name, data, seeds=()):
    with open(os.path.join(HERE, name), "wb") as f:
        f.write(data)
    for folder in seeds:
        os.makedirs(folder, exist_ok=True)
        shutil.copyfile(os.path.join(HERE, name), os.path.join(folder, name))


jpeg_seeds = [os.path.join(TOP, "platform", "fuzz", "jpeg_fuzz")]
bmp_seeds = [os.path.join(TOP, "platform", "fuzz", "bmp_fuzz")]
gif_seeds = [os.path.join(TOP, "appearance", "fuzz", "gif_fuzz")]

write("grey16.jpg", grey_jpeg(16, 16), jpeg_seeds)
write("grey_progressive.jpg", grey_jpeg(24, 8, progressive=True), jpeg_seeds)
write("side_limit.jpg", grey_jpeg(16384, 8))
write("side_over.jpg", grey_jpeg(16385, 8))
write("huge_65500.jpg", grey_jpeg(65500, 65500, pad_to=639), jpeg_seeds)
write("huge_16000.jpg", grey_jpeg(16000, 16000, pad_to=639))
write("huge_progressive.jpg", grey_jpeg(65500, 65500, progressive=True, data_bytes=16),
      jpeg_seeds)

# Colours as (blue, green, red); each row padded to 12 bytes (3 pixels of 3 bytes, 3 padding).
top = bytes([0, 0, 255, 0, 255, 0, 255, 0, 0]) + b"\x00" * 3
bottom = bytes([255, 255, 255, 0, 0, 0, 30, 20, 10]) + b"\x00" * 3
write("colours.bmp", bmp(3, 2, 24, [bottom, top]), bmp_seeds)
palette = bytes([0, 0, 0, 0, 255, 255, 255, 0, 0, 128, 255, 0, 200, 100, 50, 0])
write("palette.bmp", bmp(2, -2, 8, [bytes([1, 2, 0, 0]), bytes([3, 0, 0, 0])], palette),
      bmp_seeds)
write("huge_65500.bmp", bmp(65500, 65500, 24, [b"\x00" * 16]), bmp_seeds)
write("huge_topdown.bmp", bmp(65500, -65500, 24, [b"\x00" * 16]))

write("widen100.gif", widening_gif(100, 5, 640), gif_seeds)
shutil.move(os.path.join(HERE, "widen100.gif"),
            os.path.join(TOP, "appearance", "testdata", "widen100.gif"))
