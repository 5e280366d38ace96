#!/usr/bin/python3
"""Draw the program's two images: the stopwatch icon and the daily hours picture.

Run from anywhere with Debian's Pillow (python3-pil):
    /usr/bin/python3 scripts/draw_images.py
It writes data/img/veltrum.ico (16 to 256 px) and data/img/icon2024.png (184 x 171 px).
Every shape is drawn at several times the target size and scaled down, for smooth edges.
"""

import math
from pathlib import Path

from PIL import Image, ImageDraw, ImageFilter

ACCENT = (0x40, 0x72, 0x9C, 255)        # the program's text and accent colour
ACCENT_LIGHT = (0xA9, 0xC4, 0xDB, 255)  # elapsed-time wedge, tracked days
ACCENT_PALE = (0xDC, 0xE7, 0xF0, 255)
DARK = (0x3E, 0x44, 0x51, 255)          # the dark table field colour
WHITE = (255, 255, 255, 255)
GRID = (0xE6, 0xE9, 0xED, 255)

ICON_SIZES = (16, 24, 32, 48, 64, 128, 256)
PICTURE_SIZE = (184, 171)

OUT = Path(__file__).resolve().parent.parent / "data" / "img"


def point_on_circle(cx, cy, r, degrees_from_top):
    a = math.radians(degrees_from_top)
    return cx + r * math.sin(a), cy - r * math.cos(a)


def thick_line(draw, p, q, width, fill):
    """A line with round ends."""
    draw.line([p, q], fill=fill, width=int(round(width)))
    r = width / 2
    for x, y in (p, q):
        draw.ellipse([x - r, y - r, x + r, y + r], fill=fill)


def draw_stopwatch(draw, cx, cy, radius, detail):
    """A stopwatch whose body circle has the given centre and outer radius.

    detail 0 is for the smallest icons (thick strokes, no ticks), 1 medium, 2 full.
    """
    ring = radius * (0.30 if detail == 0 else 0.22 if detail == 1 else 0.17)
    face = radius - ring

    # Crown: stem and button above the body.
    stem_w = radius * (0.30 if detail == 0 else 0.22)
    top = cy - radius
    draw.rectangle([cx - stem_w / 2, top - radius * 0.22, cx + stem_w / 2, top + ring / 2], fill=ACCENT)
    btn_w = radius * (0.62 if detail == 0 else 0.52)
    btn_h = radius * (0.20 if detail == 0 else 0.16)
    btn_top = top - radius * 0.22 - btn_h
    draw.rounded_rectangle([cx - btn_w / 2, btn_top, cx + btn_w / 2, btn_top + btn_h + 1],
                           radius=btn_h / 2, fill=ACCENT)

    # Side button at two o'clock, left out where it would be a blur.
    if detail > 0:
        bx, by = point_on_circle(cx, cy, radius + radius * 0.09, 42)
        ex, ey = point_on_circle(cx, cy, radius - ring / 2, 42)
        thick_line(draw, (ex, ey), (bx, by), radius * 0.16, ACCENT)

    # Body: accent ring around a white face.
    draw.ellipse([cx - radius, cy - radius, cx + radius, cy + radius], fill=ACCENT)
    draw.ellipse([cx - face, cy - face, cx + face, cy + face], fill=WHITE)

    # Elapsed time: a light wedge from twelve o'clock to the hand.
    hand_angle = 125
    wedge = face * (0.86 if detail else 0.80)
    draw.pieslice([cx - wedge, cy - wedge, cx + wedge, cy + wedge], start=-90, end=hand_angle - 90,
                  fill=ACCENT_LIGHT)

    # Ticks at the quarters (and the hours on the largest sizes).
    if detail == 2:
        for hour in range(12):
            quarter = hour % 3 == 0
            outer = face * 0.93
            inner = face * (0.76 if quarter else 0.84)
            w = radius * (0.07 if quarter else 0.035)
            p = point_on_circle(cx, cy, inner, hour * 30)
            q = point_on_circle(cx, cy, outer, hour * 30)
            thick_line(draw, p, q, w, ACCENT if quarter else DARK)

    # Hand and hub.
    hand_w = radius * (0.20 if detail == 0 else 0.11 if detail == 1 else 0.075)
    tip = point_on_circle(cx, cy, face * 0.82, hand_angle)
    thick_line(draw, (cx, cy), tip, hand_w, DARK)
    hub = radius * (0.16 if detail == 0 else 0.11)
    draw.ellipse([cx - hub, cy - hub, cx + hub, cy + hub], fill=DARK)
    if detail == 2:
        dot = hub * 0.4
        draw.ellipse([cx - dot, cy - dot, cx + dot, cy + dot], fill=ACCENT)


def icon_image(size):
    scale = 16 if size <= 64 else 8
    big = size * scale
    img = Image.new("RGBA", (big, big), (0, 0, 0, 0))
    draw = ImageDraw.Draw(img)
    detail = 0 if size <= 24 else 1 if size <= 48 else 2
    u = big / 64.0
    # The body sits low so that the crown fits inside the square.
    draw_stopwatch(draw, 32 * u, 36.5 * u, 26.5 * u, detail)
    return img.resize((size, size), Image.LANCZOS)


