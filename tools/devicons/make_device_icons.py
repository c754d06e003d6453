#!/usr/bin/python3
"""Draws the controller and console icons of Tavrel's device details panel.

Run by hand from the repository root with the system Python 3 and Pillow
(Debian: apt-get install -y python3-pil):

    /usr/bin/python3 tools/devicons/make_device_icons.py

It rewrites resources/images/controllers/{GC,N64,WCC,NES,SNES}.png and
resources/images/consoles/{N64,GC,Wii}.png: square RGBA pictures with transparent
margins. The output is committed; the build copies it beside the executable.
"""

import os

from PIL import Image, ImageDraw

SIZE = 128  # side of every icon, pixels
SS = 4      # drawn this much larger, then shrunk for smooth edges
MARGIN = 10  # transparent border kept free on every side

ROOT = os.path.abspath(os.path.join(os.path.dirname(__file__), "..", ".."))
OUT = os.path.join(ROOT, "resources", "images")


class Pic:
    """A square RGBA picture in icon pixel coordinates, drawn supersampled."""

    def __init__(self):
        self.img = Image.new("RGBA", (SIZE * SS, SIZE * SS), (0, 0, 0, 0))
        self.d = ImageDraw.Draw(self.img)

    def s(self, *v):
        return [int(round(x * SS)) for x in v]

    def box(self, x0, y0, x1, y1, fill, r=0, outline=None, width=0):
        self.d.rounded_rectangle(self.s(x0, y0, x1, y1), radius=r * SS, fill=fill,
                                 outline=outline, width=width * SS)

    def circle(self, cx, cy, r, fill, outline=None, width=0):
        self.d.ellipse(self.s(cx - r, cy - r, cx + r, cy + r), fill=fill, outline=outline, width=width * SS)

    def poly(self, pts, fill):
        self.d.polygon([tuple(self.s(x, y)) for x, y in pts], fill=fill)

    def dpad(self, cx, cy, arm, thick, fill):
        self.box(cx - arm, cy - thick / 2, cx + arm, cy + thick / 2, fill, r=1)
        self.box(cx - thick / 2, cy - arm, cx + thick / 2, cy + arm, fill, r=1)

    def save(self, path):
        small = self.img.resize((SIZE, SIZE), Image.LANCZOS)
        # Keep the margins clear of any filter spill.
        clear = Image.new("RGBA", (SIZE, SIZE), (0, 0, 0, 0))
        clear.paste(small.crop((MARGIN, MARGIN, SIZE - MARGIN, SIZE - MARGIN)), (MARGIN, MARGIN))
        os.makedirs(os.path.dirname(path), exist_ok=True)
        clear.save(path)


OUTLINE = (20, 20, 28, 255)


def gamecube_controller():
    p = Pic()
    body = (104, 92, 168, 255)
    p.circle(36, 72, 24, body, OUTLINE, 2)       # left grip
    p.circle(92, 72, 24, body, OUTLINE, 2)       # right grip
    p.box(26, 42, 102, 84, body, r=18, outline=OUTLINE, width=2)
    p.circle(38, 58, 10, (200, 200, 205, 255), OUTLINE, 1)  # control stick
    p.circle(38, 58, 6, (150, 150, 160, 255))
    p.circle(92, 56, 9, (40, 190, 120, 255), OUTLINE, 1)    # A
    p.circle(80, 66, 5, (220, 60, 60, 255), OUTLINE, 1)     # B
    p.circle(78, 84, 7, (240, 200, 40, 255), OUTLINE, 1)    # C stick
    p.dpad(50, 82, 7, 5, (60, 60, 70, 255))
    return p


def n64_controller():
    p = Pic()
    body = (150, 150, 158, 255)
    p.box(14, 36, 114, 72, body, r=16, outline=OUTLINE, width=2)
    for cx in (28, 64, 100):  # the three prongs
        p.box(cx - 11, 56, cx + 11, 110, body, r=10, outline=OUTLINE, width=2)
    p.box(16, 38, 112, 70, body, r=15)
    for cx in (28, 64, 100):
        p.box(cx - 9, 58, cx + 9, 108, body, r=9)
    p.dpad(28, 52, 8, 6, (50, 50, 58, 255))
    p.circle(64, 80, 7, (110, 110, 118, 255), OUTLINE, 1)   # stick
    p.circle(92, 60, 6, (40, 90, 220, 255), OUTLINE, 1)     # A
    p.circle(84, 50, 6, (40, 170, 80, 255), OUTLINE, 1)     # B
    for dx, dy in ((104, 42), (112, 50), (96, 50), (104, 58)):
        p.circle(dx, dy - 4, 3.5, (240, 200, 40, 255))      # C buttons
    p.circle(64, 50, 4, (210, 50, 50, 255))                 # Start
    return p


