#!/usr/bin/python3
"""Draws Tavrel's example skins and program icon.

Run by hand from the repository root with the system Python 3 and Pillow
(Debian: apt-get install -y python3-pil):

    /usr/bin/python3 tools/skingen/make_skins.py

It rewrites resources/skins/tavrel-*/ (skin.xml and PNG images) and
resources/images/icon.png. The output is committed; the build never runs this.

    /usr/bin/python3 tools/skingen/make_skins.py --bench OUT_DIR COUNT

writes COUNT skins of the size of real ones into OUT_DIR instead, for the catalogue
benchmark (bench/bench_catalogue.cpp).

Map of this file:
  - Pic: an RGBA picture drawn at 4x and shrunk, in skin pixel coordinates
  - shapes: circle, rounded box, polygon, each able to grow for outlines/glows
  - parts: d-pad, round buttons, sticks with gates, bars, lamps, logo
  - SkinBuilder: collects images and writes skin.xml
  - one function per skin, then the icon
  - the benchmark's skins, then main()
"""

import math
import os
import sys
from xml.sax.saxutils import quoteattr

from PIL import Image, ImageDraw, ImageFilter, ImageFont

SS = 4  # supersampling factor: shapes are drawn 4x larger, then shrunk for smooth edges

ROOT = os.path.abspath(os.path.join(os.path.dirname(__file__), "..", ".."))
SKINS_DIR = os.path.join(ROOT, "resources", "skins")
ICON_PATH = os.path.join(ROOT, "resources", "images", "icon.png")

FONT_CANDIDATES = [
    "/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf",
    "/usr/share/fonts/dejavu/DejaVuSans-Bold.ttf",
]

# Counter labels are rendered by the program, not here: this family list is what it looks up.
COUNTER_FONT = "DejaVu Sans, Arial"

WHITE = (255, 255, 255, 255)
GLOW = (255, 236, 110, 235)  # warm halo around every pressed part
HIGHLIGHT = "#ffc928"  # face of a pressed part that has no colour of its own


def rgba(c, a=255):
    if isinstance(c, str):
        c = c.lstrip("#")
        return (int(c[0:2], 16), int(c[2:4], 16), int(c[4:6], 16), a)
    return c if len(c) == 4 else (c[0], c[1], c[2], a)


def mix(c1, c2, t):
    c1, c2 = rgba(c1), rgba(c2)
    return tuple(int(round(c1[i] + (c2[i] - c1[i]) * t)) for i in range(4))


def lighter(c, t=0.5):
    return mix(c, WHITE, t)


def darker(c, t=0.35):
    return mix(c, (0, 0, 0, rgba(c)[3]), t)


def hexcol(c):
    c = rgba(c)
    return "#%02x%02x%02x" % c[:3]


_font_cache = {}


def font(size_px):
    key = int(size_px * SS)
    if key not in _font_cache:
        for path in FONT_CANDIDATES:
            if os.path.exists(path):
                _font_cache[key] = ImageFont.truetype(path, key)
                break
        else:
            sys.exit("make_skins: no DejaVu Sans Bold font found (install fonts-dejavu-core)")
    return _font_cache[key]


# ---------------------------------------------------------------- Pic

class Pic:
    """A picture whose drawing calls take skin coordinates.

    `origin` is the skin position of the picture's top-left pixel, so an
    element image and the background can be drawn with the very same shape
    coordinates and line up exactly when the program places the element at
    its x/y attributes.
    """

    def __init__(self, w, h, origin=(0, 0), fill=(0, 0, 0, 0)):
        self.w, self.h = int(w), int(h)
        self.ox, self.oy = origin
        self.im = Image.new("RGBA", (self.w * SS, self.h * SS), rgba(fill))

    @classmethod
    def around(cls, box, margin):
        x0 = math.floor(box[0] - margin)
        y0 = math.floor(box[1] - margin)
        x1 = math.ceil(box[2] + margin)
        y1 = math.ceil(box[3] + margin)
        return cls(x1 - x0, y1 - y0, origin=(x0, y0))

    def pt(self, x, y):
        return ((x - self.ox) * SS, (y - self.oy) * SS)

    def layer(self):
        return Image.new("RGBA", self.im.size, (0, 0, 0, 0))

    def merge(self, lay, blur=0):
        if blur:
            lay = lay.filter(ImageFilter.GaussianBlur(blur * SS))
        self.im.alpha_composite(lay)

    def draw(self, shape, fill, grow=0, blur=0):
        lay = self.layer()
        shape.paint(ImageDraw.Draw(lay), self, rgba(fill), grow)
        self.merge(lay, blur)

    def erase(self, shape, grow=0):
        """Makes the picture transparent wherever `shape` covers it."""
        mask = Image.new("L", self.im.size, 0)
        shape.paint(ImageDraw.Draw(mask), self, 255, grow)
        alpha = self.im.getchannel("A")
        keep = Image.eval(mask, lambda v: 255 - v)
        self.im.putalpha(Image.composite(alpha, Image.new("L", self.im.size, 0), keep))

    def text(self, x, y, s, size, fill):
        lay = self.layer()
        ImageDraw.Draw(lay).text(self.pt(x, y), s, font=font(size), fill=rgba(fill), anchor="mm")
        self.merge(lay)

    def vgradient(self, box, top, bottom, radius):
        """A rounded box filled with a vertical gradient (bar fills)."""
        x0, y0 = self.pt(box[0], box[1])
        x1, y1 = self.pt(box[2], box[3])
        grad = Image.new("RGBA", self.im.size, (0, 0, 0, 0))
        gd = ImageDraw.Draw(grad)
        top, bottom = rgba(top), rgba(bottom)
        span = max(1, int(y1 - y0))
        for i in range(span):
            gd.line([(x0, y0 + i), (x1, y0 + i)], fill=mix(top, bottom, i / span))
        mask = Image.new("L", self.im.size, 0)
        ImageDraw.Draw(mask).rounded_rectangle([x0, y0, x1, y1], radius=radius * SS, fill=255)
        lay = self.layer()
        lay.paste(grad, (0, 0), mask)
        self.merge(lay)

    def hgradient(self, box, left, right, radius):
        x0, y0 = self.pt(box[0], box[1])
        x1, y1 = self.pt(box[2], box[3])
        grad = Image.new("RGBA", self.im.size, (0, 0, 0, 0))
        gd = ImageDraw.Draw(grad)
        left, right = rgba(left), rgba(right)
        span = max(1, int(x1 - x0))
        for i in range(span):
            gd.line([(x0 + i, y0), (x0 + i, y1)], fill=mix(left, right, i / span))
        mask = Image.new("L", self.im.size, 0)
        ImageDraw.Draw(mask).rounded_rectangle([x0, y0, x1, y1], radius=radius * SS, fill=255)
        lay = self.layer()
        lay.paste(grad, (0, 0), mask)
        self.merge(lay)

    def paste(self, other):
        """Composites another Pic (already in skin coordinates) onto this one."""
        dx = int(round((other.ox - self.ox) * SS))
        dy = int(round((other.oy - self.oy) * SS))
        lay = self.layer()
        lay.paste(other.im, (dx, dy))
        self.merge(lay)

    def final(self):
        return self.im.resize((self.w, self.h), Image.LANCZOS)

    def save(self, path):
        img = self.final()
        if img.getextrema()[3][0] == 255:
            img = img.convert("RGB")  # fully opaque: no alpha channel, a smaller file
        img.save(path, optimize=True)


