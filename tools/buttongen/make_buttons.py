#!/usr/bin/python3
"""Draws the button pictures of the menu button combination editor.

Run by hand from the repository root with the system Python 3 and Pillow
(Debian: apt-get install -y python3-pil):

    /usr/bin/python3 tools/buttongen/make_buttons.py

It rewrites resources/images/buttons/<GC|N64|WCC>/<button>.png, one picture per
button that the editor offers (41 in all). The output is committed; the build
only copies it beside the executable.

The editor centres each picture on its place in a 388 by 140 pixel layout area
(3.88 pixels per percent), so the pictures are small: round buttons are drawn
round (the editor hit-tests them as circles), the others as boxes and arrows.
"""

import os

from PIL import Image, ImageDraw, ImageFont

SS = 4  # drawn 4x larger, then shrunk for smooth edges

ROOT = os.path.abspath(os.path.join(os.path.dirname(__file__), "..", ".."))
OUT_DIR = os.path.join(ROOT, "resources", "images", "buttons")

FONT_CANDIDATES = [
    "/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf",
    "/usr/share/fonts/dejavu/DejaVuSans-Bold.ttf",
]


def font(size_px):
    for path in FONT_CANDIDATES:
        if os.path.exists(path):
            return ImageFont.truetype(path, int(size_px * SS))
    raise SystemExit("DejaVu Sans Bold is needed (apt-get install -y fonts-dejavu-core)")


def shade(c, t):
    """Lighter for t > 0, darker for t < 0."""
    if t >= 0:
        return tuple(int(round(v + (255 - v) * t)) for v in c)
    return tuple(int(round(v * (1 + t))) for v in c)


class Picture:
    def __init__(self, w, h):
        self.w, self.h = w, h
        self.im = Image.new("RGBA", (w * SS, h * SS), (0, 0, 0, 0))
        self.d = ImageDraw.Draw(self.im)

    def box(self, m):
        return [m * SS, m * SS, (self.w - m) * SS - 1, (self.h - m) * SS - 1]

    def disc(self, colour):
        self.d.ellipse(self.box(0), fill=shade(colour, -0.45) + (255,))
        self.d.ellipse(self.box(1.5), fill=colour + (255,))
        hi = self.box(3)
        hi[3] = hi[1] + (hi[3] - hi[1]) // 2
        self.d.ellipse(hi, fill=shade(colour, 0.25) + (110,))

    def rounded(self, colour, radius):
        self.d.rounded_rectangle(self.box(0), radius=radius * SS, fill=shade(colour, -0.45) + (255,))
        self.d.rounded_rectangle(self.box(1.5), radius=max(1, radius - 1.5) * SS, fill=colour + (255,))

    def label(self, text, size, colour):
        self.d.text((self.w * SS / 2, self.h * SS / 2), text, font=font(size), fill=colour + (255,), anchor="mm")

    def arrow(self, direction, colour, scale=0.34):
        cx, cy = self.w * SS / 2, self.h * SS / 2
        r = min(self.w, self.h) * SS * scale
        pts = {
            "up": [(cx, cy - r), (cx - r, cy + r * 0.7), (cx + r, cy + r * 0.7)],
            "down": [(cx, cy + r), (cx - r, cy - r * 0.7), (cx + r, cy - r * 0.7)],
            "left": [(cx - r, cy), (cx + r * 0.7, cy - r), (cx + r * 0.7, cy + r)],
            "right": [(cx + r, cy), (cx - r * 0.7, cy - r), (cx - r * 0.7, cy + r)],
        }[direction]
        self.d.polygon(pts, fill=colour + (255,))

    def save(self, path):
        self.im.resize((self.w, self.h), Image.LANCZOS).save(path, optimize=True)


DARK = (30, 30, 36)
LIGHT = (245, 245, 245)


def round_button(size, colour, text, text_size, text_colour=LIGHT):
    p = Picture(size, size)
    p.disc(colour)
    p.label(text, text_size, text_colour)
    return p


def box_button(w, h, colour, text, text_size, text_colour=LIGHT, radius=5):
    p = Picture(w, h)
    p.rounded(colour, radius)
    p.label(text, text_size, text_colour)
    return p


def dpad_arm(direction, colour=(70, 70, 78)):
    p = Picture(24, 24)
    p.rounded(colour, 4)
    p.arrow(direction, (225, 225, 230))
    return p


def c_button(direction, colour=(236, 196, 40)):
    p = Picture(22, 22)
    p.disc(colour)
    p.arrow(direction, DARK, scale=0.26)
    return p


DPAD = {"d_up": "up", "d_down": "down", "d_left": "left", "d_right": "right"}


def gamecube():
    grey = (150, 150, 160)
    out = {
        "a": round_button(32, (40, 170, 110), "A", 14),
        "b": round_button(24, (205, 55, 60), "B", 11),
        "x": box_button(20, 30, grey, "X", 10, DARK, radius=9),
        "y": box_button(30, 20, grey, "Y", 10, DARK, radius=9),
        "z": box_button(40, 16, (110, 80, 190), "Z", 10),
        "start": round_button(20, (170, 170, 180), "S", 9, DARK),
        "l": box_button(56, 20, (120, 120, 130), "L", 11),
        "r": box_button(56, 20, (120, 120, 130), "R", 11),
    }
    out.update({name: dpad_arm(d) for name, d in DPAD.items()})
    return out


def n64():
    out = {
        "a": round_button(28, (50, 90, 200), "A", 13),
        "b": round_button(28, (40, 150, 80), "B", 13),
        "z": box_button(40, 18, (120, 120, 130), "Z", 10),
        "start": round_button(22, (200, 50, 50), "S", 9),
        "l": box_button(56, 20, (120, 120, 130), "L", 11),
        "r": box_button(56, 20, (120, 120, 130), "R", 11),
        "c_up": c_button("up"),
        "c_down": c_button("down"),
        "c_left": c_button("left"),
        "c_right": c_button("right"),
    }
    out.update({name: dpad_arm(d) for name, d in DPAD.items()})
    return out


def classic():
    face = (225, 225, 230)
    out = {
        "a": round_button(26, face, "a", 13, DARK),
        "b": round_button(26, face, "b", 13, DARK),
        "x": round_button(26, face, "x", 13, DARK),
        "y": round_button(26, face, "y", 13, DARK),
        "zl": box_button(48, 18, (120, 120, 130), "ZL", 10),
        "zr": box_button(48, 18, (120, 120, 130), "ZR", 10),
        "home": round_button(22, (90, 130, 210), "H", 10),
        "minus": round_button(20, (160, 160, 170), "-", 12, DARK),
        "plus": round_button(20, (160, 160, 170), "+", 12, DARK),
        "l": box_button(56, 20, (150, 150, 160), "L", 11, DARK),
        "r": box_button(56, 20, (150, 150, 160), "R", 11, DARK),
    }
    out.update({name: dpad_arm(d) for name, d in DPAD.items()})
    return out


def main():
    total = 0
    for key, pictures in (("GC", gamecube()), ("N64", n64()), ("WCC", classic())):
        folder = os.path.join(OUT_DIR, key)
        os.makedirs(folder, exist_ok=True)
        for name, pic in pictures.items():
            pic.save(os.path.join(folder, name + ".png"))
            total += 1
    print("wrote %d button pictures under %s" % (total, OUT_DIR))


if __name__ == "__main__":
    main()
