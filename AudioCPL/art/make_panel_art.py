#!/usr/bin/env python3
"""Makes the control panel's icon, About banner and plug-in chime from a few
lines of drawing and synthesis, so that no picture or sound is copied from
anywhere. Run at build time: make_panel_art.py OUTPUT_FOLDER writes
VarnelRK50ACPL.ico (48, 32 and 16 pixels at 4, 8 and 24 bits per pixel),
banner.bmp (430 x 107, 24 bits per pixel) and chime.wav (PCM, 2 channels,
44,100 Hz, 16 bits, 25,184 frames)."""
import math
import os
import struct
import sys

# The 16 colours of the 4-bit palette; the icon uses only these, so all its
# depths look alike.
VGA = [(0, 0, 0), (128, 0, 0), (0, 128, 0), (128, 128, 0), (0, 0, 128), (128, 0, 128), (0, 128, 128),
       (192, 192, 192), (128, 128, 128), (255, 0, 0), (0, 255, 0), (255, 255, 0), (0, 0, 255),
       (255, 0, 255), (0, 255, 255), (255, 255, 255)]
NAVY, BLUE, YELLOW, WHITE = 4, 12, 11, 15


def icon_index(x, y, size):
    """Palette index of an icon pixel, or None outside the disc."""
    c = (size - 1) / 2.0
    r = math.hypot(x - c, y - c) / (size / 2.0)
    if r > 1.0:
        return None
    if r > 0.84:
        return BLUE
    u = (x - c) / (size / 2.0)
    wave = -0.42 * math.sin(u * math.pi * 1.6)
    if abs((y - c) / (size / 2.0) - wave) < max(0.11, 1.6 / size):
        return WHITE
    if math.hypot(x - c, y - c) < max(1.0, size / 14.0):
        return YELLOW
    return NAVY


def row_padded(data):
    return data + b"\0" * ((4 - len(data) % 4) % 4)


def icon_image(size, bits):
    rows, mask_rows = [], []
    for y in reversed(range(size)):  # bottom-up
        pixels = [icon_index(x, y, size) for x in range(size)]
        if bits == 4:
            nibbles = [p or 0 for p in pixels]
            row = bytes((nibbles[i] << 4) | nibbles[i + 1] for i in range(0, size, 2))
        elif bits == 8:
            row = bytes(p or 0 for p in pixels)
        else:
            row = b"".join(bytes(reversed(VGA[p or 0])) for p in pixels)  # B, G, R
        rows.append(row_padded(row))
        mask = 0
        mask_bytes = bytearray()
        for i, p in enumerate(pixels):
            mask = (mask << 1) | (1 if p is None else 0)
            if i % 8 == 7:
                mask_bytes.append(mask)
                mask = 0
        mask_rows.append(row_padded(bytes(mask_bytes)))
    palette = b""
    if bits in (4, 8):
        colours = VGA + [(0, 0, 0)] * ((1 << bits) - 16)
        palette = b"".join(struct.pack("<BBBB", b, g, r, 0) for (r, g, b) in colours)
    xor, and_mask = b"".join(rows), b"".join(mask_rows)
    header = struct.pack("<IiiHHIIiiII", 40, size, size * 2, 1, bits, 0, len(xor) + len(and_mask), 0, 0,
                         (1 << bits) if bits < 24 else 0, 0)
    return header + palette + xor + and_mask


def write_icon(path):
    images = [(size, bits, icon_image(size, bits)) for size in (48, 32, 16) for bits in (4, 8, 24)]
    offset = 6 + 16 * len(images)
    directory, data = struct.pack("<HHH", 0, 1, len(images)), b""
    for size, bits, image in images:
        directory += struct.pack("<BBBBHHII", size, size, 16 if bits == 4 else 0, 0, 1, bits, len(image), offset)
        offset += len(image)
        data += image
    with open(path, "wb") as f:
        f.write(directory + data)


