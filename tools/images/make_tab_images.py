#!/usr/bin/env python3
"""Writes the tab bar pictures of the root tab bar into resources/:
"item0" .. "item4" (grey) and "item0_1" .. "item4_1" (theme red, selected),
each 50 x 50 pixels at scale 2: a house, a shopping bag, a leaf, a coin and
a person. Run it from anywhere; it overwrites the files with the same
pixels every time."""

from png_writer import RESOURCES, write_png

GREY = (146, 146, 146, 255)
THEME = (230, 66, 57, 255)
CLEAR = (0, 0, 0, 0)
SIZE = 50


def house(x, y):
    roof = 8 <= y < 24 and abs(x - 24.5) <= (y - 8) * 1.1 + 1
    body = 24 <= y < 42 and 12 <= x <= 37
    door = 31 <= y < 42 and 21 <= x <= 28
    return (roof or body) and not door


def bag(x, y):
    body = 18 <= y < 43 and 10 <= x <= 39
    d = ((x - 24.5) ** 2 + (y - 18) ** 2) ** 0.5
    handle = y < 18 and 6.5 <= d <= 9.5
    return body or handle


def leaf(x, y):
    # Two arcs meeting at the tips, with a stem.
    u, v = x - 24.5, y - 25
    inside = ((u + 9) ** 2 + (v - 9) ** 2 <= 19 ** 2) and ((u - 9) ** 2 + (v + 9) ** 2 <= 19 ** 2)
    stem = abs(u + v) <= 1.2 and 8 <= y <= 44 and u < 0
    return inside or stem


def coin(x, y):
    d = ((x - 24.5) ** 2 + (y - 24.5) ** 2) ** 0.5
    ring = d <= 19 and not (14 <= d <= 16)
    return ring and not (12 <= y <= 36 and abs(x - 24.5) <= 1.5 and d < 14)


def person(x, y):
    head = (x - 24.5) ** 2 + (y - 15) ** 2 <= 8 ** 2
    body = 26 <= y < 44 and ((x - 24.5) ** 2 / 16 ** 2 + (y - 44) ** 2 / 18 ** 2) <= 1
    return head or body


SHAPES = [house, bag, leaf, coin, person]


def main():
    for i, shape in enumerate(SHAPES):
        for suffix, colour in (("", GREY), ("_1", THEME)):
            write_png("item%d%s@2x.png" % (i, suffix), SIZE, SIZE,
                      lambda x, y, s=shape, c=colour: c if s(x, y) else CLEAR)


if __name__ == "__main__":
    main()
