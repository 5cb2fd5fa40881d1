#!/usr/bin/env python3
"""Writes the demo's screens (templates) and sounds from this script alone.

    demo/tools/make_screens.py        rewrites the files below

Writes, under content-src/:
  Download/DownloadPanel.template.json  the update screen: title, progress bar, file and byte counts
  Login/LoginPanel.template.json        the player's name and the play button
  Lobby/LobbyPanel.template.json        coins, the recycling list of bingo halls, a row template, settings
  Settings/SettingsPanel.template.json  music and effects switches
  Card/CardPanel.template.json          the called ball, the 5 x 5 card, the bingo button, the chat
  Scratch/ScratchPanel.template.json    the winner's scratch card
  Scratch/cover.png, Cover.sprite.json  its silver cover, 700 x 400 (one texture pixel per element unit)
  Sounds/*.wav                          music loop, call, mark, win and scratch effects (16-bit mono)
The output is the same on every run.
"""
import json
import math
import struct
import zlib
from pathlib import Path

DEMO = Path(__file__).resolve().parent.parent
SRC = DEMO / "content-src"
FONT = {"asset": "DejaVuSans", "type": "font", "bundle": "common.qab"}
PANEL = {"asset": "Panel", "type": "sprite", "bundle": "common.qab"}
DISC = {"asset": "Disc", "type": "sprite", "bundle": "common.qab"}

NAVY = [0.09, 0.11, 0.22, 1]
INK = [0.12, 0.13, 0.22, 1]
WHITE = [1, 1, 1, 1]
GOLD = [1, 0.82, 0.25, 1]
GREEN = [0.3, 0.75, 0.4, 1]
PAPER = [0.93, 0.94, 1, 1]
SOFT = [0.75, 0.8, 0.95, 1]


def node(name, pos=(0, 0), size=(100, 100), comps=(), children=(), anchor=(0.5, 0.5), pivot=(0.5, 0.5),
         active=True, stretch=False):
    rect = {"anchorMin": [0, 0] if stretch else list(anchor), "anchorMax": [1, 1] if stretch else list(anchor),
            "pivot": list(pivot), "sizeDelta": [0, 0] if stretch else list(size), "anchoredPosition": list(pos)}
    out = {"name": name, "layer": "UI", "rect": rect, "components": list(comps), "children": list(children)}
    if not active:
        out["active"] = False
    return out


def image(color, sprite=None, raycast=False, sliced=False):
    fields = {"color": color, "raycastTarget": raycast}
    if sprite:
        fields["sprite"] = sprite
    if sliced:
        fields["type"] = "Sliced"
    return {"class": "UI.Image", "fields": fields}


def text(value, size, color=WHITE, align="MiddleCenter", cls="UI.Text"):
    return {"class": cls, "fields": {"font": FONT, "fontSize": size, "color": color, "alignment": align,
                                     "text": value}}


def label(name, value, pos, size, font, color=WHITE, align="MiddleCenter", cls="UI.Text", **kw):
    return node(name, pos, size, [text(value, font, color, align, cls)], **kw)


def shade(color, factor):
    return [min(1, c * factor) for c in color[:3]] + [1]


def button(name, caption, pos, size, color=GREEN, font=40, sprite=PANEL, under=(), caption_color=WHITE):
    # The button paints its image in the colour of its state.
    press = {"class": "UI.PushButton", "fields": {"normalColor": color, "highlightedColor": shade(color, 1.12),
                                                  "pressedColor": shade(color, 0.8), "disabledColor": color}}
    return node(name, pos, size, [image(color, sprite, True, sprite is PANEL), press],
                list(under) + [label("Label", caption, (0, 0), size, font, caption_color)])


def card_box(name, pos, size, color, children=()):
    return node(name, pos, size, [image(color, PANEL, False, True)], children)


def screen(name, children, order=0, channels=0):
    canvas = {"class": "UI.Canvas", "fields": {"sortingOrder": order}} if order else {"class": "UI.Canvas",
                                                                                     "fields": {}}
    if channels:
        canvas["fields"]["additionalShaderChannels"] = channels
    root = node(name, (0, 0), (100, 100), [canvas],
                [node("Background", stretch=True, comps=[image(NAVY, raycast=True)])] + children)
    return {"version": 1, "root": root}


