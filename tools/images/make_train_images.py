#!/usr/bin/env python3
"""Writes the pictures of the train search, list and order history into
resources/: the list's background "train_bg.png" and row background
"list_cell_bg.png", the day buttons "prev.png", "prev_a.png",
"prev_ina.png", "next.png", "next_a.png" and "next_ina.png", the seat-class
marks "circle_grey.png" and "circle_purple.png", the sold-out mark
"sold_out.png", the departure and arrival symbols "train_out.png" and
"train_arrive.png", the order rows' backgrounds "train_order_notyet.png",
"train_order_cancel.png" and "train_order_already.png", and the station
picker's background tiles "iphone4_bj.png" and "iphone5_bj.png". Run it
from anywhere; it overwrites the files with the same bytes every time."""

import math

from png_writer import write_png

CLEAR = (0, 0, 0, 0)
WHITE = (255, 255, 255, 255)
BLUE = (33, 71, 212)
GREY = (180, 180, 180)
PURPLE = (116, 90, 158)
ORANGE = (242, 128, 35)
RED = (230, 66, 57)


def solid(width, height, colour):
    return width, height, lambda x, y: colour


def row_background(width, height, edge):
    def pixel(x, y):
        if x < 4:
            return edge + (255,)
        if y == height - 1:
            return (220, 220, 224, 255)
        return WHITE
    return width, height, pixel


def arrow(pointing_left, colour):
    width, height = 30, 30

    def pixel(x, y):
        # A chevron: two strokes meeting at the tip.
        mid = height / 2
        depth = abs(y + 0.5 - mid) * 0.8
        tip = 9 + depth if pointing_left else width - 9 - depth
        if abs((x + 0.5) - tip) <= 2 and abs(y + 0.5 - mid) <= 10:
            return colour + (255,)
        return CLEAR
    return width, height, pixel


def circle(colour):
    size = 32
    c = size / 2

    def pixel(x, y):
        return colour + (255,) if math.hypot(x + 0.5 - c, y + 0.5 - c) <= c - 1 else CLEAR
    return size, size, pixel


def sold_out():
    width, height = 100, 48

    def pixel(x, y):
        border = x < 3 or y < 3 or x >= width - 3 or y >= height - 3
        # A diagonal bar across the stamp.
        bar = abs((y - height / 2) + (x - width / 2) * 0.3) <= 4
        return RED + (255,) if border or bar else CLEAR
    return width, height, pixel


def station_symbol(filled):
    size = 28
    c = size / 2

    def pixel(x, y):
        r = math.hypot(x + 0.5 - c, y + 0.5 - c)
        if r > c - 1:
            return CLEAR
        if filled or r >= c - 4:
            return BLUE + (255,)
        return WHITE
    return size, size, pixel


def tile(light, dark):
    size = 32

    def pixel(x, y):
        return dark if (x // 16 + y // 16) % 2 else light
    return size, size, pixel


def main():
    write_png("train_bg.png", *solid(32, 32, (242, 242, 242, 255)))
    write_png("list_cell_bg.png", *row_background(608, 140, BLUE))
    for name, left in (("prev", True), ("next", False)):
        write_png(name + ".png", *arrow(left, (255, 255, 255)))
        write_png(name + "_a.png", *arrow(left, (200, 210, 250)))
        write_png(name + "_ina.png", *arrow(left, (120, 140, 200)))
    write_png("circle_grey.png", *circle(GREY))
    write_png("circle_purple.png", *circle(PURPLE))
    write_png("sold_out.png", *sold_out())
    write_png("train_out.png", *station_symbol(True))
    write_png("train_arrive.png", *station_symbol(False))
    write_png("train_order_notyet.png", *row_background(608, 100, ORANGE))
    write_png("train_order_cancel.png", *row_background(608, 100, GREY))
    write_png("train_order_already.png", *row_background(608, 100, PURPLE))
    write_png("iphone4_bj.png", *tile((244, 244, 246, 255), (238, 238, 241, 255)))
    write_png("iphone5_bj.png", *tile((244, 244, 246, 255), (238, 238, 241, 255)))


if __name__ == "__main__":
    main()