def calendar_clock_picture():
    scale = 4
    w, h = PICTURE_SIZE[0] * scale, PICTURE_SIZE[1] * scale
    img = Image.new("RGBA", (w, h), (0, 0, 0, 0))
    s = float(scale)

    # A soft shadow under the calendar page and the clock.
    shadow = Image.new("RGBA", (w, h), (0, 0, 0, 0))
    sd = ImageDraw.Draw(shadow)
    sd.rounded_rectangle([14 * s, 24 * s, 134 * s, 150 * s], radius=12 * s, fill=(0, 0, 0, 60))
    sd.ellipse([(126 - 46) * s, (118 - 46) * s + 3 * s, (126 + 46) * s, (118 + 46) * s + 3 * s],
               fill=(0, 0, 0, 60))
    shadow = shadow.filter(ImageFilter.GaussianBlur(3 * s))
    img.alpha_composite(shadow, (0, int(2 * s)))

    draw = ImageDraw.Draw(img)

    # Calendar page: white sheet with an accent header band.
    left, top, right, bottom = 10 * s, 18 * s, 130 * s, 146 * s
    draw.rounded_rectangle([left, top, right, bottom], radius=12 * s, fill=WHITE)
    draw.rounded_rectangle([left, top, right, top + 34 * s], radius=12 * s, fill=ACCENT)
    draw.rectangle([left, top + 20 * s, right, top + 34 * s], fill=ACCENT)

    # Binder rings over the header.
    for x in (36, 70, 104):
        draw.rounded_rectangle([(x - 4) * s, 8 * s, (x + 4) * s, 30 * s], radius=4 * s, fill=DARK)
        draw.ellipse([(x - 6) * s, 24 * s, (x + 6) * s, 36 * s], fill=(0x33, 0x5B, 0x7D, 255))
        draw.rounded_rectangle([(x - 4) * s, 8 * s, (x + 4) * s, 30 * s], radius=4 * s, fill=DARK)

    # Day grid: five rows of seven; tracked days in light accent, today in full accent.
    tracked = {(0, 1), (0, 2), (0, 3), (1, 0), (1, 1), (1, 3), (1, 4), (2, 1), (2, 2), (3, 0)}
    today = (2, 3)
    cell, gap = 12 * s, 4 * s
    gx, gy = left + 10 * s, top + 44 * s
    for row in range(5):
        for col in range(7):
            x0 = gx + col * (cell + gap)
            y0 = gy + row * (cell + gap)
            if (row, col) == today:
                colour = ACCENT
            elif (row, col) in tracked:
                colour = ACCENT_LIGHT
            elif col >= 5:
                colour = ACCENT_PALE
            else:
                colour = GRID
            draw.rounded_rectangle([x0, y0, x0 + cell, y0 + cell], radius=3 * s, fill=colour)

    # The clock in front of the page's lower right corner.
    cx, cy, r = 126 * s, 118 * s, 44 * s
    draw.ellipse([cx - r - 3 * s, cy - r - 3 * s, cx + r + 3 * s, cy + r + 3 * s], fill=WHITE)
    draw.ellipse([cx - r, cy - r, cx + r, cy + r], fill=ACCENT)
    face = r - 7 * s
    draw.ellipse([cx - face, cy - face, cx + face, cy + face], fill=WHITE)
    wedge = face * 0.9
    draw.pieslice([cx - wedge, cy - wedge, cx + wedge, cy + wedge], start=-90, end=-90 + 100,
                  fill=ACCENT_PALE)
    for hour in range(12):
        quarter = hour % 3 == 0
        p = point_on_circle(cx, cy, face * (0.74 if quarter else 0.82), hour * 30)
        q = point_on_circle(cx, cy, face * 0.92, hour * 30)
        thick_line(draw, p, q, (3.2 if quarter else 1.6) * s, ACCENT if quarter else DARK)
    # A working-hours time: the hour hand near ten, the minute hand past the quarter.
    thick_line(draw, (cx, cy), point_on_circle(cx, cy, face * 0.50, 300), 5 * s, DARK)
    thick_line(draw, (cx, cy), point_on_circle(cx, cy, face * 0.76, 100), 3.4 * s, DARK)
    draw.ellipse([cx - 5 * s, cy - 5 * s, cx + 5 * s, cy + 5 * s], fill=DARK)
    draw.ellipse([cx - 2 * s, cy - 2 * s, cx + 2 * s, cy + 2 * s], fill=ACCENT)

    return img.resize(PICTURE_SIZE, Image.LANCZOS)


def main():
    OUT.mkdir(parents=True, exist_ok=True)
    icons = [icon_image(size) for size in ICON_SIZES]
    # The largest image leads; the others are handed over as drawn, not scaled from it.
    icons[-1].save(OUT / "veltrum.ico", format="ICO", sizes=[(s, s) for s in ICON_SIZES],
                   append_images=icons[:-1])
    calendar_clock_picture().save(OUT / "icon2024.png", format="PNG", optimize=True)
    print("wrote", OUT / "veltrum.ico", "and", OUT / "icon2024.png")


if __name__ == "__main__":
    main()