# ---------------------------------------------------------------- shapes

class Circle:
    def __init__(self, cx, cy, r):
        self.cx, self.cy, self.r = cx, cy, r

    def bbox(self):
        return (self.cx - self.r, self.cy - self.r, self.cx + self.r, self.cy + self.r)

    def paint(self, d, pic, fill, grow):
        r = self.r + grow
        x0, y0 = pic.pt(self.cx - r, self.cy - r)
        x1, y1 = pic.pt(self.cx + r, self.cy + r)
        d.ellipse([x0, y0, x1, y1], fill=fill)


class Ellipse:
    def __init__(self, box):
        self.box = box

    def bbox(self):
        return self.box

    def paint(self, d, pic, fill, grow):
        b = self.box
        x0, y0 = pic.pt(b[0] - grow, b[1] - grow)
        x1, y1 = pic.pt(b[2] + grow, b[3] + grow)
        d.ellipse([x0, y0, x1, y1], fill=fill)


class RBox:
    def __init__(self, box, r):
        self.box, self.r = box, r

    def bbox(self):
        return self.box

    def paint(self, d, pic, fill, grow):
        b = self.box
        x0, y0 = pic.pt(b[0] - grow, b[1] - grow)
        x1, y1 = pic.pt(b[2] + grow, b[3] + grow)
        d.rounded_rectangle([x0, y0, x1, y1], radius=max(0, self.r + grow) * SS, fill=fill)


class Poly:
    def __init__(self, pts):
        self.pts = pts

    def bbox(self):
        xs = [p[0] for p in self.pts]
        ys = [p[1] for p in self.pts]
        return (min(xs), min(ys), max(xs), max(ys))

    def paint(self, d, pic, fill, grow):
        pts = [pic.pt(x, y) for x, y in self.pts]
        d.polygon(pts, fill=fill)
        if grow > 0:
            d.line(pts + [pts[0]], fill=fill, width=int(2 * grow * SS), joint="curve")
            for p in pts:
                g = grow * SS
                d.ellipse([p[0] - g, p[1] - g, p[0] + g, p[1] + g], fill=fill)


class Union:
    def __init__(self, *shapes):
        self.shapes = shapes

    def bbox(self):
        bs = [s.bbox() for s in self.shapes]
        return (min(b[0] for b in bs), min(b[1] for b in bs),
                max(b[2] for b in bs), max(b[3] for b in bs))

    def paint(self, d, pic, fill, grow):
        for s in self.shapes:
            s.paint(d, pic, fill, grow)


def octagon(cx, cy, r):
    return Poly([(cx + r * math.cos(math.radians(22.5 + 45 * i)),
                  cy + r * math.sin(math.radians(22.5 + 45 * i))) for i in range(8)])


def triangle(cx, cy, size, direction):
    """An arrow head pointing up/down/left/right, centred on (cx, cy)."""
    s = size
    pts = {
        "up": [(cx, cy - s), (cx + s, cy + s * 0.7), (cx - s, cy + s * 0.7)],
        "down": [(cx, cy + s), (cx - s, cy - s * 0.7), (cx + s, cy - s * 0.7)],
        "left": [(cx - s, cy), (cx + s * 0.7, cy - s), (cx + s * 0.7, cy + s)],
        "right": [(cx + s, cy), (cx - s * 0.7, cy + s), (cx - s * 0.7, cy - s)],
    }[direction]
    return Poly(pts)


def arc_band(cx, cy, radius, a0, a1, thick, steps=24):
    """A kidney-shaped key that follows an arc around (cx, cy); angles in degrees, y down."""
    outer, inner = radius + thick / 2, radius - thick / 2
    pts = []
    for i in range(steps + 1):
        a = math.radians(a0 + (a1 - a0) * i / steps)
        pts.append((cx + outer * math.cos(a), cy + outer * math.sin(a)))
    # rounded end at a1
    ex, ey = cx + radius * math.cos(math.radians(a1)), cy + radius * math.sin(math.radians(a1))
    base = math.radians(a1)
    for i in range(1, steps):
        a = base + math.pi * i / steps
        pts.append((ex + thick / 2 * math.cos(a), ey + thick / 2 * math.sin(a)))
    for i in range(steps + 1):
        a = math.radians(a1 + (a0 - a1) * i / steps)
        pts.append((cx + inner * math.cos(a), cy + inner * math.sin(a)))
    sx, sy = cx + radius * math.cos(math.radians(a0)), cy + radius * math.sin(math.radians(a0))
    base = math.radians(a0) + math.pi
    for i in range(1, steps):
        a = base + math.pi * i / steps
        pts.append((sx + thick / 2 * math.cos(a), sy + thick / 2 * math.sin(a)))
    return Poly(pts)


def grown_box(box, g):
    return (box[0] - g, box[1] - g, box[2] + g, box[3] + g)


# ---------------------------------------------------------------- parts

def raised(pic, shape, color, edge=None, shadow=True):
    """A part standing out of the body: soft shadow, rim, face."""
    color = rgba(color)
    if shadow:
        pic.draw(shape, (0, 0, 0, 110), grow=1.5, blur=1.5)
    pic.draw(shape, edge if edge is not None else darker(color, 0.4), grow=1.5)
    pic.draw(shape, color)


def body(pic, shape, color, edge):
    """The controller shell: drop shadow, outline, fill, top sheen."""
    pic.draw(shape, (0, 0, 0, 120), grow=3, blur=5)
    pic.draw(shape, edge, grow=2.5)
    pic.draw(shape, color)


def pressed_pic(shape, color, label=None, label_size=0, label_color=(25, 25, 30), margin=9,
                clip=None, extra=None, label_at=None):
    """The image shown while a part is pressed: a bright face with a white rim inside a glow.

    The released look lives in the background; this image covers it at the same place, so a
    pressed part is plain to see (and to tell apart in a screenshot).
    """
    pic = Pic.around(shape.bbox(), margin)
    pic.draw(shape, GLOW, grow=4.5, blur=2.5)
    pic.draw(shape, WHITE, grow=2)
    # A coloured part keeps its hue, much lighter; plain parts turn to the vivid highlight,
    # which stands out on light and dark shells alike.
    pic.draw(shape, color if color == HIGHLIGHT else lighter(color, 0.6))
    if extra:
        extra(pic)
    if label:
        cx = (shape.bbox()[0] + shape.bbox()[2]) / 2
        cy = (shape.bbox()[1] + shape.bbox()[3]) / 2
        pic.text(*(label_at or (cx, cy)), label, label_size, label_color)
    if clip is not None:
        pic.erase(clip)
    return pic


