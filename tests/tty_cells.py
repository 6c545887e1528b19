#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-3.0-or-later
# Reads a tmux pane as "tmux capture-pane -p -e" prints it (text with SGR
# sequences) and checks how the planner's page is drawn on it:
#
# - every cell's colours read on the terminal's background at 4.5:1 or
#   more: a colour the program chose is measured against both a black and
#   a white background, as the terminal's own is not known; the terminal's
#   default foreground on its default background is its own pair and
#   passes;
# - the heading and the hour labels stand out by bold or reverse;
# - the ruled lines show: as underlines, or with --no-underline as line
#   characters in the blank cells of the rows they rule, and no underline
#   anywhere;
# - nothing stays on a page row that is not part of it: each row reads as
#   its label, maybe a note, and blanks or rule characters.
#
# usage: tty_cells.py [--colours-only] [--no-underline] [--note LABEL=TEXT ...]
#        < capture (taken with -N, so that blank cells at the ends of lines
#        are there with their attributes)
# Prints what is wrong, one line each, and exits 1 then; else prints
# "cells ok".
import re
import sys

RULE = "\u2500"
LABELS = [" 8:00A", " 9:00A", "10:00A", "11:00A", "12:00P", " 1:00P", " 2:00P",
          " 3:00P", " 4:00P", " 5:00P", " 6:00P", " 7:00P", " 8:00P"]
# The heading, also where a narrow terminal cuts it.
HEADING = re.compile(r"[A-Z]+DAY\b[A-Z0-9, ]*")