def write(path, document):
    path.parent.mkdir(parents=True, exist_ok=True)
    path.write_text(json.dumps(document, indent=1) + "\n")


def header(title):
    return card_box("Header", (0, 850), (1040, 180), [0.25, 0.3, 0.62, 1], [
        label("Title", "<b>%s</b>" % title, (-220, 0), (560, 120), 72, align="MiddleLeft"),
        node("Coin", (250, 0), (90, 90), [image(GOLD, DISC)]),
        label("Coins", "0", (400, 0), (220, 90), 48, align="MiddleLeft"),
    ])


def download():
    bar = node("Bar", (0, 0), (0, 60), [image(GREEN, PANEL, False, True)], anchor=(0, 0.5), pivot=(0, 0.5))
    progress = node("Progress", (0, -10), (760, 60), [image([0.14, 0.17, 0.33, 1], PANEL, False, True),
                                                       {"class": "ProgressBar", "fields": {"barType": "Extend"}}],
                    [bar])
    return screen("Download", [
        node("Logo", (0, 420), (260, 260), [image(GOLD, DISC)], [label("Letter", "<b>B</b>", (0, 0), (260, 260), 150, INK)]),
        label("Title", "Corvix Bingo", (0, 180), (1000, 140), 96),
        card_box("Card", (0, -120), (860, 360), [0.2, 0.24, 0.45, 1], [
            label("Status", "Bringing the game up to date", (0, 110), (800, 80), 46),
            progress,
            label("File", "checking the content server", (0, -85), (800, 50), 32, SOFT),
            label("Bytes", "", (0, -135), (800, 50), 32, SOFT),
        ]),
        label("Version", "built-in content version 1", (0, -880), (1000, 60), 30, [0.6, 0.65, 0.8, 1]),
    ], order=10)


def login():
    return screen("Login", [
        node("Logo", (0, 500), (220, 220), [image(GOLD, DISC)], [label("Letter", "<b>B</b>", (0, 0), (220, 220), 130, INK)]),
        label("Title", "Welcome to Corvix Bingo", (0, 300), (1000, 120), 64),
        card_box("Form", (0, -40), (860, 420), [0.2, 0.24, 0.45, 1], [
            label("Prompt", "Your player name", (0, 130), (800, 60), 40, SOFT),
            card_box("Name", (0, 40), (700, 90), PAPER, [label("Text", "", (0, 0), (660, 90), 46, INK)]),
            button("Play", "<b>Play</b>", (0, -100), (360, 110), GREEN, 52),
        ]),
        label("Status", "", (0, -400), (1000, 60), 34, SOFT),
    ], order=5)


def lobby():
    row = node("RoomRow", (0, 0), (1000, 200), [image(PAPER, PANEL, False, True),
                                                 {"class": "RecurWrapScrollItem", "fields": {}}], [
        node("Ball", (-390, 0), (140, 140), [image([0.95, 0.35, 0.35, 1], DISC)],
             [label("Number", "<b>1</b>", (0, 0), (140, 140), 56)]),
        label("Name", "Hall", (-40, 40), (520, 64), 44, INK, "MiddleLeft"),
        label("Players", "0 players", (-20, -30), (560, 50), 28, [0.35, 0.38, 0.5, 1], "MiddleLeft"),
        button("Join", "<b>Join</b>", (370, 0), (200, 90), GREEN, 38),
    ], anchor=(0.5, 1), pivot=(0.5, 1), active=False)
    content = node("Content", (0, 0), (1000, 0), anchor=(0.5, 1), pivot=(0.5, 1))
    rooms = node("Rooms", (0, 0), (1000, 1260), [image([0.13, 0.16, 0.32, 1], PANEL, True, True),
                                                   {"class": "RecurWrapScroll", "fields": {"vertical": True,
                                                                                           "fSpacing": 20}}],
                 [content, row])
    return screen("Lobby", [
        header("Lobby"),
        button("SettingsButton", "Settings", (400, 700), (220, 80), [0.4, 0.45, 0.75, 1], 34),
        label("Who", "", (-200, 700), (600, 70), 36, SOFT, "MiddleLeft"),
        rooms,
        card_box("Footer", (0, -850), (1040, 160), [0.25, 0.3, 0.62, 1],
                 [label("Hint", "Pick a hall to play", (0, 0), (1000, 100), 44)]),
    ])


