#!/usr/bin/env python3
"""Draws the application icon (a directory tree: a folder with two child
folders joined by tree lines) at 16 and 32 pixels and writes app/Ostrevin.ico."""
import struct, sys, os

FOLDER = (0xE8, 0xB0, 0x30, 0xFF)   # RGBA
TAB = (0xC8, 0x8A, 0x18, 0xFF)
EDGE = (0x80, 0x50, 0x00, 0xFF)
LINE = (0x30, 0x30, 0x30, 0xFF)

def image(size):
    px = [[(0, 0, 0, 0)] * size for _ in range(size)]
    def rect(x0, y0, x1, y1, c):
        for y in range(y0, y1):
            for x in range(x0, x1):
                px[y][x] = c
    def folder(x, y, w, h):
        t = max(1, h // 4)
        rect(x, y, x + w // 2, y + t, TAB)                  # tab
        rect(x, y + t, x + w, y + h, EDGE)                  # outline
        rect(x + 1, y + t + 1, x + w - 1, y + h - 1, FOLDER)
    s = size / 32.0
    def S(v): return int(round(v * s))
    folder(S(1), S(1), S(16), S(11))                        # the root folder
    lx = S(6)
    rect(lx, S(12), lx + max(1, S(2)), S(27), LINE)          # trunk
    for cy in (S(17), S(26)):
        rect(lx, cy - max(1, S(1)), S(14), cy - max(1, S(1)) + max(1, S(2)), LINE)  # branch
        folder(S(14), cy - S(5), S(17), S(9))               # child folder
    return px

def dib(size):
    px = image(size)
    header = struct.pack('<IiiHHIIiiII', 40, size, size * 2, 1, 32, 0, 0, 0, 0, 0, 0)
    rows = b''
    for y in range(size - 1, -1, -1):                       # bottom-up rows, BGRA
        rows += b''.join(struct.pack('BBBB', p[2], p[1], p[0], p[3]) for p in px[y])
    mask_row = ((size + 31) // 32) * 4
    mask = b''
    for y in range(size - 1, -1, -1):
        bits = bytearray(mask_row)
        for x in range(size):
            if px[y][x][3] == 0:
                bits[x // 8] |= 0x80 >> (x % 8)
        mask += bytes(bits)
    return header + rows + mask

sizes = [32, 16]
images = [dib(s) for s in sizes]
out = struct.pack('<HHH', 0, 1, len(sizes))
offset = 6 + 16 * len(sizes)
for s, data in zip(sizes, images):
    out += struct.pack('<BBBBHHII', s, s, 0, 0, 1, 32, len(data), offset)
    offset += len(data)
out += b''.join(images)
target = sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(__file__), '..', 'app', 'Ostrevin.ico')
open(target, 'wb').write(out)
