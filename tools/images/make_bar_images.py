#!/usr/bin/env python3
"""Writes the small bar and button pictures of the interface kit into
resources/: the back arrows, the right and left bar button backgrounds, the
help button and the label background. Run it from anywhere; it overwrites
the files with the same pixels every time."""

from png_writer import RESOURCES, write_png

THEME = (230, 66, 57, 255)
THEME_DARK = (184, 44, 36, 255)
WHITE = (255, 255, 255, 255)
CLEAR = (0, 0, 0, 0)


def rounded(width, height, radius, fill, border=None):
    def pixel(x, y):
        cx = min(max(x, radius), width - 1 - radius)
        cy = min(max(y, radius), height - 1 - radius)
        if (x - cx) ** 2 + (y - cy) ** 2 > radius * radius:
            return CLEAR
        edge = x in (0, width - 1) or y in (0, height - 1)
        return border if border and edge else fill
    return pixel


def back_button(width, height, fill):
    # A pointed left end (the arrow shape) and a rounded body.
    def pixel(x, y):
        tip = 10
        if x < tip:
            half = height / 2
            if abs(y + 0.5 - half) > half * (x + 1) / tip:
                return CLEAR
            return fill
        return rounded(width, height, 4, fill)(x, y)
    return pixel



def help_mark(size):
    def pixel(x, y, pressed):
        r = (size - 1) / 2
        d = ((x - r) ** 2 + (y - r) ** 2) ** 0.5
        if d > r:
            return CLEAR
        if d > r - 2:
            return WHITE
        return THEME_DARK if pressed else CLEAR
    return pixel


def main():
    write_png("back.png", 24, 29, back_button(24, 29, THEME_DARK))
    write_png("back-feedback.png", 24, 29, back_button(24, 29, (120, 30, 24, 255)))
    write_png("v2_right_item.png", 49, 30, rounded(49, 30, 5, THEME_DARK, WHITE))
    write_png("v2_right_item_selected.png", 49, 30, rounded(49, 30, 5, (120, 30, 24, 255), WHITE))
    write_png("v2_right_add_normal.png", 49, 30, rounded(49, 30, 5, THEME_DARK))
    write_png("v2_right_add_selected.png", 49, 30, rounded(49, 30, 5, (120, 30, 24, 255)))
    write_png("button_right.png", 49, 30, rounded(49, 30, 4, THEME))
    write_png("button_right_selected.png", 49, 30, rounded(49, 30, 4, THEME_DARK))
    mark = help_mark(24)
    write_png("help.png", 24, 24, lambda x, y: mark(x, y, False))
    write_png("help_a.png", 24, 24, lambda x, y: mark(x, y, True))
    write_png("v2_label_bg.png", 20, 20, rounded(20, 20, 5, WHITE, (221, 221, 221, 255)))


if __name__ == "__main__":
    main()
