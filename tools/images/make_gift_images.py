#!/usr/bin/env python3
"""Writes the pictures of the gift-pack screens into resources/: the twelve
designs "image0" to "image11", the pack pictures "giftLogo", "giftLogoOpen"
and "giftLogobig", the wish paper "giftWords", the form's controls
("textFeildBack", "mobile1", "mobile2", "sendMoneyButtonBack", "chooseGift",
"searchBack", "lineStraight"), the home's rows ("buttonBackImage",
"leftImage0" to "leftImage2", "rightImage") at scale 2, and the screens'
background tile "viewBackImage.jpeg". Run it from anywhere; it overwrites
the files with the same bytes every time."""

import os
import struct

from png_writer import RESOURCES, write_png

CLEAR = (0, 0, 0, 0)
WHITE = (255, 255, 255, 255)
RED = (214, 48, 49, 255)
GOLD = (246, 196, 68, 255)

# The twelve designs: tile colour and the mark on the ribbon's knot.
DESIGNS = [
    ((52, 152, 219), "dot"), ((26, 188, 156), "ring"), ((155, 89, 182), "plus"),
    ((241, 196, 15), "bar"), ((192, 57, 43), "dot"), ((230, 126, 34), "ring"),
    ((39, 174, 96), "plus"), ((41, 128, 185), "bar"), ((211, 84, 0), "dot"),
    ((231, 76, 60), "ring"), ((22, 160, 133), "plus"), ((44, 62, 80), "bar"),
]


def rounded(x, y, width, height, radius):
    cx = min(max(x, radius), width - 1 - radius)
    cy = min(max(y, radius), height - 1 - radius)
    return (x - cx) ** 2 + (y - cy) ** 2 <= radius * radius


def mark_at(mark, x, y, cx, cy, r):
    d = ((x - cx) ** 2 + (y - cy) ** 2) ** 0.5
    if mark == "dot":
        return d <= r
    if mark == "ring":
        return r * 0.55 <= d <= r
    if mark == "plus":
        return (abs(x - cx) <= r / 3 and abs(y - cy) <= r) or (abs(y - cy) <= r / 3 and abs(x - cx) <= r)
    return abs(x - cx) <= r and abs(y - cy) <= r / 3


