#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-3.0-or-later
# Reads a picture of the whole X screen ("xwd -root", 24 or 32 bits a pel)
# and says what of the planner's page is on it, inside a window's
# rectangle: the ruled lines (rows that are black across most of the
# window), the green pels of the heading above the top line, and where
# they are. With --png it writes the window's part of the screen as a PNG
# picture instead.
#
# usage: window_shot.py SHOT.xwd X Y WIDTH HEIGHT          prints
#            "lines=N heading=PELS top=Y bottom=Y spacing=PELS"
#        window_shot.py SHOT.xwd X Y WIDTH HEIGHT --png OUT.png
# X, Y, WIDTH and HEIGHT are the window's rectangle on the screen; the part
# of it outside the screen is not on the picture and counts for nothing.
import struct
import sys
import zlib


def read_xwd(path):
    data = open(path, "rb").read()
    fields = struct.unpack(">25I", data[:100])
    header_size, _, _, depth, width, height = fields[:6]
    byte_order = fields[7]
    bits_per_pixel = fields[11]
    bytes_per_line = fields[12]
    ncolors = fields[19]
    if bits_per_pixel not in (24, 32) or depth < 24:
        raise SystemExit(f"{path}: {bits_per_pixel} bits a pel, depth {depth}: not read here")
    start = header_size + ncolors * 12
    step = bits_per_pixel // 8

    def pel(x, y):
        at = start + y * bytes_per_line + x * step
        b = data[at:at + step]
        if byte_order == 0:  # LSBFirst: blue, green, red
            return b[2], b[1], b[0]
        return b[step - 3], b[step - 2], b[step - 1]

    return width, height, pel


def write_png(path, width, height, rows):
    raw = b"".join(b"\x00" + bytes(v for rgb in row for v in rgb) for row in rows)

    def chunk(kind, body):
        return (struct.pack(">I", len(body)) + kind + body +
                struct.pack(">I", zlib.crc32(kind + body) & 0xffffffff))

    with open(path, "wb") as out:
        out.write(b"\x89PNG\r\n\x1a\n")
        out.write(chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 2, 0, 0, 0)))
        out.write(chunk(b"IDAT", zlib.compress(raw, 9)))
        out.write(chunk(b"IEND", b""))


def main():
    path = sys.argv[1]
    x0, y0, w, h = (int(v) for v in sys.argv[2:6])
    sw, sh, pel = read_xwd(path)
    left, top = max(0, x0), max(0, y0)
    right, bottom = min(sw, x0 + w), min(sh, y0 + h)
    if "--png" in sys.argv:
        out = sys.argv[sys.argv.index("--png") + 1]
        rows = [[pel(x, y) for x in range(left, right)] for y in range(top, bottom)]
        write_png(out, right - left, bottom - top, rows)
        return 0
    # A ruled line: black across at least three quarters of the window's
    # width (the page runs across the window; a menu or a title is not
    # black across). A line drawn two pels thick counts once.
    # A band of black rows thicker than a line is no ruled line: the
    # screen's black background, where the window is lower than the
    # rectangle says.
    bands = []
    for y in range(top, bottom):
        black = sum(1 for x in range(left, right, 2) if pel(x, y) == (0, 0, 0))
        if black * 2 >= (right - left) * 3 // 4:
            if bands and bands[-1][1] == y - 1:
                bands[-1][1] = y
            else:
                bands.append([y, y])
    thickest = max(4, (bottom - top) // 100)
    lines = [b for b in bands if b[1] - b[0] < thickest]
    heading = 0
    above = lines[0][0] if lines else bottom
    for y in range(top, above):
        for x in range(left, right, 2):
            r, g, b = pel(x, y)
            if g > r + 0x30 and g > b + 0x30:
                heading += 1
    spacing = ((lines[-1][0] - lines[0][0]) // (len(lines) - 1)) if len(lines) > 1 else 0
    print(f"lines={len(lines)} heading={heading} "
          f"top={lines[0][0] if lines else -1} bottom={lines[-1][1] if lines else -1} "
          f"spacing={spacing}")
    return 0


if __name__ == "__main__":
    sys.exit(main())