def palette(index):
    """xterm's colours 0-255 as (r, g, b)."""
    base = [(0, 0, 0), (205, 0, 0), (0, 205, 0), (205, 205, 0), (0, 0, 238), (205, 0, 205),
            (0, 205, 205), (229, 229, 229), (127, 127, 127), (255, 0, 0), (0, 255, 0),
            (255, 255, 0), (92, 92, 255), (255, 0, 255), (0, 255, 255), (255, 255, 255)]
    if index < 16:
        return base[index]
    if index < 232:
        i = index - 16
        steps = [0, 95, 135, 175, 215, 255]
        return (steps[i // 36], steps[i // 6 % 6], steps[i % 6])
    v = 8 + 10 * (index - 232)
    return (v, v, v)


def luminance(rgb):
    def channel(c):
        v = c / 255.0
        return v / 12.92 if v <= 0.03928 else ((v + 0.055) / 1.055) ** 2.4
    r, g, b = rgb
    return 0.2126 * channel(r) + 0.7152 * channel(g) + 0.0722 * channel(b)


def contrast(a, b):
    la, lb = luminance(a), luminance(b)
    return (max(la, lb) + 0.05) / (min(la, lb) + 0.05)


class Cell:
    def __init__(self, ch, attrs):
        self.ch = ch
        self.fg = attrs["fg"]
        self.bg = attrs["bg"]
        self.bold = attrs["bold"]
        self.underline = attrs["underline"]
        self.reverse = attrs["reverse"]


def apply_sgr(params, attrs):
    codes = [int(p) if p else 0 for p in params.split(";")] if params else [0]
    i = 0
    while i < len(codes):
        c = codes[i]
        if c == 0:
            attrs.update(fg=None, bg=None, bold=False, underline=False, reverse=False)
        elif c == 1:
            attrs["bold"] = True
        elif c == 2:
            attrs["dim"] = True
        elif c == 4:
            attrs["underline"] = True
        elif c == 7:
            attrs["reverse"] = True
        elif c == 22:
            attrs["bold"] = False
        elif c == 24:
            attrs["underline"] = False
        elif c == 27:
            attrs["reverse"] = False
        elif 30 <= c <= 37:
            attrs["fg"] = palette(c - 30)
        elif 90 <= c <= 97:
            attrs["fg"] = palette(c - 90 + 8)
        elif 40 <= c <= 47:
            attrs["bg"] = palette(c - 40)
        elif 100 <= c <= 107:
            attrs["bg"] = palette(c - 100 + 8)
        elif c == 39:
            attrs["fg"] = None
        elif c == 49:
            attrs["bg"] = None
        elif c in (38, 48) and i + 1 < len(codes):
            key = "fg" if c == 38 else "bg"
            if codes[i + 1] == 5 and i + 2 < len(codes):
                attrs[key] = palette(codes[i + 2])
                i += 2
            elif codes[i + 1] == 2 and i + 4 < len(codes):
                attrs[key] = tuple(codes[i + 2:i + 5])
                i += 4
        i += 1


def parse(lines):
    """The screen as rows of cells; attributes carry on across lines as
    tmux prints them."""
    attrs = dict(fg=None, bg=None, bold=False, underline=False, reverse=False, dim=False)
    rows = []
    sgr = re.compile(r"\x1b\[([0-9;]*)m")
    for line in lines:
        row = []
        pos = 0
        while pos < len(line):
            m = sgr.match(line, pos)
            if m:
                apply_sgr(m.group(1), attrs)
                pos = m.end()
                continue
            if line[pos] == "\x1b":
                pos += 1
                continue
            row.append(Cell(line[pos], attrs))
            if attrs.get("dim"):
                row[-1].dim = True
            pos += 1
        rows.append(row)
    return rows


def text_of(row):
    return "".join(c.ch for c in row)


def main():
    args = sys.argv[1:]
    no_underline = "--no-underline" in args
    notes = {}
    for i, a in enumerate(args):
        if a == "--note":
            label, text = args[i + 1].split("=", 1)
            notes[label] = text
    rows = parse(sys.stdin.read().split("\n"))
    problems = []

    # Colours: every cell with something in it, and every cell shown in
    # reverse or with a background.
    black, white = (0, 0, 0), (255, 255, 255)
    for y, row in enumerate(rows):
        for x, c in enumerate(row):
            if c.ch == " " and c.bg is None and not c.reverse:
                continue
            if getattr(c, "dim", False) and c.ch != " ":
                problems.append(f"line {y + 1} column {x + 1}: dim text {c.ch!r}")
            fg, bg = (c.bg, c.fg) if c.reverse else (c.fg, c.bg)
            if fg is None and bg is None:
                continue
            for assumed in (black, white):
                f = fg if fg is not None else assumed
                b = bg if bg is not None else assumed
                # The default foreground is the terminal's choice for its
                # own background: measured against the opposite one.
                if fg is None:
                    f = white if assumed == black else black
                if bg is None and fg is not None:
                    b = assumed
                ratio = contrast(f, b)
                if ratio < 4.5:
                    problems.append(f"line {y + 1} column {x + 1}: {c.ch!r} {f} on {b} is "
                                    f"{ratio:.2f}:1")
                    break

    if "--colours-only" in args:
        for p in problems[:20]:
            print(p)
        return 1 if problems else 0

    texts = [text_of(r) for r in rows]
    heading = next((y for y, t in enumerate(texts) if HEADING.search(t)), None)
    if heading is None:
        problems.append("no heading on the screen")
    else:
        m = HEADING.search(texts[heading])
        cells = rows[heading][m.start():m.end()]
        if not all(c.bold or c.reverse for c in cells if c.ch != " "):
            problems.append("the heading is neither bold nor reversed")

    label_rows = {}
    for y, t in enumerate(texts):
        for label in LABELS:
            if t.startswith(label) and (len(t) == 6 or t[6] in " " + RULE):
                label_rows[label] = y
    for label, y in label_rows.items():
        row = rows[y]
        if not all(c.bold or c.reverse for c in row[:6] if c.ch != " "):
            problems.append(f"the label {label.strip()} is neither bold nor reversed")
        rest = texts[y][6:]
        note = notes.get(label.strip(), "")
        stripped = rest.strip(" " + RULE)
        if stripped != note:
            problems.append(f"the {label.strip()} row reads {rest.rstrip()!r}, not its note "
                            f"{note!r}")
        last = label == " 8:00P"
        if no_underline:
            if any(c.underline for c in row):
                problems.append(f"the {label.strip()} row is underlined")
            if not last and RULE not in rest:
                problems.append(f"the {label.strip()} row shows no ruled line")
            if last and RULE in rest:
                problems.append("the 8:00P row, which has no line under it, shows one")
        else:
            underlined = [c.underline for c in row]
            if not last and not all(underlined):
                problems.append(f"the {label.strip()} row is not underlined across")
            if not last and len(row) < 20:
                problems.append(f"the {label.strip()} row is too short for its line")
            if last and any(underlined):
                problems.append("the 8:00P row, which has no line under it, is underlined")
            if RULE in rest:
                problems.append(f"the {label.strip()} row shows rule characters")
    if heading is not None and no_underline and RULE not in texts[heading]:
        problems.append("the heading's line shows no ruled line")

    for p in problems[:20]:
        print(p)
    if len(problems) > 20:
        print(f"... and {len(problems) - 20} more")
    if problems:
        return 1
    print("cells ok")
    return 0


if __name__ == "__main__":
    sys.exit(main())
