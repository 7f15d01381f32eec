#!/usr/bin/env python3
"""Writes the status pictures of the goods orders into resources/ (at
twice the size of the 50 x 50 point status view): "qkOrderPaying@2x.png"
(waiting for payment: an orange ring with a clock hand), "qkOrderPayed@2x.png"
(paid: a green ring with a check mark) and "qkOrderCancel@2x.png"
(cancelled: a grey ring with a cross). Run it from anywhere; it overwrites
the files with the same bytes every time."""

import math

from png_writer import write_png

ORANGE = (240, 150, 30)
GREEN = (60, 170, 80)
GREY = (150, 152, 158)
CLEAR = (0, 0, 0, 0)
SIZE = 100


def near_segment(x, y, a, b, width):
    (ax, ay), (bx, by) = a, b
    dx, dy = bx - ax, by - ay
    t = max(0.0, min(1.0, ((x - ax) * dx + (y - ay) * dy) / (dx * dx + dy * dy)))
    return math.hypot(x - (ax + t * dx), y - (ay + t * dy)) <= width


def status(colour, strokes):
    c = SIZE / 2

    def pixel(x, y):
        px, py = x + 0.5, y + 0.5
        r = math.hypot(px - c, py - c)
        if 40 <= r <= 46:
            return colour + (255,)
        if any(near_segment(px, py, a, b, 4) for a, b in strokes):
            return colour + (255,)
        return CLEAR
    return SIZE, SIZE, pixel


def main():
    write_png("qkOrderPaying@2x.png", *status(ORANGE, [((50, 50), (50, 24)), ((50, 50), (70, 60))]))
    write_png("qkOrderPayed@2x.png", *status(GREEN, [((30, 52), (44, 66)), ((44, 66), (72, 36))]))
    write_png("qkOrderCancel@2x.png", *status(GREY, [((34, 34), (66, 66)), ((66, 34), (34, 66))]))


if __name__ == "__main__":
    main()
