#!/usr/bin/env python3
"""Writes the card-reader pictures into resources/: the reader pictures of
the reader chooser and the Bluetooth scan list, the chooser's back arrow
"back@2x.png", and the three animations of the swipe prompt ("cardSwipe@2x",
"cardR360" and "cardIc", GIF). Run it from anywhere; it overwrites the files
with the same bytes every time."""

import os
import struct

from png_writer import RESOURCES, write_png

THEME_DARK = (184, 44, 36, 255)
CLEAR = (0, 0, 0, 0)


# ---- PNG ----

def inside_rounded(x, y, left, top, width, height, radius):
    if not (left <= x < left + width and top <= y < top + height):
        return False
    cx = min(max(x, left + radius), left + width - 1 - radius)
    cy = min(max(y, top + radius), top + height - 1 - radius)
    return (x - cx) ** 2 + (y - cy) ** 2 <= radius * radius


def back_arrow(width, height, fill):
    # A pointed left end and a rounded body, as the bar's other back arrows.
    def pixel(x, y):
        tip = 2 * width // 5
        if x < tip:
            half = height / 2
            return fill if abs(y + 0.5 - half) <= half * (x + 1) / tip else CLEAR
        return fill if inside_rounded(x, y, 0, 0, width, height, 8) else CLEAR
    return pixel


