#!/usr/bin/env python3
"""Writes the pictures of the train booking screens into resources/: the
tick boxes "tick.png" (empty) and "tick_check.png" (ticked) of the seat
classes and the passenger's sex, the traveller row's delete button
"passenger_delete.png" and "passenger_delete_selected.png", the add row's
"arrow.png", the contact rows' icons "user.png" and "phone.png", and the
address-book button "Contacts.png" and "Contacts_a.png". Run it from
anywhere; it overwrites the files with the same bytes every time."""

import math

from png_writer import write_png

RED = (230, 66, 57)
DARK_RED = (170, 40, 35)
GREY = (111, 114, 120)
LIGHT = (200, 200, 205)
CLEAR = (0, 0, 0, 0)


def tick_box(ticked):
    size = 40

    def pixel(x, y):
        edge = x < 3 or y < 3 or x >= size - 3 or y >= size - 3
        if edge:
            return (RED if ticked else GREY) + (255,)
        if ticked:
            # A check mark: the short stroke down, then the long one up.
            on_short = 8 <= x <= 17 and abs((y - 20) - (x - 8)) <= 2
            on_long = 17 <= x <= 32 and abs((y - 29) + (x - 17) * 1.1) <= 2
            if on_short or on_long:
                return RED + (255,)
        return (255, 255, 255, 255)
    return size, size, pixel


def delete_button(colour):
    size = 40
    c = size / 2

    def pixel(x, y):
        r = math.hypot(x + 0.5 - c, y + 0.5 - c)
        if r > c - 1:
            return CLEAR
        if abs(y + 0.5 - c) <= 2.5 and abs(x + 0.5 - c) <= 11:
            return (255, 255, 255, 255)
        return colour + (255,)
    return size, size, pixel


def arrow():
    width, height = 16, 28

    def pixel(x, y):
        mid = height / 2
        tip = abs(y + 0.5 - mid) * (width - 4) / mid
        if abs((width - 3 - tip) - (x + 0.5)) <= 1.5:
            return GREY + (255,)
        return CLEAR
    return width, height, pixel


def user():
    size = 46

    def pixel(x, y):
        head = math.hypot(x + 0.5 - 23, y + 0.5 - 15) <= 8
        body = y >= 27 and math.hypot(x + 0.5 - 23, y + 0.5 - 42) <= 15
        return GREY + (255,) if head or body else CLEAR
    return size, size, pixel


def phone():
    size = 46

    def pixel(x, y):
        if 13 <= x <= 33 and 4 <= y <= 42:
            screen = 16 <= x <= 30 and 9 <= y <= 34
            return CLEAR if screen else GREY + (255,)
        return CLEAR
    return size, size, pixel


def contacts(colour):
    width, height = 92, 88

    def pixel(x, y):
        # A book: a cover with a spine and a person on it.
        if 26 <= x <= 66 and 18 <= y <= 70:
            if x <= 31:
                return colour + (255,)
            head = math.hypot(x + 0.5 - 49, y + 0.5 - 36) <= 6
            body = y >= 46 and y <= 60 and abs(x + 0.5 - 49) <= (y - 44) * 0.8
            if head or body:
                return (255, 255, 255, 255)
            return colour + (255,)
        return CLEAR
    return width, height, pixel


def main():
    write_png("tick.png", *tick_box(False))
    write_png("tick_check.png", *tick_box(True))
    write_png("passenger_delete.png", *delete_button(RED))
    write_png("passenger_delete_selected.png", *delete_button(DARK_RED))
    write_png("arrow.png", *arrow())
    write_png("user.png", *user())
    write_png("phone.png", *phone())
    write_png("Contacts.png", *contacts(GREY))
    write_png("Contacts_a.png", *contacts(LIGHT))


if __name__ == "__main__":
    main()
