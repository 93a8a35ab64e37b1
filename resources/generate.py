#!/usr/bin/env python3
"""Draws Quellox's pictures, icons, cursor and sounds into resources/gen/.

Pure Python (zlib, struct, math): run `python3 resources/generate.py` after changing a
picture here; the output is committed so a build needs no Python.
"""
import math
import os
import struct
import zlib

OUT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "gen")

# 5x7 pixel font for the few Latin texts drawn into pictures.
FONT = {
    "A": ["01110", "10001", "10001", "11111", "10001", "10001", "10001"],
    "B": ["11110", "10001", "10001", "11110", "10001", "10001", "11110"],
    "C": ["01110", "10001", "10000", "10000", "10000", "10001", "01110"],
    "D": ["11110", "10001", "10001", "10001", "10001", "10001", "11110"],
    "E": ["11111", "10000", "10000", "11110", "10000", "10000", "11111"],
    "F": ["11111", "10000", "10000", "11110", "10000", "10000", "10000"],
    "G": ["01110", "10001", "10000", "10111", "10001", "10001", "01111"],
    "H": ["10001", "10001", "10001", "11111", "10001", "10001", "10001"],
    "I": ["01110", "00100", "00100", "00100", "00100", "00100", "01110"],
    "K": ["10001", "10010", "10100", "11000", "10100", "10010", "10001"],
    "L": ["10000", "10000", "10000", "10000", "10000", "10000", "11111"],
    "M": ["10001", "11011", "10101", "10101", "10001", "10001", "10001"],
    "N": ["10001", "11001", "10101", "10011", "10001", "10001", "10001"],
    "O": ["01110", "10001", "10001", "10001", "10001", "10001", "01110"],
    "P": ["11110", "10001", "10001", "11110", "10000", "10000", "10000"],
    "Q": ["01110", "10001", "10001", "10001", "10101", "10010", "01101"],
    "R": ["11110", "10001", "10001", "11110", "10100", "10010", "10001"],
    "S": ["01111", "10000", "10000", "01110", "00001", "00001", "11110"],
    "T": ["11111", "00100", "00100", "00100", "00100", "00100", "00100"],
    "U": ["10001", "10001", "10001", "10001", "10001", "10001", "01110"],
    "W": ["10001", "10001", "10001", "10101", "10101", "10101", "01010"],
    "X": ["10001", "10001", "01010", "00100", "01010", "10001", "10001"],
    "Z": ["11111", "00001", "00010", "00100", "01000", "10000", "11111"],
    "-": ["00000", "00000", "00000", "11111", "00000", "00000", "00000"],
    " ": ["00000"] * 7,
}