def reader_icon(size, body, screen, keys, bluetooth):
    """A reader seen from the front: a rounded body, a screen on top and,
    for readers with a keypad, rows of keys; Bluetooth readers carry a blue
    mark in the corner, audio readers a jack plug at the bottom."""
    def pixel(x, y):
        if bluetooth and (x - size * 0.82) ** 2 + (y - size * 0.15) ** 2 <= (size * 0.1) ** 2:
            return (30, 110, 220, 255)
        if not bluetooth and size * 0.45 <= x < size * 0.55 and y >= size * 0.88:
            return (90, 90, 90, 255)
        if not inside_rounded(x, y, size // 5, size // 10, size * 3 // 5, size * 4 // 5, size // 12):
            return CLEAR
        if size * 0.28 <= x < size * 0.72 and size * 0.18 <= y < size * 0.4:
            return screen
        if keys and size * 0.48 <= y < size * 0.82:
            kx = (x - size * 0.28) / (size * 0.44) * 3
            ky = (y - size * 0.48) / (size * 0.34) * 3
            if 0 <= kx < 3 and 0 <= ky < 3 and (kx % 1) < 0.75 and (ky % 1) < 0.75:
                return (235, 235, 235, 255)
        return body
    return pixel


# ---- GIF ----

def lzw(indices, min_code_size):
    """The GIF flavour of LZW: variable code width from min_code_size + 1
    up to 12 bits, a clear code when the table is full."""
    clear = 1 << min_code_size
    end = clear + 1
    out = bytearray()
    bits = 0
    nbits = 0

    def emit(code, width):
        nonlocal bits, nbits
        bits |= code << nbits
        nbits += width
        while nbits >= 8:
            out.append(bits & 0xFF)
            bits >>= 8
            nbits -= 8

    width = min_code_size + 1
    table = {(i,): i for i in range(clear)}
    next_code = end + 1
    emit(clear, width)
    prefix = ()
    for index in indices:
        candidate = prefix + (index,)
        if candidate in table:
            prefix = candidate
            continue
        emit(table[prefix], width)
        if next_code < 4096:
            table[candidate] = next_code
            next_code += 1
            if next_code > (1 << width) and width < 12:
                width += 1
        else:
            emit(clear, width)
            table = {(i,): i for i in range(clear)}
            next_code = end + 1
            width = min_code_size + 1
        prefix = (index,)
    if prefix:
        emit(table[prefix], width)
    emit(end, width)
    if nbits:
        out.append(bits & 0xFF)
    return bytes(out)


def write_gif(name, width, height, palette, frames, delay_cs):
    """`palette`: up to 16 RGB colours; `frames`: functions (x, y) -> index."""
    size_bits = 4
    colours = list(palette) + [(0, 0, 0)] * ((1 << size_bits) - len(palette))
    gif = bytearray(b"GIF89a")
    gif += struct.pack("<HHBBB", width, height, 0x80 | (size_bits - 1), 0, 0)
    for r, g, b in colours:
        gif += bytes((r, g, b))
    # Loop for ever.
    gif += b"\x21\xFF\x0BNETSCAPE2.0\x03\x01\x00\x00\x00"
    for frame in frames:
        gif += b"\x21\xF9\x04" + struct.pack("<BHBB", 0, delay_cs, 0, 0)
        gif += b"\x2C" + struct.pack("<HHHHB", 0, 0, width, height, 0)
        indices = [frame(x, y) for y in range(height) for x in range(width)]
        data = lzw(indices, size_bits)
        gif.append(size_bits)
        for i in range(0, len(data), 255):
            block = data[i:i + 255]
            gif.append(len(block))
            gif += block
        gif.append(0)
    gif.append(0x3B)
    with open(os.path.join(RESOURCES, name), "wb") as f:
        f.write(gif)


# Palette of the animations.
BG, READER, SLOT, CARD, STRIPE, CHIP, SCREEN, ARROW = range(8)
PALETTE = [(255, 255, 255), (70, 72, 80), (30, 30, 34), (60, 120, 200), (20, 20, 20),
           (220, 180, 60), (160, 200, 160), (230, 66, 57)]


def box(x, y, left, top, w, h):
    return left <= x < left + w and top <= y < top + h


def swipe_frame(step):
    # A small audio reader with a slot; the card passes through the slot
    # from left to right.
    def frame(x, y):
        card_left = 20 + step * 70
        if box(x, y, card_left, 40, 120, 75):
            return STRIPE if box(x, y, card_left, 50, 120, 12) else CARD
        if box(x, y, 110, 100, 80, 70):
            return SLOT if box(x, y, 110, 100, 80, 6) else READER
        if step == 3 and box(x, y, 250, 60, 30, 8):
            return ARROW
        return BG
    return frame


def terminal_frame(step, with_chip):
    # A terminal with a screen and keys; the card comes down into its
    # top slot (swipe readers) or into its front (chip).
    def frame(x, y):
        if box(x, y, 95, 70, 110, 125):
            if box(x, y, 110, 85, 80, 35):
                return SCREEN
            if box(x, y, 110, 130, 80, 55) and (x - 110) % 27 < 20 and (y - 130) % 19 < 13:
                return BG
            return READER
        card_top = 5 + step * 15
        if box(x, y, 115, card_top, 70, 60) and y < 70 + 10 * step:
            if with_chip and box(x, y, 130, card_top + 8, 14, 12):
                return CHIP
            return CARD
        return BG
    return frame


def main():
    # The chooser's back arrow at twice the size of "back.png".
    write_png("back@2x.png", 48, 58, back_arrow(48, 58, THEME_DARK))

    # Reader pictures (rows of the reader list and the scan list), 2x.
    readers = {
        "POS_R360": ((45, 45, 50, 255), (120, 190, 230, 255), True, True),
        "POS_ZF200M": ((200, 200, 205, 255), (60, 60, 70, 255), True, True),
        "pos_DFB": ((240, 240, 240, 255), (80, 160, 90, 255), False, True),
        "pos_tavro_audio": ((250, 250, 250, 255), (200, 60, 60, 255), False, False),
        "pos_tavro_pinpad": ((70, 70, 80, 255), (200, 60, 60, 255), True, False),
        "pos_tavro_print": ((235, 235, 220, 255), (200, 60, 60, 255), True, False),
        "pos_zezud_swiper": ((30, 30, 30, 255), (230, 150, 40, 255), False, False),
        "pos_zezud_ic": ((60, 60, 60, 255), (230, 150, 40, 255), True, False),
    }
    for name, (body, screen, keys, bluetooth) in readers.items():
        write_png(name + "@2x.png", 80, 80, reader_icon(80, body, screen, keys, bluetooth))

    write_gif("cardSwipe@2x.gif", 300, 200, PALETTE, [swipe_frame(s) for s in range(4)], 30)
    write_gif("cardR360.gif", 300, 200, PALETTE, [terminal_frame(s, False) for s in range(4)], 30)
    write_gif("cardIc.gif", 300, 200, PALETTE, [terminal_frame(s, True) for s in range(4)], 30)


if __name__ == "__main__":
    main()
