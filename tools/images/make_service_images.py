#!/usr/bin/env python3
"""Writes the pictures of the credit-card screens into resources/: the
radio marks "radio.png" (an empty ring) and "radio_a.png" (a ring with a
red dot) of the repayment options, the row arrows
"v2_right_arrow_narmal.png" (grey) and "v2_right_arrow_selected.png"
(white, for the blue marked row) of the card list, and the card-reader
button "cardSwipe.png" of the card entry. Run it from anywhere; it
overwrites the files with the same bytes every time."""

import math

from png_writer import write_png

RED = (230, 66, 57)
GREY = (111, 114, 120)
WHITE = (255, 255, 255)
CLEAR = (0, 0, 0, 0)


def radio(dot):
    size = 40  # 20 points at twice the scale
    c = size / 2

    def pixel(x, y):
        r = math.hypot(x + 0.5 - c, y + 0.5 - c)
        if c - 4 <= r <= c - 1:
            return GREY + (255,)
        if dot and r <= c - 9:
            return RED + (255,)
        return CLEAR
    return size, pixel


def arrow(colour):
    width, height = 16, 28

    def pixel(x, y):
        # A chevron pointing right, three pixels thick.
        mid = height / 2
        tip = abs(y + 0.5 - mid) * (width - 4) / mid
        if abs((width - 3 - tip) - (x + 0.5)) <= 1.5:
            return colour + (255,)
        return CLEAR
    return width, height, pixel


def card_swipe():
    width, height = 60, 60

    def pixel(x, y):
        # A card with its stripe, slanted into a reader slot.
        if 44 <= y <= 50 and 4 <= x <= 56:
            return GREY + (255,)
        if 10 <= y <= 40 and 12 + (40 - y) // 3 <= x <= 48 + (40 - y) // 3:
            return (0, 0, 0, 255) if 16 <= y <= 21 else RED + (255,)
        return CLEAR
    return width, height, pixel


def main():
    for name, dot in (("radio.png", False), ("radio_a.png", True)):
        size, pixel = radio(dot)
        write_png(name, size, size, pixel)
    for name, colour in (("v2_right_arrow_narmal.png", GREY), ("v2_right_arrow_selected.png", WHITE)):
        write_png(name, *arrow(colour))
    write_png("cardSwipe.png", *card_swipe())


if __name__ == "__main__":
    main()
