#!/usr/bin/env python3
"""Draws the demo's emoji: an atlas texture, its index and the prototype emoji's skeleton data.

    demo/tools/make_emoji_assets.py        rewrites the files below from this script alone

Writes
  content-src/Emoji/emoji_atlas.png     256 x 256, a 4 x 4 grid of 64-pixel cells (8 used)
  content-src/Emoji/emoji.skel.json     one looping animation per emoji, "laugh" among them
  content/Resources/emoji.txt           the emoji index: a header, then id, name, code, x, y, size
                                        (texture coordinates of each cell's lower-left corner, v up)
The output is the same on every run (no time stamps, fixed compression level).
"""
import json
import math
import struct
import zlib
from pathlib import Path

DEMO = Path(__file__).resolve().parent.parent
ATLAS = 256
CELL = 64
GRID = ATLAS // CELL

# name, code point it stands for, face colour, animation length in seconds
EMOJI = [
    ("laugh", "U+1F602", (255, 204, 51), 1.2),
    ("smile", "U+1F642", (255, 214, 80), 1.0),
    ("wink", "U+1F609", (255, 196, 64), 0.8),
    ("cry", "U+1F622", (140, 190, 255), 1.5),
    ("cool", "U+1F60E", (255, 180, 40), 1.0),
    ("Love", "U+2764", (230, 40, 70), 0.9),
    ("luck", "U+1F340", (60, 170, 70), 1.6),
    ("Bingo", "U+1F3B1", (250, 120, 30), 1.1),
]


def coverage(distance):
    """Anti-aliased coverage of a shape from the signed distance (pixels, negative inside)."""
    return max(0.0, min(1.0, 0.5 - distance))


def circle(x, y, cx, cy, r):
    return math.hypot(x - cx, y - cy) - r


def heart(x, y):
    """Coverage of a heart filling the cell, from the classic implicit curve, sampled 4 x 4 per pixel."""
    inside = 0
    for sy in range(4):
        for sx in range(4):
            u = (x - 0.5 + (sx + 0.5) / 4 - 32) / 22.0
            v = (32 - (y - 0.5 + (sy + 0.5) / 4)) / 22.0 + 0.15
            if (u * u + v * v - 1) ** 3 - u * u * v ** 3 <= 0:
                inside += 1
    return inside / 16.0


def face(x, y, name):
    """Signed distances of the face's parts: (face, features); features are drawn dark."""
    body = circle(x, y, 32, 32, 27)
    eyes = min(circle(x, y, 23, 26, 4), circle(x, y, 41, 26, 4))
    if name == "wink":
        eyes = min(max(abs(y - 26) - 1.5, abs(x - 23) - 5), circle(x, y, 41, 26, 4))
    if name == "cool":
        eyes = min(max(abs(y - 26) - 5, abs(x - 32) - 18), max(abs(y - 22) - 1.5, abs(x - 32) - 22))
    if name == "cry":
        eyes = min(eyes, circle(x, y, 21, 35, 3))
    # Mouth: a ring segment; laugh opens it, cry turns it over.
    if name == "cry":
        ring = abs(circle(x, y, 32, 56, 12)) - 2
        mouth = max(ring, y - 50)
    else:
        radius = 14 if name == "laugh" else 12
        ring = circle(x, y, 32, 34, radius) if name == "laugh" else abs(circle(x, y, 32, 34, radius)) - 2
        mouth = max(ring, 38 - y)
    return body, min(eyes, mouth)


def clover(x, y):
    leaves = min(circle(x, y, 24, 24, 11), circle(x, y, 40, 24, 11), circle(x, y, 24, 40, 11),
                 circle(x, y, 40, 40, 11))
    stem = max(abs(x - y * 0.3 - 30) - 2, abs(y - 52) - 8)
    return min(leaves, stem)


def ball(x, y):
    body = circle(x, y, 32, 32, 27)
    spot = circle(x, y, 32, 30, 12)
    # A "B" in the spot: a bar and two bowls.
    bar = max(abs(x - 28) - 1.5, abs(y - 30) - 9)
    bowls = min(abs(circle(x, y, 31, 25.5, 4.5)) - 1.5, abs(circle(x, y, 31, 34.5, 4.5)) - 1.5)
    letter = min(bar, max(bowls, 29 - x))
    return body, spot, letter


def blend(under, colour, alpha):
    a = alpha * colour[3] / 255.0
    return tuple(round(under[k] * (1 - a) + colour[k] * a) for k in range(3)) + (
        round(min(255, under[3] + (255 - under[3]) * a)),)


def cell_pixel(name, tint, x, y):
    px = (0, 0, 0, 0)
    dark = (60, 40, 20, 255)
    if name == "Love":
        px = blend(px, tint + (255,), heart(x, y))
        px = blend(px, (255, 255, 255, 200), coverage(circle(x, y, 19, 21, 4)))
    elif name == "luck":
        px = blend(px, tint + (255,), coverage(clover(x, y)))
    elif name == "Bingo":
        body, spot, letter = ball(x, y)
        px = blend(px, tint + (255,), coverage(body))
        px = blend(px, (255, 255, 255, 255), coverage(spot))
        px = blend(px, dark, coverage(letter))
    else:
        body, features = face(x, y, name)
        px = blend(px, tint + (255,), coverage(body))
        px = blend(px, dark, coverage(abs(body) - 1.2))
        px = blend(px, dark, coverage(features) * coverage(body))
    return px


def atlas():
    pixels = [[(0, 0, 0, 0)] * ATLAS for _ in range(ATLAS)]
    for index, (name, _, tint, _) in enumerate(EMOJI):
        column, row = index % GRID, index // GRID
        for y in range(CELL):
            for x in range(CELL):
                # Sample at the pixel's centre.
                pixels[row * CELL + y][column * CELL + x] = cell_pixel(name, tint, x + 0.5, y + 0.5)
    return pixels


def png(pixels):
    raw = b"".join(b"\x00" + b"".join(bytes(p) for p in row) for row in pixels)

    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))

    header = struct.pack(">IIBBBBB", len(pixels[0]), len(pixels), 8, 6, 0, 0, 0)
    return b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + chunk(b"IDAT", zlib.compress(raw, 9)) + chunk(
        b"IEND", b"")


def index_text():
    lines = ["id\tname\tcode\tx\ty\tsize"]
    size = CELL / ATLAS
    for number, (name, code, _, _) in enumerate(EMOJI, start=1):
        column, row = (number - 1) % GRID, (number - 1) // GRID
        x = column * size
        y = 1 - (row + 1) * size  # rows count down from the top of the image, v up from its bottom
        lines.append(f"{number}\t{name}\t{code}\t{x:g}\t{y:g}\t{size:g}")
    return "\n".join(lines) + "\n"


def skeleton():
    return json.dumps({"animations": [{"name": name, "duration": seconds} for name, _, _, seconds in EMOJI]},
                      indent=2) + "\n"


def main():
    emoji = DEMO / "content-src" / "Emoji"
    resources = DEMO / "content" / "Resources"
    emoji.mkdir(parents=True, exist_ok=True)
    resources.mkdir(parents=True, exist_ok=True)
    (emoji / "emoji_atlas.png").write_bytes(png(atlas()))
    (emoji / "emoji.skel.json").write_text(skeleton())
    (resources / "emoji.txt").write_text(index_text())


if __name__ == "__main__":
    main()
