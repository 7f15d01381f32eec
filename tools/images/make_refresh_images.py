#!/usr/bin/env python3
"""Writes the refresh button of the QR-code screen into resources/: a white
circular arrow on a clear ground ("refresh.png") and the same on the dark
theme colour while pressed ("refresh_a.png"), 22 x 22 points. Run it from
anywhere; it overwrites the files with the same pixels every time."""

import math

from png_writer import write_png

WHITE = (255, 255, 255, 255)
CLEAR = (0, 0, 0, 0)
THEME_DARK = (184, 44, 36, 255)
SIDE = 22


def refresh_arrow(pressed):
    centre = (SIDE - 1) / 2
    outer, inner = 8.5, 6.0

    def pixel(x, y):
        dx, dy = x - centre, y - centre
        d = math.hypot(dx, dy)
        angle = math.degrees(math.atan2(-dy, dx)) % 360
        # The ring, open between 60 and 100 degrees (the arrow's gap).
        if inner <= d <= outer and not 60 <= angle <= 100:
            return WHITE
        # The arrowhead at the ring's end near 60 degrees, pointing down.
        tip_x, tip_y = centre + 7.25 * math.cos(math.radians(60)), centre - 7.25 * math.sin(math.radians(60))
        if 0 <= y - (tip_y - 3) <= 5 and abs(x - tip_x) <= (y - (tip_y - 3)) * 0.9:
            return WHITE
        if pressed and d <= SIDE / 2:
            return THEME_DARK
        return CLEAR
    return pixel


def main():
    write_png("refresh.png", SIDE, SIDE, refresh_arrow(False))
    write_png("refresh_a.png", SIDE, SIDE, refresh_arrow(True))


if __name__ == "__main__":
    main()