class Canvas:
    """RGBA picture with straight (not premultiplied) alpha."""

    def __init__(self, w, h, fill=(0, 0, 0, 0)):
        self.w, self.h = w, h
        self.px = [list(fill) for _ in range(w * h)]

    def blend(self, x, y, c, a=1.0):
        if not (0 <= x < self.w and 0 <= y < self.h):
            return
        r, g, b = c[:3]
        ca = (c[3] / 255.0 if len(c) > 3 else 1.0) * a
        if ca <= 0:
            return
        d = self.px[y * self.w + x]
        da = d[3] / 255.0
        oa = ca + da * (1 - ca)
        if oa <= 0:
            return
        for i, v in enumerate((r, g, b)):
            d[i] = int(round((v * ca + d[i] * da * (1 - ca)) / oa))
        d[3] = int(round(oa * 255))

    def rect(self, x0, y0, x1, y1, c):
        for y in range(max(0, y0), min(self.h, y1)):
            for x in range(max(0, x0), min(self.w, x1)):
                self.blend(x, y, c)

    def vgradient(self, x0, y0, x1, y1, top, bottom):
        for y in range(max(0, y0), min(self.h, y1)):
            t = (y - y0) / max(1, y1 - y0 - 1)
            c = tuple(int(top[i] + (bottom[i] - top[i]) * t) for i in range(3)) + (255,)
            for x in range(max(0, x0), min(self.w, x1)):
                self.blend(x, y, c)

    def round_rect(self, x0, y0, x1, y1, r, c, top=None):
        """Filled rounded rectangle, anti-aliased corners; top gives a vertical gradient."""
        for y in range(y0, y1):
            if top is not None:
                t = (y - y0) / max(1, y1 - y0 - 1)
                col = tuple(int(top[i] + (c[i] - top[i]) * t) for i in range(3)) + (c[3] if len(c) > 3 else 255,)
            else:
                col = c
            for x in range(x0, x1):
                cx = min(max(x + 0.5, x0 + r), x1 - r)
                cy = min(max(y + 0.5, y0 + r), y1 - r)
                d = math.hypot(x + 0.5 - cx, y + 0.5 - cy)
                a = min(1.0, max(0.0, r - d + 0.5)) if r > 0 else 1.0
                self.blend(x, y, col, a)

    def circle(self, cx, cy, r, c, width=None):
        for y in range(int(cy - r - 2), int(cy + r + 3)):
            for x in range(int(cx - r - 2), int(cx + r + 3)):
                d = math.hypot(x + 0.5 - cx, y + 0.5 - cy)
                if width is None:
                    a = min(1.0, max(0.0, r - d + 0.5))
                else:
                    a = min(1.0, max(0.0, width / 2 - abs(d - r) + 0.5))
                self.blend(x, y, c, a)

    def line(self, x0, y0, x1, y1, c, width=1.0):
        n = int(max(abs(x1 - x0), abs(y1 - y0)) * 2) + 1
        for i in range(n + 1):
            t = i / n
            self.circle(x0 + (x1 - x0) * t, y0 + (y1 - y0) * t, width / 2, c)

    def text(self, s, x, y, c, scale=1):
        for ch in s.upper():
            g = FONT[ch]
            for gy, row in enumerate(g):
                for gx, bit in enumerate(row):
                    if bit == "1":
                        self.rect(x + gx * scale, y + gy * scale, x + (gx + 1) * scale, y + (gy + 1) * scale, c)
            x += 6 * scale

    @staticmethod
    def text_width(s, scale=1):
        return len(s) * 6 * scale - scale

    def text_centred(self, s, c, scale=1, dy=0):
        self.text(s, (self.w - self.text_width(s, scale)) // 2, (self.h - 7 * scale) // 2 + dy, c, scale)


def png(canvas):
    raw = bytearray()
    for y in range(canvas.h):
        raw.append(0)
        for x in range(canvas.w):
            raw.extend(canvas.px[y * canvas.w + x])

    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF)

    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", canvas.w, canvas.h, 8, 6, 0, 0, 0)) +
            chunk(b"IDAT", zlib.compress(bytes(raw), 9)) + chunk(b"IEND", b""))


