#!/usr/bin/env python3
"""Writes the row icons of the service menus (the "heighLight" names of
resources/AppList.plist) and the picture of the placeholder screen into
resources/: a rounded tile in the service's colour with a white mark, at
scale 2. Run it from anywhere; it overwrites the files with the same pixels
every time."""

from png_writer import RESOURCES, write_png

WHITE = (255, 255, 255, 255)
CLEAR = (0, 0, 0, 0)

# name: (tile colour, mark)
ICONS = {
    "app_phone": ((230, 66, 57), "bar"),
    "app_alipay": ((0, 160, 233), "ring"),
    "app_game": ((142, 68, 173), "plus"),
    "app_qcoin": ((241, 196, 15), "dot"),
    "app_points": ((230, 126, 34), "dot"),
    "app_credit": ((41, 128, 185), "bars"),
    "app_transfer": ((39, 174, 96), "bars"),
    "app_cardhelper": ((22, 160, 133), "ring"),
    "app_device": ((52, 73, 94), "bar"),
    "app_bill": ((26, 188, 156), "bars"),
    "app_bill_outside": ((46, 204, 113), "ring"),
    "app_fine": ((192, 57, 43), "plus"),
    "app_train": ((44, 62, 80), "bars"),
    "app_plane": ((52, 152, 219), "plus"),
    "app_hotel": ((155, 89, 182), "bar"),
    "app_lottery": ((231, 76, 60), "dot"),
    "app_shop": ((211, 84, 0), "ring"),
    "app_movie": ((127, 140, 141), "bar"),
    "app_ticket": ((243, 156, 18), "bars"),
    "app_goods": ((230, 66, 57), "ring"),
    "app_gift": ((231, 76, 60), "plus"),
}


def in_mark(mark, x, y, size):
    c = (size - 1) / 2
    d = ((x - c) ** 2 + (y - c) ** 2) ** 0.5
    q = size / 4
    if mark == "dot":
        return d <= size / 5
    if mark == "ring":
        return size / 6 <= d <= size / 4
    if mark == "plus":
        return (abs(x - c) <= size / 14 and abs(y - c) <= q) or (abs(y - c) <= size / 14 and abs(x - c) <= q)
    if mark == "bar":
        return abs(x - c) <= size / 8 and abs(y - c) <= q
    if mark == "bars":
        return abs(x - c) <= q and (abs(y - c + q / 2) <= size / 20 or abs(y - c - q / 2) <= size / 20)
    return False


def tile(size, colour, mark):
    radius = size // 5
    fill = colour + (255,)

    def pixel(x, y):
        cx = min(max(x, radius), size - 1 - radius)
        cy = min(max(y, radius), size - 1 - radius)
        if (x - cx) ** 2 + (y - cy) ** 2 > radius * radius:
            return CLEAR
        return WHITE if in_mark(mark, x, y, size) else fill
    return pixel


def main():
    for name, (colour, mark) in ICONS.items():
        write_png(name + "@2x.png", 50, 50, tile(50, colour, mark))
    write_png("not_ready@2x.png", 120, 120, tile(120, (200, 200, 200), "ring"))


if __name__ == "__main__":
    main()