# A 5 x 7 block font for the banner's words.
FONT = {
    "A": ["01110", "10001", "10001", "11111", "10001", "10001", "10001"],
    "B": ["11110", "10001", "10001", "11110", "10001", "10001", "11110"],
    "C": ["01111", "10000", "10000", "10000", "10000", "10000", "01111"],
    "D": ["11110", "10001", "10001", "10001", "10001", "10001", "11110"],
    "E": ["11111", "10000", "10000", "11110", "10000", "10000", "11111"],
    "I": ["11111", "00100", "00100", "00100", "00100", "00100", "11111"],
    "K": ["10001", "10010", "10100", "11000", "10100", "10010", "10001"],
    "L": ["10000", "10000", "10000", "10000", "10000", "10000", "11111"],
    "N": ["10001", "11001", "10101", "10011", "10001", "10001", "10001"],
    "O": ["01110", "10001", "10001", "10001", "10001", "10001", "01110"],
    "P": ["11110", "10001", "10001", "11110", "10000", "10000", "10000"],
    "R": ["11110", "10001", "10001", "11110", "10100", "10010", "10001"],
    "T": ["11111", "00100", "00100", "00100", "00100", "00100", "00100"],
    "U": ["10001", "10001", "10001", "10001", "10001", "10001", "01110"],
    "V": ["10001", "10001", "10001", "10001", "10001", "01010", "00100"],
    "5": ["11111", "10000", "11110", "00001", "00001", "10001", "01110"],
    "0": ["01110", "10011", "10101", "10101", "10101", "11001", "01110"],
    " ": ["00000"] * 7,
}


def draw_text(canvas, text, left, top, scale, colour):
    for n, ch in enumerate(text):
        for gy, line in enumerate(FONT[ch]):
            for gx, bit in enumerate(line):
                if bit == "1":
                    for dy in range(scale):
                        for dx in range(scale):
                            x, y = left + (n * 6 + gx) * scale + dx, top + gy * scale + dy
                            if 0 <= x < len(canvas[0]) and 0 <= y < len(canvas):
                                canvas[y][x] = colour


def write_banner(path, width=430, height=107):
    canvas = [[(int(10 + 20 * x / width), int(30 + 60 * x / width), int(90 + 110 * x / width))
               for x in range(width)] for y in range(height)]
    for x in range(width):  # a decaying wave across the lower part
        y = int(82 + 14 * math.exp(-x / 260.0) * math.sin(x / 9.0))
        for t in range(2):
            canvas[y + t][x] = (120, 200, 255)
    draw_text(canvas, "VARNEL RK50", 16, 14, 5, (255, 255, 255))
    draw_text(canvas, "AUDIO CONTROL PANEL", 18, 58, 2, (200, 220, 255))
    draw_text(canvas, "BREVANT", 340, 58, 2, (255, 210, 80))
    stride = (width * 3 + 3) & ~3
    pixels = b"".join(row_padded(b"".join(bytes((b, g, r)) for (r, g, b) in canvas[y]))
                      for y in reversed(range(height)))
    info = struct.pack("<IiiHHIIiiII", 40, width, height, 1, 24, 0, stride * height, 2835, 2835, 0, 0)
    file_header = struct.pack("<2sIHHI", b"BM", 14 + 40 + len(pixels), 0, 0, 14 + 40)
    with open(path, "wb") as f:
        f.write(file_header + info + pixels)


def write_chime(path, frames=25184, rate=44100):
    data = bytearray()
    for n in range(frames):
        t = n / rate
        attack = min(1.0, t / 0.004)
        tail = min(1.0, (frames - n) / 400.0)  # no click at the end
        bell = (math.sin(2 * math.pi * 1318.5 * t) * math.exp(-t / 0.16) +
                0.6 * math.sin(2 * math.pi * 1975.5 * t) * math.exp(-t / 0.09) +
                0.3 * math.sin(2 * math.pi * 2637.0 * t) * math.exp(-t / 0.05))
        left = 0.35 * attack * tail * bell
        right = 0.35 * attack * tail * (bell if t < 0.002 else
                                        math.sin(2 * math.pi * 1318.5 * (t - 0.002)) * math.exp(-t / 0.16) +
                                        0.6 * math.sin(2 * math.pi * 1975.5 * (t - 0.002)) * math.exp(-t / 0.09))
        data += struct.pack("<hh", int(round(32767 * left)), int(round(32767 * right)))
    fmt = struct.pack("<HHIIHH", 1, 2, rate, rate * 4, 4, 16)
    riff = b"WAVE" + b"fmt " + struct.pack("<I", len(fmt)) + fmt + b"data" + struct.pack("<I", len(data)) + data
    with open(path, "wb") as f:
        f.write(b"RIFF" + struct.pack("<I", len(riff)) + riff)


def main():
    if len(sys.argv) != 2:
        sys.exit("usage: make_panel_art.py OUTPUT_FOLDER")
    out = sys.argv[1]
    os.makedirs(out, exist_ok=True)
    write_icon(os.path.join(out, "VarnelRK50ACPL.ico"))
    write_banner(os.path.join(out, "banner.bmp"))
    write_chime(os.path.join(out, "chime.wav"))


if __name__ == "__main__":
    main()
