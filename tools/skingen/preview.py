#!/usr/bin/python3
"""Composes a quick look at a skin, to check the generated art by eye.

    /usr/bin/python3 tools/skingen/preview.py resources/skins/tavrel-n64 out.png [pressed]

Draws each background, and under it the same background with every button and
range button shown pressed, sticks pushed to the upper right and bars half full
(the program's own drawing rules, roughly; counters are left out).
"""

import os
import sys
import xml.etree.ElementTree as ET

from PIL import Image


def compose(folder, bg, root, pressed):
    canvas = Image.new("RGBA", Image.open(os.path.join(folder, bg.get("image"))).size, bg.get("color"))
    canvas.alpha_composite(Image.open(os.path.join(folder, bg.get("image"))).convert("RGBA"))
    name = bg.get("name")

    def enabled(el):
        target = el.get("target")
        if target:
            return name in target.split(";")
        return name not in (el.get("ignore") or "").split(";")

    def put(el, dx=0, dy=0, crop=None):
        img = Image.open(os.path.join(folder, el.get("image"))).convert("RGBA")
        x, y = int(el.get("x")) + dx, int(el.get("y")) + dy
        if crop:
            img = img.crop(crop)
        layer = Image.new("RGBA", canvas.size, (0, 0, 0, 0))
        layer.paste(img, (x, y))
        canvas.alpha_composite(layer)

    if pressed:
        for el in root.findall("analog"):
            if enabled(el):
                img = Image.open(os.path.join(folder, el.get("image")))
                w, h = img.size
                d = el.get("direction")
                if d == "right":
                    put(el, crop=(0, 0, w // 2, h))
                elif d == "left":
                    put(el, dx=w - w // 2, crop=(w - w // 2, 0, w, h))
                elif d == "down":
                    put(el, crop=(0, 0, w, h // 2))
                else:
                    put(el, dy=h - h // 2, crop=(0, h - h // 2, w, h))
        for kind in ("button", "rangebutton"):
            for el in root.findall(kind):
                if enabled(el):
                    put(el)
    for el in root.findall("stick"):
        if enabled(el):
            off = (int(el.get("xrange")), -int(el.get("yrange"))) if pressed else (0, 0)
            put(el, *off)
    for el in root.findall("detail"):
        if enabled(el):
            put(el)
    return canvas


def main():
    folder, out = sys.argv[1], sys.argv[2]
    root = ET.parse(os.path.join(folder, "skin.xml")).getroot()
    shots = []
    for bg in root.findall("background"):
        shots.append(compose(folder, bg, root, False))
        shots.append(compose(folder, bg, root, True))
    w = max(s.width for s in shots)
    sheet = Image.new("RGBA", (w, sum(s.height for s in shots)), "#808080")
    y = 0
    for s in shots:
        sheet.paste(s, (0, y))
        y += s.height
    sheet.save(out)


if __name__ == "__main__":
    main()
