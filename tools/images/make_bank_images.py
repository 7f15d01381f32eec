#!/usr/bin/env python3
"""Writes the pictures of the reader list "我的刷卡器" into resources/: a
logo "bank_<id>.jpg" for a few banks of the bank list, the logo
"bank_default.jpg" of any other bank, and the row background
"input_base.png". The logos are baseline JPEG files written by the small
encoder below, so the pictures need no image library. Run it from
anywhere; it overwrites the files with the same bytes every time."""

import math
import os
import struct

from png_writer import RESOURCES, write_png

SIZE = 68  # pixels: 34 points at twice the scale

# bankId -> the bank's colour and the mark drawn in white.
BANKS = {
    "102": ((200, 22, 30), "ring"),
    "103": ((0, 140, 110), "cross"),
    "104": ((180, 20, 40), "square"),
    "105": ((0, 70, 160), "diamond"),
    "301": ((0, 60, 130), "bar"),
    "308": ((200, 30, 40), "dot"),
    "403": ((0, 110, 60), "ring"),
}
DEFAULT = ((150, 150, 155), "card")
WHITE = (255, 255, 255)
BACKGROUND = (255, 255, 255)


def logo(colour, mark):
    """A round badge of the bank's colour with a white mark in its middle."""
    c = SIZE / 2

    def pixel(x, y):
        dx, dy = x + 0.5 - c, y + 0.5 - c
        r = math.hypot(dx, dy)
        if r > c - 1:
            return BACKGROUND
        ax, ay = abs(dx), abs(dy)
        inside = {
            "ring": 10 <= r <= 17,
            "cross": (ax <= 4 and ay <= 18) or (ay <= 4 and ax <= 18),
            "square": ax <= 13 and ay <= 13 and not (ax <= 6 and ay <= 6),
            "diamond": ax + ay <= 18,
            "bar": ay <= 5 and ax <= 20,
            "dot": r <= 11,
            "card": ax <= 20 and ay <= 13 and not (-8 <= dy <= -3),
        }[mark]
        return WHITE if inside else colour
    return pixel


# ---- Baseline JPEG (4:4:4, standard tables) ----

ZIGZAG = [
    0, 1, 8, 16, 9, 2, 3, 10, 17, 24, 32, 25, 18, 11, 4, 5, 12, 19, 26, 33, 40, 48, 41, 34, 27,
    20, 13, 6, 7, 14, 21, 28, 35, 42, 49, 56, 57, 50, 43, 36, 29, 22, 15, 23, 30, 37, 44, 51, 58,
    59, 52, 45, 38, 31, 39, 46, 53, 60, 61, 54, 47, 55, 62, 63]

LUMA_Q = [
    16, 11, 10, 16, 24, 40, 51, 61, 12, 12, 14, 19, 26, 58, 60, 55, 14, 13, 16, 24, 40, 57, 69, 56,
    14, 17, 22, 29, 51, 87, 80, 62, 18, 22, 37, 56, 68, 109, 103, 77, 24, 35, 55, 64, 81, 104, 113,
    92, 49, 64, 78, 87, 103, 121, 120, 101, 72, 92, 95, 98, 112, 100, 103, 99]
CHROMA_Q = [
    17, 18, 24, 47, 99, 99, 99, 99, 18, 21, 26, 66, 99, 99, 99, 99, 24, 26, 56, 99, 99, 99, 99, 99,
    47, 66, 99, 99, 99, 99, 99, 99] + [99] * 32

# (bits per code length 1..16, symbols) of the standard Huffman tables.
DC_LUMA = ([0, 1, 5, 1, 1, 1, 1, 1, 1, 0, 0, 0, 0, 0, 0, 0], list(range(12)))
DC_CHROMA = ([0, 3, 1, 1, 1, 1, 1, 1, 1, 1, 1, 0, 0, 0, 0, 0], list(range(12)))
AC_LUMA = ([0, 2, 1, 3, 3, 2, 4, 3, 5, 5, 4, 4, 0, 0, 1, 0x7D], bytes.fromhex(
    "01020300041105122131410613516107227114328191a1082342b1c11552d1f02433627282090a161718191a"
    "25262728292a3435363738393a434445464748494a535455565758595a636465666768696a73747576777879"
    "7a838485868788898a92939495969798999aa2a3a4a5a6a7a8a9aab2b3b4b5b6b7b8b9bac2c3c4c5c6c7c8c9"
    "cad2d3d4d5d6d7d8d9dae1e2e3e4e5e6e7e8e9eaf1f2f3f4f5f6f7f8f9fa"))
AC_CHROMA = ([0, 2, 1, 2, 4, 4, 3, 4, 7, 5, 4, 4, 0, 1, 2, 0x77], bytes.fromhex(
    "000102031104052131061241510761711322328108144291a1b1c109233352f0156272d10a162434e125f1"
    "1718191a262728292a35363738393a434445464748494a535455565758595a636465666768696a7374757677"
    "78797a82838485868788898a92939495969798999aa2a3a4a5a6a7a8a9aab2b3b4b5b6b7b8b9bac2c3c4c5c6"
    "c7c8c9cad2d3d4d5d6d7d8d9dae2e3e4e5e6e7e8e9eaf2f3f4f5f6f7f8f9fa"))


def huffman_codes(table):
    bits, symbols = table
    codes = {}
    code = 0
    k = 0
    for length in range(1, 17):
        for _ in range(bits[length - 1]):
            codes[symbols[k]] = (code, length)
            code += 1
            k += 1
        code <<= 1
    return codes


