#!/usr/bin/env python3
"""Writes the pictures of the identity-photo screens into resources/: the
two example photographs "Photo1.jpg" (a portrait against a plain wall)
and "Photo2.jpg" (the front of an identity card held flat), and the
frame "frame.png" that decorates a verified user's status. Run it from
anywhere; it overwrites the files with the same bytes every time."""

from make_bank_images import write_jpeg
from png_writer import write_png

WIDTH, HEIGHT = 320, 480  # one page of the example viewer


def portrait(x, y):
    """A head and shoulders in the middle of a light blue wall."""
    dx, dy = x - WIDTH / 2, y - 190
    if (dx * dx) / (70 * 70) + (dy * dy) / (90 * 90) <= 1:
        return (235, 200, 170)
    sx, sy = x - WIDTH / 2, y - 430
    if (sx * sx) / (150 * 150) + (sy * sy) / (130 * 130) <= 1:
        return (50, 60, 90)
    return (200, 225, 245)


def card_front(x, y):
    """A card of 86:54 with a photo box on the right and lines of text."""
    left, top, right, bottom = 20, 140, 300, 316
    if not (left <= x < right and top <= y < bottom):
        return (90, 90, 95)
    if 220 <= x < 285 and 160 <= y < 240:
        return (180, 190, 205)
    for line in range(5):
        ly = 165 + line * 28
        if ly <= y < ly + 8 and 35 <= x < 200 - line * 12:
            return (60, 60, 70)
    return (240, 238, 225)


def frame(x, y):
    """A red frame 2 pixels wide around a transparent inside."""
    size = 40
    if x < 2 or y < 2 or x >= size - 2 or y >= size - 2:
        return (230, 66, 57, 255)
    return (0, 0, 0, 0)


def main():
    write_jpeg("Photo1.jpg", WIDTH, HEIGHT, portrait)
    write_jpeg("Photo2.jpg", WIDTH, HEIGHT, card_front)
    write_png("frame.png", 40, 40, frame)


if __name__ == "__main__":
    main()