def dpad_shape(cx, cy, arm, half):
    a = arm / 2
    return Union(RBox((cx - a, cy - half, cx + a, cy + half), 4),
                 RBox((cx - half, cy - a, cx + half, cy + a), 4))


def dpad_arm(cx, cy, arm, half, direction):
    a = arm / 2
    return {
        "up": RBox((cx - a, cy - half, cx + a, cy - 2), 4),
        "down": RBox((cx - a, cy + 2, cx + a, cy + half), 4),
        "left": RBox((cx - half, cy - a, cx - 2, cy + a), 4),
        "right": RBox((cx + 2, cy - a, cx + half, cy + a), 4),
    }[direction]


def arm_arrow_centre(cx, cy, half, direction):
    off = half * 0.62
    return {"up": (cx, cy - off), "down": (cx, cy + off),
            "left": (cx - off, cy), "right": (cx + off, cy)}[direction]


def draw_dpad(pic, cx, cy, arm, half, color, marks):
    shape = dpad_shape(cx, cy, arm, half)
    raised(pic, shape, color)
    pic.draw(Circle(cx, cy, arm * 0.28), darker(color, 0.25))
    for d in ("up", "down", "left", "right"):
        ax, ay = arm_arrow_centre(cx, cy, half, d)
        pic.draw(triangle(ax, ay, arm * 0.18, d), marks)


def dpad_pressed(cx, cy, arm, half, direction, color=HIGHLIGHT):
    shape = dpad_arm(cx, cy, arm, half, direction)
    ax, ay = arm_arrow_centre(cx, cy, half, direction)
    return pressed_pic(shape, color, margin=8,
                       extra=lambda p: p.draw(triangle(ax, ay, arm * 0.22, direction), (40, 30, 10)))


def draw_round_button(pic, cx, cy, r, color, label=None, label_color=WHITE, label_size=None):
    shape = Circle(cx, cy, r)
    raised(pic, shape, color)
    # a soft sheen on the upper half keeps the flat style from looking dead
    pic.draw(Circle(cx - r * 0.2, cy - r * 0.25, r * 0.55), lighter(color, 0.18)[:3] + (90,), blur=r * 0.15)
    if label:
        pic.text(cx, cy, label, label_size or r * 1.05, label_color)


def draw_gate(pic, cx, cy, r, color, rim):
    gate = octagon(cx, cy, r)
    pic.draw(gate, (255, 255, 255, 60), grow=2)
    pic.draw(gate, rim, grow=1)
    pic.draw(gate, color)
    pic.draw(octagon(cx, cy, r * 0.62), darker(color, 0.25))
    pic.draw(Circle(cx, cy, r * 0.3), darker(color, 0.45))


def stick_cap(cx, cy, r, color, ring=None):
    """The moving part of a stick, in its own image, centred where the stick rests."""
    pic = Pic.around((cx - r, cy - r, cx + r, cy + r), 4)
    shape = Circle(cx, cy, r)
    pic.draw(shape, (0, 0, 0, 120), grow=1.5, blur=2)
    pic.draw(shape, darker(color, 0.35), grow=1)
    pic.draw(shape, color)
    pic.draw(Circle(cx, cy, r * 0.72), darker(color, 0.12))
    pic.draw(Circle(cx, cy, r * 0.55), color)
    if ring:
        pic.draw(Circle(cx, cy, r * 0.18), ring)
    pic.draw(Circle(cx - r * 0.3, cy - r * 0.35, r * 0.35), (255, 255, 255, 70), blur=r * 0.12)
    return pic


def bar_track(pic, box, fill="#1b1d26", rim="#5a6078"):
    pic.draw(RBox(box, 4), rim, grow=1.5)
    pic.draw(RBox(box, 4), fill)


def bar_fill(box, c0, c1, vertical):
    """The image that an analog bar reveals; its size is the bar's size."""
    x0, y0, x1, y1 = box
    pic = Pic(x1 - x0, y1 - y0, origin=(x0, y0))
    if vertical:
        pic.vgradient(box, c0, c1, 3)
    else:
        pic.hgradient(box, c0, c1, 3)
    return pic


def lamp_off(pic, cx, cy, r, color):
    pic.draw(Circle(cx, cy, r), "#0c0d12", grow=1.5)
    pic.draw(Circle(cx, cy, r), darker(color, 0.7))


def lamp_on(cx, cy, r, color):
    return pressed_pic(Circle(cx, cy, r), color, margin=8)


def logo_pic(cx, cy, size, color, accent):
    """The Tavrel word mark used as a detail: a small diamond and the name."""
    w = size * 5.2
    h = size * 1.5
    pic = Pic.around((cx - w / 2, cy - h / 2, cx + w / 2, cy + h / 2), 2)
    dx = cx - w / 2 + size * 0.55
    pic.draw(Poly([(dx, cy - size * 0.5), (dx + size * 0.5, cy), (dx, cy + size * 0.5),
                   (dx - size * 0.5, cy)]), accent)
    pic.text(cx + size * 0.45, cy, "TAVREL", size, color)
    return pic


# ---------------------------------------------------------------- skin writer

class SkinBuilder:
    def __init__(self, folder, name, ctype):
        self.folder = os.path.join(SKINS_DIR, folder)
        self.name = name
        self.ctype = ctype
        self.lines = []
        os.makedirs(self.folder, exist_ok=True)
        for f in os.listdir(self.folder):
            if f.endswith(".png") or f == "skin.xml":
                os.remove(os.path.join(self.folder, f))

    def _image(self, pic, filename):
        pic.save(os.path.join(self.folder, filename))
        return pic.ox, pic.oy

    def _tag(self, tag, **attrs):
        parts = " ".join("%s=%s" % (k.rstrip("_"), quoteattr(str(v))) for k, v in attrs.items())
        self.lines.append("  <%s %s/>" % (tag, parts))

    def comment(self, text):
        self.lines.append("")
        self.lines.append("  <!-- %s -->" % text)

    def background(self, name, pic, filename, color):
        self._image(pic, filename)
        self._tag("background", name=name, image=filename, color=hexcol(color))

    def detail(self, name, pic, filename, **extra):
        x, y = self._image(pic, filename)
        self._tag("detail", name=name, image=filename, x=x, y=y, **extra)

    def button(self, name, pic, filename):
        x, y = self._image(pic, filename)
        self._tag("button", name=name, image=filename, x=x, y=y)

    def rangebutton(self, name, pic, filename, **bounds):
        x, y = self._image(pic, filename)
        self._tag("rangebutton", name=name, image=filename, x=x, y=y, **bounds)

    def stick(self, xname, yname, pic, filename, xrange_, yrange_):
        x, y = self._image(pic, filename)
        self._tag("stick", xname=xname, yname=yname, image=filename, x=x, y=y,
                  xrange=xrange_, yrange=yrange_)

    def analog(self, name, pic, filename, direction):
        x, y = self._image(pic, filename)
        self._tag("analog", name=name, image=filename, x=x, y=y, direction=direction)

    def counter(self, name, x, y, **extra):
        attrs = dict(name=name, x=x, y=y, font=COUNTER_FONT, size=extra.pop("size", 16),
                     color=extra.pop("color", "#ffffff"))
        attrs.update(extra)
        self._tag("counter", **attrs)

    def write(self):
        head = ['<?xml version="1.0" encoding="UTF-8"?>',
                "<!-- Drawn by tools/skingen/make_skins.py; edit the script, not this file. -->",
                "<skin name=%s type=%s author=\"Tavrel\">" % (quoteattr(self.name), quoteattr(self.ctype))]
        text = "\n".join(head + self.lines + ["</skin>", ""])
        with open(os.path.join(self.folder, "skin.xml"), "w", encoding="utf-8") as f:
            f.write(text)