def dib32(canvas):
    """Icon image: BITMAPINFOHEADER (double height), BGRA bottom-up, AND mask."""
    w, h = canvas.w, canvas.h
    hdr = struct.pack("<IiiHHIIiiII", 40, w, h * 2, 1, 32, 0, 0, 0, 0, 0, 0)
    body = bytearray()
    for y in reversed(range(h)):
        for x in range(w):
            r, g, b, a = canvas.px[y * w + x]
            body.extend((b, g, r, a))
    stride = ((w + 31) // 32) * 4
    mask = bytearray()
    for y in reversed(range(h)):
        row = bytearray(stride)
        for x in range(w):
            if canvas.px[y * w + x][3] == 0:
                row[x // 8] |= 0x80 >> (x % 8)
        mask.extend(row)
    return hdr + bytes(body) + bytes(mask)


def ico(canvases):
    head = struct.pack("<HHH", 0, 1, len(canvases))
    images = [dib32(c) for c in canvases]
    offset = 6 + 16 * len(canvases)
    entries = b""
    for c, img in zip(canvases, images):
        entries += struct.pack("<BBBBHHII", c.w % 256, c.h % 256, 0, 0, 1, 32, len(img), offset)
        offset += len(img)
    return head + entries + b"".join(images)


VGA16 = [(0, 0, 0), (128, 0, 0), (0, 128, 0), (128, 128, 0), (0, 0, 128), (128, 0, 128), (0, 128, 128),
         (192, 192, 192), (128, 128, 128), (255, 0, 0), (0, 255, 0), (255, 255, 0), (0, 0, 255), (255, 0, 255),
         (0, 255, 255), (255, 255, 255)]


def bmp4(rows):
    """16-colour bitmap from rows of palette indices (top row first)."""
    h, w = len(rows), len(rows[0])
    stride = ((w * 4 + 31) // 32) * 4
    body = bytearray()
    for row in reversed(rows):
        line = bytearray(stride)
        for x, v in enumerate(row):
            line[x // 2] |= v << (4 if x % 2 == 0 else 0)
        body.extend(line)
    pal = b"".join(struct.pack("<BBBB", b, g, r, 0) for r, g, b in VGA16)
    info = struct.pack("<IiiHHIIiiII", 40, w, h, 1, 4, 0, len(body), 2835, 2835, 16, 16)
    off = 14 + len(info) + len(pal)
    return struct.pack("<2sIHHI", b"BM", off + len(body), 0, 0, off) + info + pal + bytes(body)


def wave(seconds, tone):
    rate = 44100
    n = int(rate * seconds)
    data = bytearray()
    for i in range(n):
        t = i / rate
        v = tone(t) * min(1.0, t / 0.01) * min(1.0, (seconds - t) / 0.05)
        data += struct.pack("<h", int(max(-1.0, min(1.0, v)) * 20000))
    fmt = struct.pack("<HHIIHH", 1, 1, rate, rate * 2, 2, 16)
    body = b"WAVE" + b"fmt " + struct.pack("<I", len(fmt)) + fmt + b"data" + struct.pack("<I", len(data)) + bytes(data)
    return b"RIFF" + struct.pack("<I", len(body)) + body


def save(name, data):
    with open(os.path.join(OUT, name), "wb") as f:
        f.write(data)


# Colours of the skin.
NAVY_TOP = (22, 64, 120)
NAVY_BOTTOM = (34, 98, 168)
BODY = (240, 244, 249)
ACCENT = (255, 153, 0)
WHITE = (255, 255, 255, 255)


def shield(c, x0, y0, s, fill, edge=None):
    """The program's mark: a shield with a cross through a small window."""
    w, h = s, s
    for y in range(h):
        t = y / h
        half = w / 2 * (1.0 if t < 0.55 else max(0.0, 1 - (t - 0.55) / 0.45))
        for x in range(w):
            d = half - abs(x + 0.5 - w / 2)
            a = min(1.0, max(0.0, d + 0.5))
            if a > 0:
                c.blend(x0 + x, y0 + y, fill, a)
    if edge:
        k = s / 24.0
        c.rect(int(x0 + 6 * k), int(y0 + 6 * k), int(x0 + 18 * k), int(y0 + 14 * k), edge)
        c.rect(int(x0 + 7 * k), int(y0 + 8 * k), int(x0 + 17 * k), int(y0 + 13 * k), fill)
        c.line(x0 + 8 * k, y0 + 15 * k, x0 + 16 * k, y0 + 21 * k, (220, 40, 40, 255), max(1.5, 2 * k))
        c.line(x0 + 16 * k, y0 + 15 * k, x0 + 8 * k, y0 + 21 * k, (220, 40, 40, 255), max(1.5, 2 * k))


def main_icon(size):
    c = Canvas(size, size)
    c.round_rect(0, 0, size, size, size * 0.2, NAVY_BOTTOM + (255,), top=(60, 140, 220))
    m = max(1, size // 8)
    shield(c, m, m, size - 2 * m, WHITE, edge=NAVY_TOP + (255,))
    return c


def background():
    c = Canvas(652, 435, BODY + (255,))
    c.vgradient(0, 0, 652, 106, NAVY_TOP, NAVY_BOTTOM)
    # a faint wave across the title band
    for x in range(652):
        yw = 84 + 10 * math.sin(x / 60.0)
        for y in range(int(yw), 106):
            c.blend(x, y, (255, 255, 255), 0.06)
    c.rect(0, 106, 652, 108, (20, 55, 100, 255))
    # right column: light at the top, a dark card behind the update button and its note
    c.rect(441, 108, 652, 404, (248, 250, 252, 255))
    c.round_rect(449, 338, 644, 402, 6, (40, 64, 96, 255), top=(52, 80, 118))
    # bottom bar
    c.rect(0, 404, 652, 435, (232, 237, 243, 255))
    return c


def title():
    c = Canvas(302, 25)
    c.text("QUELLOX POPUP BLOCKER", 1, 3, (0, 0, 0, 90), 2)
    c.text("QUELLOX POPUP BLOCKER", 0, 2, WHITE, 2)
    return c


def grid():
    c = Canvas(112, 29)
    c.round_rect(0, 0, 112, 29, 5, (10, 30, 60, 200))
    for i in range(4):
        c.round_rect(4 + 28 * i - 1, 4, 4 + 28 * i + 19, 26, 3, (0, 0, 0, 160))
    return c


SEGMENTS = {
    "0": "abcdef", "1": "bc", "2": "abdeg", "3": "abcdg", "4": "bcfg",
    "5": "acdfg", "6": "acdefg", "7": "abc", "8": "abcdefg", "9": "abcdfg",
}


def digit(d):
    c = Canvas(18, 20)
    col = (255, 190, 60, 255)
    x0, x1, y0, ym, y1, t = 4, 14, 2, 10, 18, 2
    seg = {
        "a": (x0 + 1, y0, x1 - 1, y0 + t), "g": (x0 + 1, ym - 1, x1 - 1, ym + 1), "d": (x0 + 1, y1 - t, x1 - 1, y1),
        "f": (x0 - 1, y0 + 1, x0 + 1, ym), "b": (x1 - 1, y0 + 1, x1 + 1, ym),
        "e": (x0 - 1, ym, x0 + 1, y1 - 1), "c": (x1 - 1, ym, x1 + 1, y1 - 1),
    }
    for s in "abcdefg":
        if s not in SEGMENTS[d]:
            c.rect(*seg[s], (255, 190, 60, 28))
    for s in SEGMENTS[d]:
        c.rect(*seg[s], col)
    return c


def caption_button(kind, look):
    c = Canvas(27, 27)
    bg = {"normal": None, "hover": (255, 255, 255, 50), "pressed": (0, 0, 0, 70)}[look]
    if kind == "close" and look != "normal":
        bg = (215, 50, 50, 230) if look == "hover" else (170, 30, 30, 240)
    if bg:
        c.rect(0, 0, 27, 27, bg)
    if kind == "close":
        c.line(9, 9, 18, 18, WHITE, 1.6)
        c.line(18, 9, 9, 18, WHITE, 1.6)
    else:
        c.rect(8, 16, 19, 18, WHITE)
    return c


def switch(on, look):
    c = Canvas(70, 25)
    base = (46, 170, 90) if on else (170, 176, 184)
    light = {"normal": 0, "hover": 22, "pressed": -20}[look]
    fill = tuple(max(0, min(255, v + light)) for v in base) + (255,)
    top = tuple(max(0, min(255, v + light + 25)) for v in base)
    c.round_rect(0, 0, 70, 25, 12.5, fill, top=top)
    knob_x = 57 if on else 13
    c.circle(knob_x, 12.5, 10, (0, 0, 0, 40))
    c.circle(knob_x, 12, 10, WHITE)
    label = "ON" if on else "OFF"
    tx = 10 if on else 28
    c.text(label, tx, 7, WHITE if on else (90, 96, 104, 255), 1 if not on else 2)
    return c


def share(service, look):
    c = Canvas(190, 44)
    base = (214, 58, 50) if service == "weibo" else (240, 170, 30)
    light = {"normal": 0, "hover": 20, "pressed": -22}[look]
    fill = tuple(max(0, min(255, v + light)) for v in base) + (255,)
    top = tuple(max(0, min(255, v + light + 30)) for v in base)
    c.round_rect(1, 1, 189, 43, 6, fill, top=top)
    # service mark: a round badge
    c.circle(24, 22, 13, WHITE)
    if service == "weibo":
        c.circle(24, 23, 7, fill)
        c.circle(25, 24, 3, WHITE)
    else:
        for k in range(5):
            ang = -math.pi / 2 + k * 2 * math.pi / 5
            c.line(24, 22, 24 + 9 * math.cos(ang), 22 + 9 * math.sin(ang), fill, 3)
    c.text("WEIBO" if service == "weibo" else "QZONE", 52, 8, WHITE, 2)
    c.text("SHARE", 52, 27, (255, 255, 255, 200), 1)
    return c


def update_button(look):
    c = Canvas(172, 34)
    if look == "disabled":
        c.round_rect(0, 0, 172, 34, 5, (150, 156, 164, 255), top=(178, 184, 190))
        return c
    base = {"normal": (255, 140, 0), "hover": (255, 165, 40), "pressed": (215, 110, 0)}[look]
    top = tuple(min(255, v + 40) for v in base)
    c.round_rect(0, 0, 172, 34, 5, base + (255,), top=top)
    return c


def update_icon():
    c = Canvas(16, 16)
    c.circle(8, 8, 6, WHITE, width=2)
    c.rect(7, 0, 16, 7, (0, 0, 0, 0))
    for y in range(8):
        for x in range(8):
            c.px[y * 16 + 8 + x] = [0, 0, 0, 0]
    c.line(8, 2, 14, 2, WHITE, 2)
    c.line(14, 2, 14, 8, WHITE, 2)
    return c


def report_picture():
    """A stand-in for the account's QR code on the report page."""
    c = Canvas(193, 189, WHITE)
    seed = 7
    cell = 7
    n = 25
    ox, oy = (193 - n * cell) // 2, (189 - n * cell) // 2
    for y in range(n):
        for x in range(n):
            seed = (seed * 1103515245 + 12345) & 0x7FFFFFFF
            if (seed >> 16) & 1:
                c.rect(ox + x * cell, oy + y * cell, ox + (x + 1) * cell, oy + (y + 1) * cell, (30, 30, 30, 255))
    for fx, fy in ((0, 0), (n - 7, 0), (0, n - 7)):
        px, py = ox + fx * cell, oy + fy * cell
        c.rect(px, py, px + 7 * cell, py + 7 * cell, (30, 30, 30, 255))
        c.rect(px + cell, py + cell, px + 6 * cell, py + 6 * cell, WHITE)
        c.rect(px + 2 * cell, py + 2 * cell, px + 5 * cell, py + 5 * cell, (30, 30, 30, 255))
    shield(c, 193 // 2 - 14, 189 // 2 - 14, 28, NAVY_BOTTOM + (255,), edge=WHITE)
    return c


def glyph(kind):
    c = Canvas(16, 16)
    if kind == "add":
        c.rect(7, 2, 9, 14, (30, 140, 60, 255))
        c.rect(2, 7, 14, 9, (30, 140, 60, 255))
    elif kind == "delete":
        c.line(3, 3, 12, 12, (200, 40, 40, 255), 2.2)
        c.line(12, 3, 3, 12, (200, 40, 40, 255), 2.2)
    else:
        c.line(3, 13, 12, 4, (40, 90, 170, 255), 3)
        c.line(2.5, 13.5, 4, 12, (60, 60, 60, 255), 1.5)
    return c


def picker_rows(with_cross):
    """16-colour window icon: grey frame, blue caption bar, white client, optional crosshair."""
    rows = [[8] * 32 for _ in range(32)]
    for y in range(32):
        for x in range(32):
            if x in (1, 30) or y in (1, 30):
                rows[y][x] = 0
            elif 2 <= x <= 29 and 2 <= y <= 7:
                rows[y][x] = 4
            elif 2 <= x <= 29 and 8 <= y <= 29:
                rows[y][x] = 15
            else:
                rows[y][x] = 7
    if with_cross:
        cx, cy = 15, 18
        for y in range(32):
            for x in range(32):
                d = math.hypot(x - cx, y - cy)
                if abs(d - 7) < 0.7:
                    rows[y][x] = 0
        for k in range(-9, 10):
            if abs(k) > 1:
                if 8 <= cy + k <= 29:
                    rows[cy + k][cx] = 0
                if 2 <= cx + k <= 29:
                    rows[cy][cx + k] = 0
        rows[cy][cx] = 9
    return rows


def cursor():
    """32x32 monochrome crosshair in a circle; hot spot 15,16."""
    w = h = 32
    cx, cy = 15, 16
    ink = [[False] * w for _ in range(h)]
    for y in range(h):
        for x in range(w):
            d = math.hypot(x - cx, y - cy)
            if abs(d - 10) < 0.75:
                ink[y][x] = True
    for k in range(-14, 15):
        if abs(k) > 2:
            if 0 <= cy + k < h:
                ink[cy + k][cx] = True
            if 0 <= cx + k < w:
                ink[cy][cx + k] = True
    ink[cy][cx] = True
    stride = 4
    xor_rows, and_rows = bytearray(), bytearray()
    for y in reversed(range(h)):
        xr, ar = bytearray(stride), bytearray(b"\xff" * stride)
        for x in range(w):
            if ink[y][x]:
                ar[x // 8] &= ~(0x80 >> (x % 8)) & 0xFF  # black ink: AND 0, XOR 0
        xor_rows += xr
        and_rows += ar
    info = struct.pack("<IiiHHIIiiII", 40, w, h * 2, 1, 1, 0, 0, 0, 0, 2, 2)
    pal = struct.pack("<BBBBBBBB", 0, 0, 0, 0, 255, 255, 255, 0)
    img = info + pal + bytes(xor_rows) + bytes(and_rows)
    head = struct.pack("<HHH", 0, 2, 1) + struct.pack("<BBBBHHII", w, h, 2, 0, cx, cy, len(img), 22)
    return head + img


def timgbtn():
    rows = [[7] * 28 for _ in range(28)]
    for y in range(28):
        for x in range(28):
            if x in (0, 27) or y in (0, 27):
                rows[y][x] = 0 if (x == 27 or y == 27) else 15
            elif 4 <= x <= 23 and 6 <= y <= 21:
                rows[y][x] = 12 if y < 12 else 14
    return bmp4(rows)


def main():
    os.makedirs(OUT, exist_ok=True)
    save("mainicon.ico", ico([main_icon(s) for s in (96, 64, 48, 32, 16)]))
    save("curfocus.cur", cursor())
    save("imgdrag_focus.bmp", bmp4(picker_rows(True)))
    save("imgdrag_empty.bmp", bmp4(picker_rows(False)))
    save("timgbtn.bmp", timgbtn())
    for d in "0123456789":
        save("num%s.png" % d, png(digit(d)))
    save("musselecttarget.wav",
         wave(0.8, lambda t: 0.6 * math.sin(2 * math.pi * (660 + 220 * min(t, 0.2) / 0.2) * t) * math.exp(-2.5 * t)))
    save("muslockclose.wav", wave(0.06, lambda t: math.sin(2 * math.pi * 440 * t) * 0.5))
    save("muslockopen.wav", wave(0.06, lambda t: math.sin(2 * math.pi * 880 * t) * 0.5))
    save("background.png", png(background()))
    logo = Canvas(24, 24)
    shield(logo, 0, 0, 24, WHITE, edge=NAVY_TOP + (255,))
    save("logo.png", png(logo))
    big = Canvas(52, 48)
    shield(big, 3, 0, 46, (255, 255, 255, 255), edge=NAVY_BOTTOM + (255,))
    save("bigicon.png", png(big))
    save("title.png", png(title()))
    save("grid.png", png(grid()))
    vdiv = Canvas(2, 338)
    vdiv.rect(0, 0, 1, 338, (205, 212, 222, 255))
    vdiv.rect(1, 0, 2, 338, (255, 255, 255, 255))
    save("divider_v.png", png(vdiv))
    for name, w in (("divider_h.png", 209), ("divider_bottom.png", 660)):
        hdiv = Canvas(w, 2)
        hdiv.rect(0, 0, w, 1, (205, 212, 222, 255))
        hdiv.rect(0, 1, w, 2, (255, 255, 255, 255))
        save(name, png(hdiv))
    for kind in ("close", "min"):
        for look in ("normal", "hover", "pressed"):
            save("btn_%s_%s.png" % (kind, look), png(caption_button(kind, look)))
    for on in (True, False):
        for look in ("normal", "hover", "pressed"):
            save("switch_%s_%s.png" % ("on" if on else "off", look), png(switch(on, look)))
    for service in ("weibo", "qzone"):
        for look in ("normal", "hover", "pressed"):
            save("share_%s_%s.png" % (service, look), png(share(service, look)))
    for look in ("normal", "hover", "pressed", "disabled"):
        save("update_%s.png" % look, png(update_button(look)))
    save("update_icon.png", png(update_icon()))
    save("report.png", png(report_picture()))
    for kind in ("add", "delete", "modify"):
        save("glyph_%s.ico" % kind, ico([glyph(kind)]))


if __name__ == "__main__":
    main()
