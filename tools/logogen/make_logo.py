#!/usr/bin/python3
"""Draws Tavrel's logo, the picture of the About dialog and the first-run wizard.

Run by hand from the repository root with the system Python 3 and Pillow
(Debian: apt-get install -y python3-pil):

    /usr/bin/python3 tools/logogen/make_logo.py

It rewrites resources/images/NewIconAlpha.png (RGBA, transparent around the shape). The
output is committed beside the other pictures; the build only copies it.
"""

import os

from PIL import Image, ImageDraw

SS = 4  # drawn 4x larger, then shrunk for smooth edges
W, H = 320, 200

ROOT = os.path.abspath(os.path.join(os.path.dirname(__file__), "..", ".."))
OUT = os.path.join(ROOT, "resources", "images", "NewIconAlpha.png")


def s(v):
    return int(round(v * SS))


def main():
    img = Image.new("RGBA", (W * SS, H * SS), (0, 0, 0, 0))
    d = ImageDraw.Draw(img)
    # Controller body: a wide rounded shape with two grips.
    body = (40, 34, 280, 150)
    d.rounded_rectangle([s(v) for v in body], radius=s(48), fill=(44, 62, 120, 255))
    d.ellipse([s(30), s(80), s(120), s(190)], fill=(44, 62, 120, 255))
    d.ellipse([s(200), s(80), s(290), s(190)], fill=(44, 62, 120, 255))
    # A lighter face inset.
    d.rounded_rectangle([s(52), s(44), s(268), s(140)], radius=s(40), fill=(70, 96, 170, 255))
    # D-pad.
    cx, cy = 102, 92
    d.rounded_rectangle([s(cx - 30), s(cy - 10), s(cx + 30), s(cy + 10)], radius=s(4), fill=(28, 30, 44, 255))
    d.rounded_rectangle([s(cx - 10), s(cy - 30), s(cx + 10), s(cy + 30)], radius=s(4), fill=(28, 30, 44, 255))
    # Four face buttons in the program's accent colours.
    bx, by = 218, 92
    for (dx, dy), col in zip(((0, -22), (22, 0), (0, 22), (-22, 0)),
                             ((245, 205, 90), (220, 90, 80), (80, 200, 120), (120, 180, 255))):
        d.ellipse([s(bx + dx - 11), s(by + dy - 11), s(bx + dx + 11), s(by + dy + 11)], fill=col + (255,))
    # Start / select pills.
    for x in (146, 174):
        d.rounded_rectangle([s(x - 10), s(118), s(x + 10), s(126)], radius=s(4), fill=(28, 30, 44, 255))
    # A live-signal arc over the top: the program mirrors the controller as it moves.
    for i, r in enumerate((20, 32)):
        d.arc([s(160 - r), s(30 - r), s(160 + r), s(30 + r)], start=200, end=340, fill=(245, 205, 90, 255 - 60 * i),
              width=s(5))
    img = img.resize((W, H), Image.LANCZOS)
    os.makedirs(os.path.dirname(OUT), exist_ok=True)
    img.save(OUT, optimize=True)


if __name__ == "__main__":
    main()