def add_dpad(sk, prefix, cx, cy, arm, half):
    for d in ("up", "down", "left", "right"):
        sk.button(d, dpad_pressed(cx, cy, arm, half, d), "%s-%s.png" % (prefix, d))


# ---------------------------------------------------------------- NES

def make_nes():
    W, H = 560, 250
    sk = SkinBuilder("tavrel-nes", "Tavrel NES", "nes")
    bg_col = "#1f2229"
    bg = Pic(W, H, fill=bg_col)
    shell = RBox((16, 16, 544, 196), 14)
    body(bg, shell, "#d9d7d1", "#8f8c84")
    bg.draw(RBox((16, 16, 544, 40), 14), "#e6e4df")
    panel = RBox((34, 46, 526, 184), 8)
    bg.draw(panel, "#121212", grow=1.5)
    bg.draw(panel, "#262626")
    # centre stripes and select/start well
    for y in (58, 76, 94):
        bg.draw(RBox((198, y, 362, y + 10), 3), "#bdbab3")
    bg.draw(RBox((204, 124, 356, 156), 12), "#bdbab3")
    bg.text(240, 114, "SELECT", 10, "#d0273a")
    bg.text(320, 114, "START", 10, "#d0273a")
    sel = RBox((218, 133, 262, 147), 7)
    sta = RBox((298, 133, 342, 147), 7)
    raised(bg, sel, "#3a3a3a")
    raised(bg, sta, "#3a3a3a")
    # d-pad on a dark ring
    bg.draw(Circle(108, 120, 56), "#333333")
    draw_dpad(bg, 108, 120, 30, 47, "#1b1b1b", "#4a4a4a")
    # face buttons in their light wells, letters above
    for cx, letter in ((404, "B"), (472, "A")):
        bg.draw(RBox((cx - 28, 112, cx + 28, 168), 8), "#bdbab3")
        draw_round_button(bg, cx, 140, 22, "#c9232b")
        bg.text(cx + 20, 100, letter, 14, "#d0273a")
    # counter strip under the controller
    bg.draw(RBox((30, 208, 530, 240), 8), "#2b2f39")
    sk.comment("One opaque background; the counters sit on the strip under the controller.")
    sk.background("Classic", bg, "background.png", bg_col)

    sk.comment("D-pad arms, face buttons and the two small keys light up while held.")
    add_dpad(sk, "dpad", 108, 120, 30, 47)
    sk.button("select", pressed_pic(sel, HIGHLIGHT, margin=7), "select.png")
    sk.button("start", pressed_pic(sta, HIGHLIGHT, margin=7), "start.png")
    sk.button("b", pressed_pic(Circle(404, 140, 22), "#ff3a3a", "B", 20), "b.png")
    sk.button("a", pressed_pic(Circle(472, 140, 22), "#ff3a3a", "A", 20), "a.png")

    sk.comment("Word mark on the centre stripes.")
    sk.detail("logo", logo_pic(448, 68, 14, "#d0273a", "#d0273a"), "logo.png")

    sk.comment("Press counters.")
    sk.counter("a", 46, 214, size=16, prefix="A presses: ")
    sk.counter("b", 214, 214, size=16, prefix="B presses: ")
    sk.counter("start", 382, 214, size=16, prefix="Start: ")
    sk.write()


# ---------------------------------------------------------------- SNES

def make_snes():
    W, H = 600, 300
    sk = SkinBuilder("tavrel-snes", "Tavrel SNES", "snes")
    themes = [
        ("Classic", "#363b47", "#cfd0d8", "#8e8f9a", "#b4b5c0", "#bfc0ca", "#6b6c78"),
        ("Night", "#0f1016", "#2d2e37", "#4d4e5c", "#24252d", "#25262e", "#9a9bab"),
    ]
    shell = Union(Circle(165, 170, 115), Circle(435, 170, 115), RBox((165, 96, 435, 244), 0))
    shoulders = {"l": RBox((62, 40, 220, 82), 18), "r": RBox((380, 40, 538, 82), 18)}
    dpad = (165, 170, 32, 50)
    face = {"x": (435, 126, "#3b5bd9"), "a": (479, 170, "#d9363b"),
            "b": (435, 214, "#e8c230"), "y": (391, 170, "#2f9e55")}
    small = {"select": RBox((240, 186, 284, 200), 7), "start": RBox((316, 186, 360, 200), 7)}

    first = True
    for name, bgc, bodyc, edge, shoulder, well, ink in themes:
        bg = Pic(W, H, fill=bgc)
        for s in shoulders.values():
            raised(bg, s, shoulder, edge=edge)
        body(bg, shell, bodyc, edge)
        bg.text(96, 52, "L", 12, ink)
        bg.text(504, 52, "R", 12, ink)
        bg.draw(Circle(165, 170, 64), well)
        draw_dpad(bg, *dpad, "#2a2a30", "#55555e")
        bg.draw(Circle(435, 170, 80), well)
        for letter, (cx, cy, col) in face.items():
            draw_round_button(bg, cx, cy, 21, col, letter.upper(),
                              label_color="#3a3000" if letter == "b" else WHITE, label_size=18)
        for key, s in small.items():
            raised(bg, s, "#7a7a84")
        bg.text(262, 214, "SELECT", 9, ink)
        bg.text(338, 214, "START", 9, ink)
        if first:
            sk.comment("Two backgrounds of the same layout: a light shell and a dark one.")
            first = False
        sk.background(name, bg, "background-%s.png" % name.lower(), bgc)

    sk.comment("Buttons.")
    add_dpad(sk, "dpad", *dpad)
    for letter, (cx, cy, col) in face.items():
        sk.button(letter, pressed_pic(Circle(cx, cy, 21), col, letter.upper(), 18), "%s.png" % letter)
    for key, s in small.items():
        sk.button(key, pressed_pic(s, HIGHLIGHT, margin=7), "%s.png" % key)
    for key, s in shoulders.items():
        sk.button(key, pressed_pic(s, HIGHLIGHT, key.upper(), 12, clip=shell,
                                   label_at=(96 if key == "l" else 504, 52)), "%s.png" % key)

    sk.comment("The word mark in a colour for each shell: by target list, and by ignore list.")
    sk.detail("logo", logo_pic(300, 132, 13, "#6b6c78", "#3b5bd9"), "logo-dark.png", target="Classic")
    sk.detail("logo", logo_pic(300, 132, 13, "#b8b9c8", "#e8c230"), "logo-light.png", ignore="Classic")
    sk.write()