def switch(name, caption, y):
    return card_box(name, (0, y), (800, 160), PAPER, [
        label("Caption", caption, (-120, 0), (500, 80), 48, INK, "MiddleLeft"),
        button("Toggle", "On", (250, 0), (220, 100), GREEN, 44),
    ])


def settings():
    return screen("Settings", [
        label("Title", "<b>Settings</b>", (0, 600), (1000, 120), 80),
        switch("Music", "Music", 250),
        switch("Effects", "Sound effects", 50),
        button("Close", "<b>Done</b>", (0, -250), (360, 110), [0.4, 0.45, 0.75, 1], 48),
    ], order=20)


def card():
    cells = []
    size = 168
    for i in range(25):
        row, col = divmod(i, 5)
        pos = ((col - 2) * (size + 12), (2 - row) * (size + 12))
        cells.append(button("Cell%d" % (i + 1), "", pos, (size, size), PAPER, 60, caption_color=INK, under=[
            node("Dab", (0, 0), (140, 140), [image([0.98, 0.55, 0.6, 1], DISC)], active=False)]))
    letters = [label("L%d" % i, "<b>%s</b>" % c, ((i - 2) * 180, 0), (168, 80), 60, GOLD)
               for i, c in enumerate("BINGO")]
    chat = card_box("Chat", (0, -720), (1040, 330), [0.16, 0.19, 0.38, 1], [
        node("Lines", (0, 55), (1000, 200), [dict(text("", 32, WHITE, "LowerLeft", "EmojiText"), fields=dict(
            text("", 32, WHITE, "LowerLeft")["fields"],
            material={"asset": "EmojiText", "type": "material", "bundle": "emoji.qab"}))]),
        button("Luck", "luck", (-380, -115), (200, 70), [0.4, 0.45, 0.75, 1], 30),
        button("Wave", "hello", (-160, -115), (200, 70), [0.4, 0.45, 0.75, 1], 30),
        button("Love", "love", (60, -115), (200, 70), [0.4, 0.45, 0.75, 1], 30),
        button("Cool", "cool", (280, -115), (200, 70), [0.4, 0.45, 0.75, 1], 30),
    ])
    return screen("Card", [
        card_box("Header", (0, 850), (1040, 180), [0.25, 0.3, 0.62, 1], [
            label("Room", "Hall", (-200, 30), (600, 80), 54, align="MiddleLeft"),
            label("Status", "", (-200, -40), (600, 60), 32, SOFT, "MiddleLeft"),
            node("Ball", (380, 0), (150, 150), [image([0.95, 0.35, 0.35, 1], DISC)],
                 [label("Number", "", (0, 0), (150, 150), 64)]),
        ]),
        node("Letters", (0, 670), (1000, 80), children=letters),
        node("Grid", (0, 170), (900, 900), [image(NAVY, PANEL, False, True)], cells),
        button("Bingo", "<b>BINGO!</b>", (0, -400), (520, 130), [0.95, 0.45, 0.2, 1], 64),
        chat,
        button("Leave", "Lobby", (400, -400), (200, 90), [0.4, 0.45, 0.75, 1], 36),
    ], channels=1)  # uv1 carries the chat's emoji cells


def scratch():
    # The cover hides the prize; the finger clears it where it passes.
    cover = node("Cover", (0, 0), (700, 400), [image(WHITE, {"asset": "Cover", "type": "sprite"}),
                                               {"class": "ScratchReceiver",
                                                "fields": {"radius": 50, "fillThreshold": 0.55}}])
    return screen("Scratch", [
        label("Title", "<b>BINGO!</b>", (0, 650), (1000, 160), 120, GOLD),
        label("Reward", "", (0, 470), (1000, 80), 48),
        card_box("Ticket", (0, 50), (820, 520), PAPER, [
            label("Prize", "", (0, 0), (700, 400), 72, INK),
            cover,
            node("Scratcher", (0, 0), (700, 400), [image([1, 1, 1, 0], raycast=True),
                                                   {"class": "ScreenScratcher", "fields": {"lerpStep": 8}}]),
        ]),
        label("Bonus", "Scratch the card for a bonus", (0, -330), (1000, 70), 40, SOFT),
        button("Collect", "<b>Collect</b>", (0, -520), (400, 120), GREEN, 54),
    ], order=30)


