#!/usr/bin/env python3
"""Writes the pictures of the account screens into resources/, at scale 2:
the sign-in logo and field marks, the registration switches and agreement
box, the secure keypad's keys, segment bar and backgrounds, the logout
header pattern, the unread-news badge and the menu row icons of
PersonalItemList. Run it from anywhere; it overwrites the files with the
same pixels every time."""

from make_bar_images import rounded
from make_menu_icons import tile
from png_writer import write_png

THEME = (230, 66, 57, 255)
GREY = (111, 114, 120, 255)
LIGHT = (214, 216, 221, 255)
PANEL = (188, 192, 200, 255)
WHITE = (255, 255, 255, 255)
CLEAR = (0, 0, 0, 0)


def filled(colour):
    return lambda x, y: colour


def mark(width, height, shape, colour):
    """A small grey mark centred in a clear field: a person, a lock, a bubble."""
    def pixel(x, y):
        cx, cy = width / 2, height / 2
        dx, dy = x - cx, y - cy
        if shape == "person":
            inside = dx * dx + (dy + 8) ** 2 <= 64 or (dy > 2 and dy < 16 and abs(dx) < 14 - (16 - dy) / 3)
        elif shape == "lock":
            inside = (abs(dx) <= 12 and -2 <= dy <= 16) or (abs(dx) <= 9 and -16 <= dy < -2 and abs(dx) >= 5)
        else:  # bubble
            inside = (abs(dx) <= 16 and abs(dy + 3) <= 11) or (abs(dy - 12) <= 4 and -10 <= dx <= -2)
        return colour if inside else CLEAR
    return pixel


def tick(size, colour):
    def pixel(x, y):
        u, v = x / size, y / size
        on_short = abs(v - (0.5 + (u - 0.2))) < 0.09 and 0.15 <= u <= 0.42
        on_long = abs(v - (0.72 - (u - 0.42) * 1.1)) < 0.09 and 0.4 <= u <= 0.85
        return colour if on_short or on_long else CLEAR
    return pixel


def switch(width, height, on):
    track = rounded(width, height, height // 2, THEME if on else LIGHT)
    knob_x = width - height // 2 - 1 if on else height // 2

    def pixel(x, y):
        if (x - knob_x) ** 2 + (y - height // 2) ** 2 <= (height // 2 - 3) ** 2:
            return WHITE
        return track(x, y)
    return pixel


def shift_arrow(width, height, colour):
    def pixel(x, y):
        cx = width / 2
        up = height * 0.25 <= y <= height * 0.55 and abs(x - cx) <= (y - height * 0.25)
        stem = height * 0.55 < y <= height * 0.75 and abs(x - cx) <= width * 0.12
        return colour if up or stem else CLEAR
    return pixel


def badge(width, height):
    body = rounded(width, height, height // 2, THEME)

    def pixel(x, y):
        # "NEW" as three white bars inside the red pill.
        if body(x, y) == CLEAR:
            return CLEAR
        if height * 0.35 <= y <= height * 0.65 and any(a <= x <= a + 10 for a in (24, 47, 70)):
            return WHITE
        return THEME
    return pixel


# Menu rows of the user centre and the security centre: (tile colour, mark).
ROW_ICONS = {
    "personal_mall": ((211, 84, 0), "ring"),
    "personal_shop": ((230, 126, 34), "bar"),
    "personal_withdraw": ((39, 174, 96), "bars"),
    "personal_trade": ((41, 128, 185), "bars"),
    "personal_message": ((52, 152, 219), "dot"),
    "personal_card": ((142, 68, 173), "bars"),
    "personal_reader": ((52, 73, 94), "bar"),
    "personal_device": ((22, 160, 133), "plus"),
    "personal_points": ((241, 196, 15), "dot"),
    "personal_wealth": ((192, 57, 43), "ring"),
    "personal_apps": ((26, 188, 156), "plus"),
    "personal_security": ((44, 62, 80), "ring"),
    "personal_more": ((127, 140, 141), "dot"),
    "personal_logout": ((230, 66, 57), "bar"),
    "security_password": ((44, 62, 80), "bar"),
    "security_realname": ((39, 174, 96), "ring"),
    "security_senior": ((241, 196, 15), "plus"),
}


def main():
    write_png("login_logo@2x.png", 160, 160, tile(160, THEME[:3], "ring"))
    write_png("login_account@2x.png", 80, 50, mark(80, 50, "person", GREY))
    write_png("login_password@2x.png", 80, 50, mark(80, 50, "lock", GREY))
    write_png("login_sms@2x.png", 80, 50, mark(80, 50, "bubble", GREY))
    write_png("remember_on@2x.png", 60, 36, switch(60, 36, True))
    write_png("remember_off@2x.png", 60, 36, switch(60, 36, False))
    write_png("agree@2x.png", 48, 48, rounded(48, 48, 6, WHITE, GREY))
    write_png("agree_a@2x.png", 48, 48, rounded(48, 48, 6, THEME))
    write_png("agree_tick@2x.png", 32, 32, tick(32, WHITE))

    write_png("kb_bg@2x.png", 8, 8, filled(PANEL))
    write_png("kb_unit_bg@2x.png", 60, 82, rounded(60, 82, 8, WHITE, LIGHT))
    write_png("enter_07@2x.png", 128, 82, rounded(128, 82, 8, THEME))
    write_png("enter_feedback_07@2x.png", 128, 82, rounded(128, 82, 8, (184, 44, 36, 255)))
    write_png("shift@2x.png", 84, 78, shift_arrow(84, 78, GREY))
    write_png("shift_on@2x.png", 84, 78, shift_arrow(84, 78, THEME))
    write_png("kb_mode_bg@2x.png", 450, 82, rounded(450, 82, 8, WHITE, LIGHT))
    write_png("kb_mode_sep@2x.png", 2, 82, filled(LIGHT))
    for name in ("segBtnBegin", "segBtnMid", "segBtnEnd"):
        write_png(name + "@2x.png", 150, 82, filled(LIGHT))
    write_png("change@2x.png", 150, 82, rounded(150, 82, 8, GREY))

    write_png("logOut@2x.png", 8, 8, filled((239, 239, 244, 255)))
    write_png("news@2x.png", 106, 50, badge(106, 50))
    for name, (colour, shape) in ROW_ICONS.items():
        write_png(name + "@2x.png", 50, 50, tile(50, colour, shape))


if __name__ == "__main__":
    main()