# ---------------------------------------------------------------- N64

def make_n64():
    W, H = 640, 440
    sk = SkinBuilder("tavrel-n64", "Tavrel N64", "n64")
    bg_col = "#1e2330"
    bg = Pic(W, H, fill=bg_col)
    shell = Union(RBox((40, 48, 600, 220), 70), RBox((60, 120, 190, 350), 62),
                  RBox((262, 150, 378, 405), 56), RBox((450, 120, 580, 350), 62))
    shoulders = {"l": RBox((86, 30, 206, 62), 12), "r": RBox((434, 30, 554, 62), 12)}
    for s in shoulders.values():
        raised(bg, s, "#8a8f99", edge="#5d616a")
    body(bg, shell, "#a3a8b2", "#656972")
    bg.text(108, 40, "L", 11, "#3e4148")
    bg.text(532, 40, "R", 11, "#3e4148")
    bg.draw(Circle(125, 140, 56), "#959aa4")
    draw_dpad(bg, 125, 140, 28, 44, "#2c2e33", "#595c63")
    bg.text(320, 94, "START", 9, "#5b5e66")
    draw_round_button(bg, 320, 118, 14, "#d8343a")
    draw_round_button(bg, 446, 150, 20, "#2fa05a", "B", label_size=17)
    draw_round_button(bg, 488, 190, 22, "#3460d4", "A", label_size=18)
    cbtn = {"cup": (532, 84, "up"), "cdown": (532, 152, "down"),
            "cleft": (498, 118, "left"), "cright": (566, 118, "right")}
    for name, (cx, cy, d) in cbtn.items():
        draw_round_button(bg, cx, cy, 14, "#f0c419")
        bg.draw(triangle(cx, cy, 6, d), "#5a4300")
    # stick gate on the centre grip, trigger key under it
    draw_gate(bg, 320, 250, 46, "#3b3e45", "#25272c")
    zkey = RBox((296, 320, 344, 346), 8)
    raised(bg, zkey, "#4b4f57")
    bg.text(320, 333, "Z", 13, "#e6e8ee")
    # stick gauge: four half-axis bars in a cross
    bg.draw(RBox((444, 354, 606, 434), 10), "#141823")
    gauge = {"stick_x-": ((470, 389, 519, 399), "left"), "stick_x+": ((531, 389, 580, 399), "right"),
             "stick_y+": ((520, 358, 530, 388), "up"), "stick_y-": ((520, 400, 530, 430), "down")}
    for box, _ in gauge.values():
        bar_track(bg, box)
    bg.text(460, 372, "X/Y", 9, "#7d8598")
    bg.draw(RBox((20, 364, 240, 432), 10), "#141823")
    sk.comment("One opaque background.")
    sk.background("Grey", bg, "background.png", bg_col)

    sk.comment("Half-axis bars: each fills as the stick leaves the centre on its side.")
    for name, (box, direction) in gauge.items():
        vertical = direction in ("up", "down")
        pic = bar_fill(box, "#7cf0c8", "#2fb68a", vertical) if vertical else \
            bar_fill(box, "#2fb68a", "#7cf0c8", vertical)
        sk.analog(name, pic, "gauge-%s.png" % name.replace("+", "plus").replace("-", "minus"), direction)

    sk.comment("Buttons.")
    add_dpad(sk, "dpad", 125, 140, 28, 44)
    sk.button("start", pressed_pic(Circle(320, 118, 14), "#ff4a50"), "start.png")
    sk.button("b", pressed_pic(Circle(446, 150, 20), "#2fd070", "B", 17), "b.png")
    sk.button("a", pressed_pic(Circle(488, 190, 22), "#4a80ff", "A", 18), "a.png")
    for name, (cx, cy, d) in cbtn.items():
        sk.button(name, pressed_pic(Circle(cx, cy, 14), "#f0c419",
                                    extra=lambda p, cx=cx, cy=cy, d=d: p.draw(triangle(cx, cy, 6, d), "#5a4300")),
                  "%s.png" % name)
    sk.button("z", pressed_pic(zkey, HIGHLIGHT, "Z", 13), "z.png")
    for key, s in shoulders.items():
        sk.button(key, pressed_pic(s, HIGHLIGHT, key.upper(), 11, clip=shell,
                                   label_at=(108 if key == "l" else 532, 40)), "%s.png" % key)

    sk.comment("The stick: the cap moves inside the gate.")
    sk.stick("stick_x", "stick_y", stick_cap(320, 250, 20, "#c9ccd3"), "stick.png", 36, 36)

    sk.comment("Word mark.")
    sk.detail("logo", logo_pic(320, 66, 12, "#50535b", "#d8343a"), "logo.png")

    sk.comment("Press counters on the panel bottom left.")
    sk.counter("z", 34, 372, size=16, prefix="Z presses: ")
    sk.counter("a", 34, 400, size=16, prefix="A presses: ")
    sk.write()


# ---------------------------------------------------------------- GameCube