def design(colour, mark, size):
    """A wrapped present: a tile with a gold ribbon cross and a knot."""
    fill = colour + (255,)
    c = (size - 1) / 2

    def pixel(x, y):
        if not rounded(x, y, size, size, size // 6):
            return CLEAR
        if mark_at(mark, x, y, c, c, size / 7):
            return WHITE
        if abs(x - c) <= size / 14 or abs(y - c) <= size / 14:
            return GOLD
        return fill
    return pixel


def envelope(width, height, opened):
    """A red envelope; an opened one shows its flap up and a gold coin."""
    body = (235, 120, 110, 255) if opened else RED
    cx = (width - 1) / 2

    def pixel(x, y):
        if not rounded(x, y, width, height, width // 8):
            return CLEAR
        flap = y < height * 0.35 - abs(x - cx) * 0.35
        if opened:
            if ((x - cx) ** 2 + (y - height * 0.55) ** 2) ** 0.5 <= width * 0.18:
                return GOLD
            return (250, 220, 210, 255) if flap else body
        if ((x - cx) ** 2 + (y - height * 0.35) ** 2) ** 0.5 <= width * 0.1:
            return GOLD
        return (180, 30, 36, 255) if flap else body
    return pixel


def panel(width, height, fill, border, radius):
    def pixel(x, y):
        if not rounded(x, y, width, height, radius):
            return CLEAR
        if not rounded(x - 2, y - 2, width - 4, height - 4, radius - 2):
            return border
        return fill
    return pixel


def paper(size):
    """The wish paper: warm, with faint ruled lines."""
    def pixel(x, y):
        return (236, 222, 196, 255) if y % 16 == 15 else (252, 246, 232, 255)
    return pixel


def person(width, height):
    def pixel(x, y):
        cx = width / 2
        if ((x - cx) ** 2 + (y - height * 0.32) ** 2) ** 0.5 <= height * 0.18:
            return RED
        if y >= height * 0.55 and ((x - cx) / (width * 0.32)) ** 2 + ((y - height) / (height * 0.42)) ** 2 <= 1:
            return RED
        return CLEAR
    return pixel


def book(width, height):
    def pixel(x, y):
        inside = width * 0.22 <= x <= width * 0.78 and height * 0.12 <= y <= height * 0.88
        if not inside:
            return CLEAR
        if abs(x - width * 0.3) <= 2 or (y - height * 0.12) % 16 < 3 and x > width * 0.4:
            return WHITE
        return RED
    return pixel


def chevron(width, height, colour):
    def pixel(x, y):
        half = height / 2
        along = abs(y + 0.5 - half) / half * (width * 0.6)
        return colour if abs(x - (width * 0.7 - along)) <= width * 0.18 else CLEAR
    return pixel


def icon(width, height, colour, mark):
    def pixel(x, y):
        if not rounded(x, y, width, height, width // 5):
            return CLEAR
        if mark_at(mark, x, y, (width - 1) / 2, (height - 1) / 2, width / 4):
            return WHITE
        return colour
    return pixel


# ---- JPEG ----

def write_jpeg(name, width, height, colour):
    """Baseline JPEG whose 8 x 8 blocks each have one colour, colour(bx, by)
    giving it as (r, g, b): every block is its DC term alone."""
    assert width % 8 == 0 and height % 8 == 0

    def segment(marker, payload):
        return struct.pack(">BBH", 0xFF, marker, len(payload) + 2) + payload

    quant = bytes([0]) + bytes([1] * 64)
    frame = struct.pack(">BHHB", 8, height, width, 3) + bytes([1, 0x11, 0, 2, 0x11, 0, 3, 0x11, 0])
    # DC: the twelve sizes as four-bit codes equal to the size; AC: only
    # the end of block, as the one-bit code 0.
    dc_table = bytes([0x00]) + bytes([0, 0, 0, 12] + [0] * 12) + bytes(range(12))
    ac_table = bytes([0x10]) + bytes([1] + [0] * 15) + bytes([0])
    scan = bytes([3, 1, 0x00, 2, 0x00, 3, 0x00, 0, 63, 0])

    bits = []

    def emit(value, count):
        for i in range(count - 1, -1, -1):
            bits.append((value >> i) & 1)

    previous = [0, 0, 0]
    for by in range(height // 8):
        for bx in range(width // 8):
            r, g, b = colour(bx, by)
            ycc = (0.299 * r + 0.587 * g + 0.114 * b,
                   128 - 0.168736 * r - 0.331264 * g + 0.5 * b,
                   128 + 0.5 * r - 0.418688 * g - 0.081312 * b)
            for i, c in enumerate(ycc):
                dc = int(round(8 * (c - 128)))
                diff = dc - previous[i]
                previous[i] = dc
                size = abs(diff).bit_length()
                emit(size, 4)
                if size:
                    emit(diff if diff > 0 else diff + (1 << size) - 1, size)
                emit(0, 1)
    while len(bits) % 8:
        bits.append(1)
    data = bytearray()
    for i in range(0, len(bits), 8):
        byte = int("".join(map(str, bits[i:i + 8])), 2)
        data.append(byte)
        if byte == 0xFF:
            data.append(0)

    jpeg = b"\xFF\xD8"
    jpeg += segment(0xDB, quant)
    jpeg += segment(0xC0, frame)
    jpeg += segment(0xC4, dc_table + ac_table)
    jpeg += segment(0xDA, scan) + bytes(data)
    jpeg += b"\xFF\xD9"
    with open(os.path.join(RESOURCES, name), "wb") as f:
        f.write(jpeg)


def main():
    for n, (colour, mark) in enumerate(DESIGNS):
        write_png("image%d@2x.png" % n, 100, 100, design(colour, mark, 100))
    write_png("giftLogo@2x.png", 80, 80, envelope(80, 80, False))
    write_png("giftLogoOpen@2x.png", 80, 80, envelope(80, 80, True))
    write_png("giftLogobig@2x.png", 200, 200, envelope(200, 200, False))
    write_png("giftWords@2x.png", 64, 64, paper(64))
    write_png("textFeildBack@2x.png", 80, 80, panel(80, 80, WHITE, (204, 204, 204, 255), 8))
    write_png("searchBack@2x.png", 80, 80, panel(80, 80, WHITE, (214, 48, 49, 255), 8))
    write_png("buttonBackImage@2x.png", 120, 100, panel(120, 100, WHITE, (221, 221, 221, 255), 10))
    write_png("sendMoneyButtonBack@2x.png", 120, 88, panel(120, 88, RED, RED, 8))
    write_png("chooseGift@2x.png", 120, 68, panel(120, 68, (243, 156, 18, 255), (243, 156, 18, 255), 8))
    write_png("lineStraight@2x.png", 8, 2, lambda x, y: (221, 221, 221, 255))
    write_png("mobile1@2x.png", 60, 60, person(60, 60))
    write_png("mobile2@2x.png", 60, 60, book(60, 60))
    write_png("rightImage@2x.png", 16, 30, chevron(16, 30, (170, 170, 170, 255)))
    write_png("leftImage0@2x.png", 42, 54, icon(42, 54, RED, "plus"))
    write_png("leftImage1@2x.png", 50, 58, icon(50, 58, (230, 126, 34, 255), "bar"))
    write_png("leftImage2@2x.png", 42, 54, icon(42, 54, (39, 174, 96, 255), "ring"))
    write_jpeg("viewBackImage.jpeg", 32, 32,
               lambda bx, by: (250, 240, 232) if (bx + by) % 2 else (246, 232, 222))


if __name__ == "__main__":
    main()