def wii_classic_controller():
    p = Pic()
    body = (236, 236, 240, 255)
    p.box(12, 40, 116, 92, body, r=20, outline=OUTLINE, width=2)
    p.dpad(30, 56, 9, 6, (70, 70, 80, 255))
    for cx, cy in ((98, 48), (108, 58), (88, 58), (98, 68)):
        p.circle(cx, cy, 5, (120, 120, 130, 255), OUTLINE, 1)
    p.circle(46, 78, 8, (180, 180, 188, 255), OUTLINE, 1)   # left stick
    p.circle(82, 78, 8, (180, 180, 188, 255), OUTLINE, 1)   # right stick
    p.circle(54, 54, 3, (90, 90, 100, 255))
    p.circle(64, 54, 3.5, (90, 140, 220, 255))              # Home
    p.circle(74, 54, 3, (90, 90, 100, 255))
    return p


def nes_controller():
    p = Pic()
    p.box(10, 42, 118, 88, (200, 200, 204, 255), r=4, outline=OUTLINE, width=2)
    p.box(16, 48, 112, 82, (40, 40, 44, 255), r=3)
    p.dpad(32, 65, 10, 7, (200, 200, 204, 255))
    p.box(52, 62, 62, 67, (120, 120, 126, 255), r=2)        # Select
    p.box(66, 62, 76, 67, (120, 120, 126, 255), r=2)        # Start
    p.circle(88, 68, 6, (200, 40, 40, 255), (10, 10, 10, 255), 1)   # B
    p.circle(102, 68, 6, (200, 40, 40, 255), (10, 10, 10, 255), 1)  # A
    return p


def snes_controller():
    p = Pic()
    body = (196, 196, 204, 255)
    p.circle(34, 64, 24, body, OUTLINE, 2)
    p.circle(94, 64, 24, body, OUTLINE, 2)
    p.box(34, 42, 94, 86, body)
    p.d.line(p.s(34, 41, 94, 41), fill=OUTLINE, width=2 * SS)
    p.d.line(p.s(34, 87, 94, 87), fill=OUTLINE, width=2 * SS)
    p.dpad(34, 64, 11, 7, (60, 60, 68, 255))
    p.box(54, 64, 62, 68, (110, 110, 120, 255), r=2)
    p.box(66, 64, 74, 68, (110, 110, 120, 255), r=2)
    for (cx, cy), col in zip(((94, 52), (106, 64), (82, 64), (94, 76)),
                             ((60, 60, 200, 255), (220, 50, 50, 255), (40, 170, 80, 255), (240, 200, 40, 255))):
        p.circle(cx, cy, 5.5, col, OUTLINE, 1)
    return p


def n64_console():
    p = Pic()
    p.poly([(14, 70), (30, 46), (98, 46), (114, 70), (114, 92), (14, 92)], (54, 54, 60, 255))
    p.box(42, 40, 86, 54, (34, 34, 38, 255), r=3)           # cartridge slot
    p.box(48, 36, 80, 44, (90, 90, 100, 255), r=2)          # cartridge
    p.circle(40, 82, 4, (200, 60, 60, 255))                 # power lamp
    for x in (56, 68, 80, 92):                              # controller ports
        p.box(x - 4, 78, x + 4, 86, (24, 24, 26, 255), r=1)
    return p


def gamecube_console():
    p = Pic()
    p.box(20, 34, 108, 104, (92, 80, 156, 255), r=8, outline=OUTLINE, width=2)
    p.box(36, 24, 92, 36, (72, 62, 130, 255), r=4, outline=OUTLINE, width=2)   # handle
    p.circle(64, 64, 20, (70, 60, 120, 255), OUTLINE, 2)    # lid
    p.circle(64, 64, 6, (150, 140, 200, 255))
    for x in (32, 46, 82, 96):
        p.box(x - 5, 92, x + 5, 100, (40, 36, 60, 255), r=2)
    return p


def wii_console():
    p = Pic()
    p.box(50, 14, 78, 112, (238, 238, 242, 255), r=5, outline=OUTLINE, width=2)
    p.box(62, 22, 66, 80, (150, 200, 230, 255), r=2)        # disc slot glow
    p.box(44, 104, 84, 114, (200, 200, 206, 255), r=3, outline=OUTLINE, width=1)  # stand
    p.circle(64, 92, 3, (90, 140, 220, 255))
    return p


def main():
    for name, fn in (("GC", gamecube_controller), ("N64", n64_controller), ("WCC", wii_classic_controller),
                     ("NES", nes_controller), ("SNES", snes_controller)):
        fn().save(os.path.join(OUT, "controllers", name + ".png"))
    for name, fn in (("N64", n64_console), ("GC", gamecube_console), ("Wii", wii_console)):
        fn().save(os.path.join(OUT, "consoles", name + ".png"))


if __name__ == "__main__":
    main()