def make_gamecube():
    W, H = 640, 420
    sk = SkinBuilder("tavrel-gamecube", "Tavrel GameCube", "gamecube")
    under = "#1c1a2b"
    bg = Pic(W, H)  # transparent outside the controller: the program fills the under-colour
    shell = Union(RBox((110, 60, 530, 250), 80), Ellipse((50, 110, 250, 390)), Ellipse((390, 110, 590, 390)))
    shoulders = {"l": RBox((82, 34, 232, 72), 16), "r": RBox((408, 34, 558, 72), 16)}
    for s in shoulders.values():
        raised(bg, s, "#b9b6cc", edge="#6e6a8a")
    body(bg, shell, "#5a4e9e", "#332a66")
    bg.text(104, 45, "L", 11, "#4a4470")
    bg.text(536, 45, "R", 11, "#4a4470")
    zkey = RBox((366, 74, 428, 90), 8)
    raised(bg, zkey, "#8a74e6")
    bg.text(397, 82, "Z", 11, WHITE)
    draw_gate(bg, 175, 150, 46, "#3e3670", "#2a2350")
    bg.draw(Circle(180, 272, 40), "#4f448c")
    draw_dpad(bg, 180, 272, 22, 32, "#b9b6cc", "#6e6a8a")
    draw_gate(bg, 470, 272, 34, "#3e3670", "#8c7a1a")
    arrows = {"up": (470, 226), "down": (470, 318), "left": (424, 272), "right": (516, 272)}
    for d, (cx, cy) in arrows.items():
        bg.draw(triangle(cx, cy, 7, d), "#2a2350", grow=1.2)
        bg.draw(triangle(cx, cy, 7, d), "#7a6c3a")
    draw_round_button(bg, 320, 165, 11, "#b9b6cc")
    bg.text(320, 188, "START", 8, "#b9b3e0")
    keyx = arc_band(470, 150, 52, -62, 18, 20)
    keyy = arc_band(470, 150, 52, -168, -104, 20)
    xlab = (470 + 52 * math.cos(math.radians(-22)), 150 + 52 * math.sin(math.radians(-22)))
    ylab = (470 + 52 * math.cos(math.radians(-136)), 150 + 52 * math.sin(math.radians(-136)))
    raised(bg, keyx, "#c9c5dc")
    raised(bg, keyy, "#c9c5dc")
    bg.text(*xlab, "X", 12, "#4a4470")
    bg.text(*ylab, "Y", 12, "#4a4470")
    draw_round_button(bg, 470, 150, 30, "#2ebd6b", "A", label_size=24)
    draw_round_button(bg, 414, 194, 17, "#e0383e", "B", label_size=15)
    # trigger bars beside the grips, a full-press lamp above each
    tl_box, tr_box = (18, 112, 34, 288), (606, 112, 622, 288)
    for box, lx, label in ((tl_box, 26, "L"), (tr_box, 614, "R")):
        bar_track(bg, box, rim="#8a80c0")
        lamp_off(bg, lx, 94, 7, "#ff5a4a")
        bg.text(lx, 304, label, 12, "#cfc9f2")
    # counter panel between the grips
    panel = RBox((256, 292, 384, 384), 10)
    bg.draw(panel, "#8a80c0", grow=1.5)
    bg.draw(panel, "#241f3d")
    sk.comment("The background is transparent around the controller; color is the default under-colour.")
    sk.background("Indigo", bg, "background.png", under)

    sk.comment("Trigger bars rise with the analog triggers.")
    sk.analog("trig_l", bar_fill(tl_box, "#ff7a5a", "#8a74e6", True), "trig-l.png", "up")
    sk.analog("trig_r", bar_fill(tr_box, "#ff7a5a", "#8a74e6", True), "trig-r.png", "up")

    sk.comment("Buttons.")
    add_dpad(sk, "dpad", 180, 272, 22, 32)
    sk.button("a", pressed_pic(Circle(470, 150, 30), "#3cf08a", "A", 24), "a.png")
    sk.button("b", pressed_pic(Circle(414, 194, 17), "#ff4a50", "B", 15), "b.png")
    sk.button("x", pressed_pic(keyx, HIGHLIGHT, "X", 12, label_at=xlab), "x.png")
    sk.button("y", pressed_pic(keyy, HIGHLIGHT, "Y", 12, label_at=ylab), "y.png")
    sk.button("start", pressed_pic(Circle(320, 165, 11), HIGHLIGHT), "start.png")
    sk.button("z", pressed_pic(zkey, "#b49cff", "Z", 11), "z.png")
    for key, s in shoulders.items():
        sk.button(key, pressed_pic(s, HIGHLIGHT, key.upper(), 11, clip=shell,
                                   label_at=(104 if key == "l" else 536, 45)), "%s.png" % key)

    sk.comment("Range buttons: C-stick direction arrows, and lamps for a trigger pushed nearly all the way.")
    ranges = {"up": ("cstick_y", {"from_": "0.5"}), "down": ("cstick_y", {"to": "-0.5"}),
              "left": ("cstick_x", {"to": "-0.5"}), "right": ("cstick_x", {"from_": "0.5"})}
    for d, (cx, cy) in arrows.items():
        name, bounds = ranges[d]
        pic = pressed_pic(triangle(cx, cy, 7, d), HIGHLIGHT, margin=8)
        sk.rangebutton(name, pic, "c-%s.png" % d, **bounds)
    sk.rangebutton("trig_l", lamp_on(26, 94, 7, "#ff5a4a"), "lamp-l.png", from_="1.6")
    sk.rangebutton("trig_r", lamp_on(614, 94, 7, "#ff5a4a"), "lamp-r.png", from_="1.6")

    sk.comment("Sticks: main stick and C-stick.")
    sk.stick("lstick_x", "lstick_y", stick_cap(175, 150, 22, "#c9c5dc"), "stick-main.png", 30, 30)
    sk.stick("cstick_x", "cstick_y", stick_cap(470, 272, 16, "#f2c614", ring="#b08c00"), "stick-c.png", 24, 24)

    sk.comment("Word mark.")
    sk.detail("logo", logo_pic(320, 128, 12, "#d8d2f5", "#2ebd6b"), "logo.png")

    sk.comment("Counters: two buttons, and the C-stick pushed up past 60%.")
    sk.counter("a", 268, 300, size=15, prefix="A: ")
    sk.counter("b", 268, 326, size=15, prefix="B: ")
    sk.counter("cstick_y+", 268, 352, size=15, prefix="C up: ", threshold="60%")
    sk.write()


# ---------------------------------------------------------------- Classic Controller

