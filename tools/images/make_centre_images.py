#!/usr/bin/env python3
"""Writes the pictures of the account tab's own screens into resources/, at
scale 2: the read and unread marks of the message centre, the row icons of
MoreItemList, the application's icon that sharing attaches, the prepaid
card marks and row arrows, the withdrawal account's bar buttons and its
rows of the utilities menu, and the remove mark of the bank-card tile. Run it from anywhere; it overwrites the
files with the same pixels every time."""

from make_bar_images import rounded
from make_menu_icons import tile
from png_writer import write_png

THEME = (230, 66, 57, 255)
GREY = (111, 114, 120, 255)
LIGHT = (214, 216, 221, 255)
WHITE = (255, 255, 255, 255)
CLEAR = (0, 0, 0, 0)

# Rows of the More menu: (tile colour, mark).
MORE_ICONS = {
    "more_share": ((39, 174, 96), "plus"),
    "more_suggest": ((52, 152, 219), "bars"),
    "more_about": ((127, 140, 141), "dot"),
    "more_hotline": ((230, 126, 34), "bar"),
    "more_version": ((142, 68, 173), "ring"),
    "more_contact": ((22, 160, 133), "dot"),
    "more_feedback": ((41, 128, 185), "bars"),
}


def envelope(size, colour):
    """A letter: a frame with the flap's two lines meeting in the middle."""
    def pixel(x, y):
        left, right, top, bottom = size * 0.1, size * 0.9, size * 0.25, size * 0.75
        if not (left <= x <= right and top <= y <= bottom):
            return CLEAR
        frame = min(x - left, right - x, y - top, bottom - y) < size * 0.06
        flap = abs((y - top) - abs(x - size / 2) * 0.6 - (size * 0.0)) < size * 0.05 and y < size * 0.55
        return colour if frame or flap else CLEAR
    return pixel


def arrow(width, height, down, colour):
    """A chevron pointing right, or down."""
    def pixel(x, y):
        u, v = (y, x) if down else (x, y)
        long, short = (height, width) if down else (width, height)
        c = short / 2
        return colour if abs(abs(v - c) - (long * 0.7 - u)) < 2.2 and long * 0.25 <= u <= long * 0.7 else CLEAR
    return pixel


def cross(size, colour):
    def pixel(x, y):
        c = (size - 1) / 2
        inside = (x - c) ** 2 + (y - c) ** 2 <= (size / 2) ** 2
        if not inside:
            return CLEAR
        on = abs((x - c) - (y - c)) < size / 10 or abs((x - c) + (y - c)) < size / 10
        return WHITE if on and abs(x - c) < size / 4 else colour
    return pixel


def back_arrow(width, height, colour):
    def pixel(x, y):
        return colour if abs(abs(y - height / 2) - (x - width * 0.25)) < 2 and x < width * 0.7 else CLEAR
    return pixel


def pencil(size, colour):
    def pixel(x, y):
        return colour if abs((size - y) - x) < size / 8 and size * 0.15 < x < size * 0.85 else CLEAR
    return pixel


def main():
    write_png("msgRead@2x.png", 54, 54, envelope(54, GREY))
    write_png("msgToRead@2x.png", 54, 54, envelope(54, THEME))
    for name, (colour, shape) in MORE_ICONS.items():
        write_png(name + "@2x.png", 50, 50, tile(50, colour, shape))
    write_png("icon@2x.png", 120, 120, tile(120, THEME[:3], "ring"))
    write_png("tovaro-icon@2x.png", 80, 80, tile(80, (142, 68, 173), "bars"))
    write_png("icon_tel@2x.png", 80, 80, tile(80, (52, 152, 219), "bar"))
    write_png("ka_right_arrow@2x.png", 24, 30, arrow(24, 30, False, GREY))
    write_png("ka_down_arrow@2x.png", 30, 24, arrow(30, 24, True, GREY))
    write_png("back5@2x.png", 40, 34, back_arrow(40, 34, WHITE))
    write_png("back5_a@2x.png", 40, 34, back_arrow(40, 34, LIGHT))
    write_png("edit@2x.png", 40, 40, pencil(40, WHITE))
    write_png("edit_a@2x.png", 40, 40, pencil(40, LIGHT))
    # The utilities menu's rows of the withdrawal account.
    write_png("app_cash_account_add@2x.png", 50, 50, tile(50, (39, 174, 96), "plus"))
    write_png("app_cash_account@2x.png", 50, 50, tile(50, (39, 174, 96), "bars"))
    write_png("card_remove@2x.png", 44, 44, cross(44, THEME))
    write_png("card_remove_mock@2x.png", 8, 8, rounded(8, 8, 0, (0, 0, 0, 96)))


if __name__ == "__main__":
    main()