def png(path, width, height, pixel):
    raw = bytearray()
    for y in range(height):
        raw.append(0)
        for x in range(width):
            raw += bytes(pixel(x, y))
    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))
    header = struct.pack(">IIBBBBB", width, height, 8, 6, 0, 0, 0)
    path.write_bytes(b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + chunk(b"IDAT", zlib.compress(bytes(raw), 9)) +
                     chunk(b"IEND", b""))


def cover(x, y):
    """Silver foil: a soft diagonal sheen, fine stripes and a ring of small stars."""
    sheen = 0.5 + 0.5 * math.sin((x + y) / 90.0)
    stripe = 0.06 if (x + 2 * y) // 6 % 2 else 0.0
    base = 150 + 60 * sheen + 255 * stripe
    star = 0
    for k in range(5):
        cx, cy = 110 + k * 120, 200
        d = math.hypot(x - cx, y - cy)
        if d < 34:
            angle = math.atan2(y - cy, x - cx)
            if d < 16 + 14 * abs(math.cos(2.5 * angle)):
                star = 1
    if star:
        return (232, 190, 70, 255)
    v = int(min(255, base))
    return (v, v, min(255, v + 12), 255)


def wav(path, seconds, voice, rate=22050):
    frames = bytearray()
    count = int(seconds * rate)
    for i in range(count):
        t = i / rate
        sample = max(-1.0, min(1.0, voice(t)))
        frames += struct.pack("<h", int(sample * 32000))
    header = b"RIFF" + struct.pack("<I", 36 + len(frames)) + b"WAVEfmt " + struct.pack(
        "<IHHIIHH", 16, 1, 1, rate, rate * 2, 2, 16) + b"data" + struct.pack("<I", len(frames))
    path.parent.mkdir(parents=True, exist_ok=True)
    path.write_bytes(header + bytes(frames))


def tone(freq, length, volume=0.4):
    return lambda t: volume * math.sin(2 * math.pi * freq * t) * max(0.0, 1 - t / length)


def melody(notes, step, volume=0.25):
    def voice(t):
        n = notes[int(t / step) % len(notes)]
        local = t % step
        return volume * math.sin(2 * math.pi * n * t) * max(0.0, 1 - local / step)
    return voice


def main():
    write(SRC / "Download" / "DownloadPanel.template.json", download())
    write(SRC / "Login" / "LoginPanel.template.json", login())
    write(SRC / "Lobby" / "LobbyPanel.template.json", lobby())
    write(SRC / "Settings" / "SettingsPanel.template.json", settings())
    write(SRC / "Card" / "CardPanel.template.json", card())
    write(SRC / "Scratch" / "ScratchPanel.template.json", scratch())
    png(SRC / "Scratch" / "cover.png", 700, 400, cover)
    write(SRC / "Scratch" / "Cover.sprite.json", {"texture": "cover"})
    for folder, deps in (("Settings", ["Common"]), ("Card", ["Common", "Emoji"]), ("Scratch", ["Common"]),
                         ("Sounds", [])):
        write(SRC / folder / "bundle.json", {"dependencies": deps} if deps else {})
    sounds = SRC / "Sounds"
    wav(sounds / "music.wav", 4.0, melody([262, 330, 392, 523, 392, 330, 294, 349], 0.5))
    wav(sounds / "call.wav", 0.35, tone(660, 0.35))
    wav(sounds / "mark.wav", 0.15, tone(990, 0.15, 0.3))
    wav(sounds / "win.wav", 1.2, melody([523, 659, 784, 1047], 0.3, 0.4))
    wav(sounds / "scratch.wav", 0.25, lambda t: 0.2 * math.sin(2 * math.pi * 180 * t * (1 + 8 * t)))


if __name__ == "__main__":
    main()