def make_classic():
    W, H = 660, 350
    sk = SkinBuilder("tavrel-classic", "Tavrel Classic Controller", "classiccontroller")
    themes = [
        ("White", "#2a2d36", "#f0f0ec", "#a9a9a3", "#d6d6d1", "#e2e2de", "#3a3a3e", "#9a9a96"),
        ("Black", "#0e0f12", "#27282d", "#4e4f57", "#3a3b42", "#1f2024", "#d6d6dc", "#72737c"),
    ]
    shell = Union(RBox((40, 50, 620, 262), 60), RBox((50, 120, 230, 300), 80), RBox((430, 120, 610, 300), 80))
    shoulders = {"l": RBox((70, 24, 210, 62), 14), "zl": RBox((220, 30, 292, 62), 10),
                 "zr": RBox((368, 30, 440, 62), 10), "r": RBox((450, 24, 590, 62), 14)}
    shoulder_text = {"l": (96, 38), "zl": (256, 42), "zr": (404, 42), "r": (564, 38)}
    face = {"x": (520, 92), "a": (558, 130), "b": (520, 168), "y": (482, 130)}
    keys = {"minus": (262, 128, 11), "home": (330, 128, 13), "plus": (398, 128, 11)}
    tl_box, tr_box = (60, 314, 240, 330), (420, 314, 600, 330)

    def house(p, cx, cy, col):
        p.draw(Poly([(cx, cy - 7), (cx + 7, cy - 1), (cx + 5, cy - 1), (cx + 5, cy + 6),
                     (cx - 5, cy + 6), (cx - 5, cy - 1), (cx - 7, cy - 1)]), col)

    def key_mark(p, name, cx, cy, col):
        if name == "home":
            house(p, cx, cy, col)
        else:
            p.draw(RBox((cx - 6, cy - 1.5, cx + 6, cy + 1.5), 1), col)
            if name == "plus":
                p.draw(RBox((cx - 1.5, cy - 6, cx + 1.5, cy + 6), 1), col)

    first = True
    for name, bgc, bodyc, edge, shoulder, btn, ink, mark in themes:
        bg = Pic(W, H, fill=bgc)
        for key, s in shoulders.items():
            raised(bg, s, shoulder, edge=edge)
        body(bg, shell, bodyc, edge)
        for key, (tx, ty) in shoulder_text.items():
            bg.text(tx, ty, key.upper(), 10, ink)
        draw_dpad(bg, 140, 130, 28, 42, "#3a3a3e", "#6a6a70")
        for key, (cx, cy, r) in keys.items():
            raised(bg, Circle(cx, cy, r), btn, edge=edge)
            key_mark(bg, key, cx, cy, "#4f8ad8" if key == "home" else ink)
        for letter, (cx, cy) in face.items():
            draw_round_button(bg, cx, cy, 18, btn, letter, label_color=ink, label_size=17)
        draw_gate(bg, 215, 215, 40, "#4a4b52", "#2e2f34")
        draw_gate(bg, 445, 215, 40, "#4a4b52", "#2e2f34")
        for box, lx in ((tl_box, 252), (tr_box, 408)):
            bar_track(bg, box)
            lamp_off(bg, lx, 322, 7, "#ff5a4a")
        if first:
            sk.comment("Two backgrounds of the same layout: a white shell and a black one.")
            first = False
        sk.background(name, bg, "background-%s.png" % name.lower(), bgc)

    sk.comment("Trigger bars under the grips; the right one grows from its right end.")
    sk.analog("trig_l", bar_fill(tl_box, "#4f8ad8", "#7ee0ff", False), "trig-l.png", "right")
    sk.analog("trig_r", bar_fill(tr_box, "#7ee0ff", "#4f8ad8", False), "trig-r.png", "left")

    sk.comment("Buttons.")
    add_dpad(sk, "dpad", 140, 130, 28, 42)
    for letter, (cx, cy) in face.items():
        sk.button(letter, pressed_pic(Circle(cx, cy, 18), HIGHLIGHT, letter, 17), "%s.png" % letter)
    for key, (cx, cy, r) in keys.items():
        sk.button(key, pressed_pic(Circle(cx, cy, r), HIGHLIGHT,
                                   extra=lambda p, k=key, cx=cx, cy=cy: key_mark(p, k, cx, cy, "#2a2000")),
                  "%s.png" % key)
    for key, s in shoulders.items():
        tx, ty = shoulder_text[key]
        sk.button(key, pressed_pic(s, HIGHLIGHT, clip=shell,
                                   extra=lambda p, k=key, tx=tx, ty=ty: p.text(tx, ty, k.upper(), 10, "#2a2000")),
                  "%s.png" % key)

    sk.comment("Lamps for a trigger pushed nearly all the way.")
    sk.rangebutton("trig_l", lamp_on(252, 322, 7, "#ff5a4a"), "lamp-l.png", from_="1.75")
    sk.rangebutton("trig_r", lamp_on(408, 322, 7, "#ff5a4a"), "lamp-r.png", from_="1.75")

    sk.comment("Sticks.")
    sk.stick("lstick_x", "lstick_y", stick_cap(215, 215, 19, "#8e8e94"), "stick-left.png", 28, 28)
    sk.stick("rstick_x", "rstick_y", stick_cap(445, 215, 19, "#8e8e94"), "stick-right.png", 28, 28)

    sk.comment("Word mark in a colour for each shell.")
    sk.detail("logo", logo_pic(330, 176, 12, "#9a9a96", "#4f8ad8"), "logo-white.png", target="White")
    sk.detail("logo", logo_pic(330, 176, 12, "#7d7e88", "#4f8ad8"), "logo-black.png", target="Black")

    sk.comment("Counters: L counts a click of the button or a trigger past half way, once per press.")
    sk.counter("l", 268, 272, size=15, prefix="L: ", threshold="50%")
    sk.counter("a", 268, 296, size=15, prefix="A: ")
    sk.write()


# ---------------------------------------------------------------- icon

def make_icon():
    N = 128
    pic = Pic(N, N)
    tile = RBox((4, 4, 124, 124), 26)
    pic.draw(tile, (0, 0, 0, 90), grow=1, blur=2)
    pic.vgradient((4, 4, 124, 124), "#4a5fc1", "#2b2f66", 26)
    pad = Union(Circle(36, 66, 26), Circle(92, 66, 26), RBox((36, 44, 92, 88), 0))
    pic.draw(pad, (0, 0, 0, 80), grow=1, blur=2)
    pic.draw(pad, "#f4f4f8")
    cross = dpad_shape(37, 66, 11, 16)
    pic.draw(cross, "#2b2f66")
    pic.draw(Circle(99, 58, 7), "#e0383e")
    pic.draw(Circle(86, 74, 7), "#f2c614")
    pic.draw(RBox((58, 63, 70, 69), 3), "#9a9fb8")
    os.makedirs(os.path.dirname(ICON_PATH), exist_ok=True)
    pic.save(ICON_PATH)


# ---------------------------------------------------------------- skins for the benchmark

BENCH_TYPES = ("gamecube", "n64", "snes", "nes", "classiccontroller")
BENCH_BUTTONS = {
    "gamecube": ["a", "b", "x", "y", "z", "start", "l", "r"],
    "n64": ["a", "b", "z", "start", "l", "r", "cup", "cdown", "cleft", "cright"],
    "snes": ["a", "b", "x", "y", "l", "r", "select", "start"],
    "nes": ["a", "b", "select", "start"],
    "classiccontroller": ["a", "b", "x", "y", "l", "r", "zl", "zr", "minus", "plus", "home"],
}


_grain = []


def bench_grain(rng, w, h):
    """A w by h piece of one large noise picture, made once: noise is slow to make."""
    if not _grain:
        _grain.append(Image.effect_noise((1200, 900), 40).convert("RGB"))
    big = _grain[0]
    x, y = rng.randrange(0, big.width - w + 1), rng.randrange(0, big.height - h + 1)
    return big.crop((x, y, x + w, y + h))