def scaled(table, quality):
    scale = 5000 / quality if quality < 50 else 200 - quality * 2
    return [min(255, max(1, (q * scale + 50) // 100)) for q in table]


class BitWriter:
    def __init__(self):
        self.out = bytearray()
        self.acc = 0
        self.count = 0

    def write(self, code, length):
        for i in range(length - 1, -1, -1):
            self.acc = (self.acc << 1) | ((code >> i) & 1)
            self.count += 1
            if self.count == 8:
                self.out.append(self.acc)
                if self.acc == 0xFF:
                    self.out.append(0)  # byte stuffing
                self.acc = 0
                self.count = 0

    def flush(self):
        while self.count:
            self.write(1, 1)


def magnitude(v):
    n = abs(v).bit_length()
    return n, (v if v >= 0 else v + (1 << n) - 1)


COS = [[math.cos((2 * x + 1) * u * math.pi / 16) for x in range(8)] for u in range(8)]


def fdct(block):
    out = [0.0] * 64
    for v in range(8):
        for u in range(8):
            s = 0.0
            for y in range(8):
                row = COS[v][y]
                for x in range(8):
                    s += block[y * 8 + x] * COS[u][x] * row
            cu = 1 / math.sqrt(2) if u == 0 else 1
            cv = 1 / math.sqrt(2) if v == 0 else 1
            out[v * 8 + u] = 0.25 * cu * cv * s
    return out


def encode_block(bits, block, quant, dc_codes, ac_codes, previous_dc):
    coefficients = fdct(block)
    q = [int(round(coefficients[ZIGZAG[i]] / quant[ZIGZAG[i]])) for i in range(64)]
    diff = q[0] - previous_dc
    size, value = magnitude(diff)
    bits.write(*dc_codes[size])
    if size:
        bits.write(value, size)
    run = 0
    for i in range(1, 64):
        if q[i] == 0:
            run += 1
            continue
        while run > 15:
            bits.write(*ac_codes[0xF0])
            run -= 16
        size, value = magnitude(q[i])
        bits.write(*ac_codes[(run << 4) | size])
        bits.write(value, size)
        run = 0
    if run:
        bits.write(*ac_codes[0x00])
    return q[0]


def write_jpeg(name, width, height, pixel, quality=90):
    """Writes resources/<name>; pixel(x, y) gives an (r, g, b) tuple."""
    lq, cq = scaled(LUMA_Q, quality), scaled(CHROMA_Q, quality)
    codes = [(huffman_codes(DC_LUMA), huffman_codes(AC_LUMA), lq),
             (huffman_codes(DC_CHROMA), huffman_codes(AC_CHROMA), cq),
             (huffman_codes(DC_CHROMA), huffman_codes(AC_CHROMA), cq)]
    planes = [[], [], []]
    for y in range(height):
        for x in range(width):
            r, g, b = pixel(x, y)[:3]
            planes[0].append(0.299 * r + 0.587 * g + 0.114 * b - 128)
            planes[1].append(-0.168736 * r - 0.331264 * g + 0.5 * b)
            planes[2].append(0.5 * r - 0.418688 * g - 0.081312 * b)
    bits = BitWriter()
    previous = [0, 0, 0]
    for by in range(0, height, 8):
        for bx in range(0, width, 8):
            for c in range(3):
                block = []
                for y in range(8):
                    for x in range(8):
                        sx, sy = min(bx + x, width - 1), min(by + y, height - 1)
                        block.append(planes[c][sy * width + sx])
                dc, ac, quant = codes[c]
                previous[c] = encode_block(bits, block, quant, dc, ac, previous[c])
    bits.flush()

    def segment(marker, data):
        return struct.pack(">BBH", 0xFF, marker, len(data) + 2) + data

    out = b"\xff\xd8"
    out += segment(0xE0, b"JFIF\x00\x01\x01\x00\x00\x01\x00\x01\x00\x00")
    out += segment(0xDB, bytes([0]) + bytes(lq[ZIGZAG[i]] for i in range(64)))
    out += segment(0xDB, bytes([1]) + bytes(cq[ZIGZAG[i]] for i in range(64)))
    out += segment(0xC0, struct.pack(">BHHB", 8, height, width, 3) +
                   bytes([1, 0x11, 0, 2, 0x11, 1, 3, 0x11, 1]))
    for cls, ident, (counts, symbols) in ((0, 0, DC_LUMA), (1, 0, AC_LUMA), (0, 1, DC_CHROMA),
                                          (1, 1, AC_CHROMA)):
        out += segment(0xC4, bytes([(cls << 4) | ident]) + bytes(counts) + bytes(symbols))
    out += segment(0xDA, bytes([3, 1, 0x00, 2, 0x11, 3, 0x11, 0, 63, 0]))
    out += bytes(bits.out) + b"\xff\xd9"
    with open(os.path.join(RESOURCES, name), "wb") as f:
        f.write(out)


def input_base(width, height):
    """A white row with a light grey line at its foot."""
    def pixel(x, y):
        return (220, 220, 224, 255) if y == height - 1 else (255, 255, 255, 255)
    return pixel


def main():
    for bank_id, (colour, mark) in BANKS.items():
        write_jpeg("bank_%s.jpg" % bank_id, SIZE, SIZE, logo(colour, mark))
    write_jpeg("bank_default.jpg", SIZE, SIZE, logo(*DEFAULT))
    write_png("input_base.png", 320, 44, input_base(320, 44))


if __name__ == "__main__":
    main()