def bench_disc(rng, size, color, alpha=True):
    """A shaded disc with grain, the look of a pressed part, on a transparent square."""
    shade = Image.radial_gradient("L").resize((size, size)).point(lambda v: 255 - v // 2)
    face = Image.merge("RGB", [shade.point(lambda v, c=c: v * c // 255) for c in color[:3]])
    face = Image.blend(face, bench_grain(rng, size, size), 0.06)
    if not alpha:
        return face
    mask = Image.new("L", (size * SS, size * SS), 0)
    ImageDraw.Draw(mask).ellipse((SS, SS, (size - 1) * SS, (size - 1) * SS), fill=255)
    face = face.convert("RGBA")
    face.putalpha(mask.resize((size, size), Image.LANCZOS))
    return face


def bench_background(rng, w, h, top, bottom, transparent_corners):
    """A controller body over a gradient, with grain so that it compresses like a drawing
    or a photograph rather than a flat fill."""
    grad = Image.linear_gradient("L").resize((w, h))
    im = Image.composite(Image.new("RGB", (w, h), bottom), Image.new("RGB", (w, h), top), grad)
    d = ImageDraw.Draw(im)
    d.rounded_rectangle((w * 0.06, h * 0.12, w * 0.94, h * 0.88), radius=int(h * 0.2),
                        fill=tuple(min(255, c + 40) for c in top), outline=(20, 20, 24), width=4)
    for _ in range(24):
        cx, cy = rng.uniform(0.12, 0.88) * w, rng.uniform(0.2, 0.8) * h
        r = rng.uniform(0.02, 0.07) * w
        d.ellipse((cx - r, cy - r, cx + r, cy + r), fill=tuple(rng.randrange(40, 220) for _ in range(3)))
    im = Image.blend(im, bench_grain(rng, w, h), 0.08)
    if not transparent_corners:
        return im
    mask = Image.new("L", (w, h), 0)
    ImageDraw.Draw(mask).rounded_rectangle((0, 0, w - 1, h - 1), radius=int(h * 0.25), fill=255)
    im = im.convert("RGBA")
    im.putalpha(mask)
    return im


def make_bench_skins(out_dir, count):
    """Writes `count` skins the size of real ones into out_dir/bench-NNN: three backgrounds
    of about 1000 by 700 pixels (one with transparent corners) and three dozen element
    images each, every file different. For the catalogue benchmark, not for shipping."""
    from concurrent.futures import ProcessPoolExecutor
    os.makedirs(out_dir, exist_ok=True)
    with ProcessPoolExecutor(max(1, (os.cpu_count() or 2) // 2)) as pool:
        list(pool.map(make_bench_skin, [out_dir] * count, range(count)))


def make_bench_skin(out_dir, i):
    """Skin number i of make_bench_skins; the same i always gives the same skin."""
    import random
    rng = random.Random(i)
    ctype = BENCH_TYPES[i % len(BENCH_TYPES)]
    folder = os.path.join(out_dir, "bench-%03d" % i)
    os.makedirs(folder, exist_ok=True)
    w, h = 960 + rng.randrange(0, 81), 660 + rng.randrange(0, 81)
    lines = []

    def save(im, name):
        im.save(os.path.join(folder, name), compress_level=1)
        return name

    def tag(kind, **attrs):
        lines.append("  <%s %s/>" % (kind, " ".join("%s=%s" % (k.rstrip("_"), quoteattr(str(v)))
                                                     for k, v in attrs.items())))

    def colour():
        return tuple(rng.randrange(30, 230) for _ in range(3))

    themes = (("Day", False), ("Night", False), ("Glass", True))
    for name, transparent in themes:
        image = save(bench_background(rng, w, h, colour(), colour(), transparent), "bg-%s.png" % name.lower())
        tag("background", name=name, image=image, color=hexcol(colour()))

    def place(size):
        return rng.randrange(0, w - size), rng.randrange(0, h - size)

    buttons = BENCH_BUTTONS[ctype] + ["up", "down", "left", "right"]
    while len(buttons) < 14:
        buttons.append(buttons[len(buttons) % 4])
    for n, button in enumerate(buttons):
        size = rng.randrange(60, 121)
        x, y = place(size)
        tag("button", name=button, image=save(bench_disc(rng, size, colour()), "button-%02d.png" % n), x=x, y=y)
    sticks = {"n64": [("stick_x", "stick_y")], "gamecube": [("lstick_x", "lstick_y"), ("cstick_x", "cstick_y")],
              "classiccontroller": [("lstick_x", "lstick_y"), ("rstick_x", "rstick_y")]}.get(ctype, [])
    for n, (xname, yname) in enumerate(sticks):
        size = rng.randrange(110, 151)
        x, y = place(size)
        tag("stick", xname=xname, yname=yname, image=save(bench_disc(rng, size, colour()), "stick-%d.png" % n),
            x=x, y=y, xrange=40, yrange=40)
    for n in range(4):
        bar = Image.linear_gradient("L").resize((44, 220)).convert("RGB")
        x, y = place(220)
        tag("analog", name=("trig_l", "trig_r", "stick_x+", "stick_y+")[n],
            image=save(Image.blend(bar, Image.new("RGB", bar.size, colour()), 0.5), "bar-%d.png" % n),
            x=x, y=y, direction=("up", "right")[n % 2])
    for n in range(8):
        size = rng.randrange(40, 71)
        x, y = place(size)
        tag("rangebutton", name=("cstick_x", "cstick_y", "trig_l", "trig_r")[n % 4],
            image=save(bench_disc(rng, size, colour()), "range-%d.png" % n), x=x, y=y,
            **({"from_": "0.5"} if n % 2 else {"to": "-0.5"}))
    for n, (name, _) in enumerate(themes + (("Any", False),)):
        logo = bench_disc(rng, 80, colour(), alpha=False).resize((300, 80))
        x, y = place(300)
        extra = {} if name == "Any" else {"target": name}
        tag("detail", name="logo", image=save(logo, "logo-%d.png" % n), x=x, y=y, **extra)
    for n, button in enumerate(buttons[:2]):
        tag("counter", name=button, x=20, y=20 + 30 * n, font=COUNTER_FONT, size=18, color="#ffffff",
            prefix=button.upper() + ": ")
    head = ['<?xml version="1.0" encoding="UTF-8"?>',
            "<!-- Drawn by tools/skingen/make_skins.py for the catalogue benchmark. -->",
            "<skin name=%s type=%s author=\"Tavrel bench\">" % (quoteattr("Bench %03d" % i), quoteattr(ctype))]
    with open(os.path.join(folder, "skin.xml"), "w", encoding="utf-8") as f:
        f.write("\n".join(head + lines + ["</skin>", ""]))


def main():
    if len(sys.argv) == 4 and sys.argv[1] == "--bench":
        make_bench_skins(sys.argv[2], int(sys.argv[3]))
        return
    make_nes()
    make_snes()
    make_n64()
    make_gamecube()
    make_classic()
    make_icon()
    for folder in sorted(os.listdir(SKINS_DIR)):
        path = os.path.join(SKINS_DIR, folder)
        if os.path.isdir(path):
            size = sum(os.path.getsize(os.path.join(path, f)) for f in os.listdir(path))
            print("%-20s %4d files %7d bytes" % (folder, len(os.listdir(path)), size))
    print("icon.png %d bytes" % os.path.getsize(ICON_PATH))


if __name__ == "__main__":
    main()
