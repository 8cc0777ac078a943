#!/usr/bin/python3
"""Draws the keyboard glyphs of the controller-prompt font as SVG files.

Keyboard keys are shown as key caps: a rounded outline with the key's legend inside, drawn
with a small stroke alphabet of this project's own (capital letters and digits on a 4 x 6
grid). A cap is as wide as its legend needs. The plain letters and digits that binding texts
place beside a cap ("F13", "L" before the shift cap) are drawn on their own, without a cap.

Every shape is a filled polygon: strokes are rectangles with round joins, so overlapping
shapes are all wound the same way (clockwise on screen) and the font's fill joins them; the
holes of the caps are wound the other way. Drawings use the font's 1000-unit square with the
baseline at y=800; the viewBox width is the glyph's advance.

usage: draw_key_glyphs.py <glyph folder>
"""
import math
import os
import sys

# The stroke alphabet: polylines on a grid 4 wide and 6 high, y pointing down.
O_SHAPE = [(0.8, 0), (3.2, 0), (4, 0.8), (4, 5.2), (3.2, 6), (0.8, 6), (0, 5.2), (0, 0.8), (0.8, 0)]
P_SHAPE = [(0, 6), (0, 0), (3.2, 0), (4, 0.8), (4, 2.4), (3.2, 3.2), (0, 3.2)]
STROKES = {
    "A": [[(0, 6), (2, 0), (4, 6)], [(0.67, 4), (3.33, 4)]],
    "B": [[(0, 0), (0, 6)], [(0, 0), (2.8, 0), (3.6, 0.8), (3.6, 2.2), (2.8, 3), (0, 3)],
          [(0, 3), (3, 3), (4, 4), (4, 5), (3, 6), (0, 6)]],
    "C": [[(4, 0.8), (3.2, 0), (0.8, 0), (0, 0.8), (0, 5.2), (0.8, 6), (3.2, 6), (4, 5.2)]],
    "D": [[(0, 0), (0, 6), (2.5, 6), (4, 4.5), (4, 1.5), (2.5, 0), (0, 0)]],
    "E": [[(4, 0), (0, 0), (0, 6), (4, 6)], [(0, 3), (3, 3)]],
    "F": [[(4, 0), (0, 0), (0, 6)], [(0, 3), (3, 3)]],
    "G": [[(4, 0.8), (3.2, 0), (0.8, 0), (0, 0.8), (0, 5.2), (0.8, 6), (3.2, 6), (4, 5.2), (4, 3.5), (2.2, 3.5)]],
    "H": [[(0, 0), (0, 6)], [(4, 0), (4, 6)], [(0, 3), (4, 3)]],
    "I": [[(1, 0), (3, 0)], [(2, 0), (2, 6)], [(1, 6), (3, 6)]],
    "J": [[(4, 0), (4, 5.2), (3.2, 6), (0.8, 6), (0, 5.2)]],
    "K": [[(0, 0), (0, 6)], [(4, 0), (0, 3.6)], [(1.4, 2.4), (4, 6)]],
    "L": [[(0, 0), (0, 6), (4, 6)]],
    "M": [[(0, 6), (0, 0), (2, 3.6), (4, 0), (4, 6)]],
    "N": [[(0, 6), (0, 0), (4, 6), (4, 0)]],
    "O": [O_SHAPE],
    "P": [P_SHAPE],
    "Q": [O_SHAPE, [(2.5, 4.5), (4, 6)]],
    "R": [P_SHAPE, [(2, 3.2), (4, 6)]],
    "S": [[(4, 0.8), (3.2, 0), (0.8, 0), (0, 0.8), (0, 2.2), (0.8, 3), (3.2, 3), (4, 3.8), (4, 5.2), (3.2, 6),
           (0.8, 6), (0, 5.2)]],
    "T": [[(0, 0), (4, 0)], [(2, 0), (2, 6)]],
    "U": [[(0, 0), (0, 5.2), (0.8, 6), (3.2, 6), (4, 5.2), (4, 0)]],
    "V": [[(0, 0), (2, 6), (4, 0)]],
    "W": [[(0, 0), (1, 6), (2, 2.4), (3, 6), (4, 0)]],
    "X": [[(0, 0), (4, 6)], [(4, 0), (0, 6)]],
    "Y": [[(0, 0), (2, 3)], [(4, 0), (2, 3)], [(2, 3), (2, 6)]],
    "Z": [[(0, 0), (4, 0), (0, 6), (4, 6)]],
    "0": [O_SHAPE, [(3.6, 1.2), (0.4, 4.8)]],
    "1": [[(0.8, 1.2), (2, 0), (2, 6)], [(0.8, 6), (3.2, 6)]],
    "2": [[(0, 0.8), (0.8, 0), (3.2, 0), (4, 0.8), (4, 2.2), (0, 6), (4, 6)]],
    "3": [[(0, 0.8), (0.8, 0), (3.2, 0), (4, 0.8), (4, 2.2), (3.2, 3), (1.5, 3)],
          [(3.2, 3), (4, 3.8), (4, 5.2), (3.2, 6), (0.8, 6), (0, 5.2)]],
    "4": [[(3, 6), (3, 0), (0, 4.2), (4, 4.2)]],
    "5": [[(4, 0), (0.3, 0), (0, 2.8), (3.2, 2.8), (4, 3.6), (4, 5.2), (3.2, 6), (0.8, 6), (0, 5.2)]],
    "6": [[(3.6, 0), (1.6, 0), (0, 1.8), (0, 5.2), (0.8, 6), (3.2, 6), (4, 5.2), (4, 3.8), (3.2, 3), (0, 3)]],
    "7": [[(0, 0), (4, 0), (1.5, 6)]],
    "8": [[(0.8, 0), (3.2, 0), (4, 0.8), (4, 2.2), (3.2, 3), (0.8, 3), (0, 2.2), (0, 0.8), (0.8, 0)],
          [(0.8, 3), (0, 3.8), (0, 5.2), (0.8, 6), (3.2, 6), (4, 5.2), (4, 3.8), (3.2, 3)]],
    "9": [[(4, 3), (0.8, 3), (0, 2.2), (0, 0.8), (0.8, 0), (3.2, 0), (4, 0.8), (4, 4.2), (2.4, 6), (0.4, 6)]],
}
LETTER_GAP = 1.5  # grid units between letters
WORD_GAP = 2.5    # grid units for a space

BASELINE = 800
CAP_TOP, CAP_BOTTOM = 40, 840  # the key cap's outline, top and bottom
CAP_RADIUS = 120
CAP_RING = 56                  # thickness of the outline
CAP_SIDE = 40                  # room left and right of the cap inside the advance
CAP_PADDING = 130              # from the outline's outer edge to the legend


def area(points):
    """Twice the signed area, y pointing down: positive when clockwise on screen."""
    s = 0.0
    for (x0, y0), (x1, y1) in zip(points, points[1:] + points[:1]):
        s += x0 * y1 - x1 * y0
    return s


def wound(points, clockwise=True):
    return points if (area(points) > 0) == clockwise else list(reversed(points))


def disc(cx, cy, r, sides=16):
    return wound([(cx + r * math.cos(2 * math.pi * k / sides), cy + r * math.sin(2 * math.pi * k / sides))
                  for k in range(sides)])


def stroke(polyline, width):
    """Filled shapes for a polyline of the given width: a rectangle per segment, a disc per point."""
    shapes = []
    h = width / 2
    for (x0, y0), (x1, y1) in zip(polyline, polyline[1:]):
        dx, dy = x1 - x0, y1 - y0
        length = math.hypot(dx, dy)
        if length == 0:
            continue
        nx, ny = -dy / length * h, dx / length * h
        shapes.append(wound([(x0 + nx, y0 + ny), (x1 + nx, y1 + ny), (x1 - nx, y1 - ny), (x0 - nx, y0 - ny)]))
    for x, y in polyline:
        shapes.append(disc(x, y, h))
    return shapes


def text_width(text):
    """Width of a legend in grid units."""
    w = 0.0
    for i, ch in enumerate(text):
        if i > 0:
            w += LETTER_GAP
        w += WORD_GAP if ch == " " else 4
    return w


def text_shapes(text, left, top, scale, width):
    """The legend's letters with their top-left corner at (left, top), one grid unit = scale."""
    shapes = []
    x = left
    for i, ch in enumerate(text):
        if i > 0:
            x += LETTER_GAP * scale
        if ch == " ":
            x += WORD_GAP * scale
            continue
        for line in STROKES[ch]:
            shapes += stroke([(x + gx * scale, top + gy * scale) for gx, gy in line], width)
        x += 4 * scale
    return shapes


def rounded_rect(x0, y0, x1, y1, r, clockwise):
    points = []
    corners = [(x1 - r, y0 + r, -90), (x1 - r, y1 - r, 0), (x0 + r, y1 - r, 90), (x0 + r, y0 + r, 180)]
    for cx, cy, start in corners:
        for k in range(7):
            a = math.radians(start + 15 * k)
            points.append((cx + r * math.cos(a), cy + r * math.sin(a)))
    return wound(points, clockwise)


def cap(inner_width):
    """A key cap around a legend area `inner_width` wide: its shapes and its advance."""
    outer_width = max(800, inner_width + 2 * CAP_PADDING)
    x0, x1 = CAP_SIDE, CAP_SIDE + outer_width
    ring = [rounded_rect(x0, CAP_TOP, x1, CAP_BOTTOM, CAP_RADIUS, True),
            rounded_rect(x0 + CAP_RING, CAP_TOP + CAP_RING, x1 - CAP_RING, CAP_BOTTOM - CAP_RING,
                         CAP_RADIUS - CAP_RING, False)]
    return ring, outer_width + 2 * CAP_SIDE


def legend_cap(text):
    """A cap with a text legend; one character is drawn large, a word smaller."""
    scale = 78 if len(text) == 1 else 56
    width = 76 if len(text) == 1 else 58
    inner = text_width(text) * scale
    ring, advance = cap(inner)
    top = (CAP_TOP + CAP_BOTTOM) / 2 - 3 * scale
    left = (advance - inner) / 2
    return ring + text_shapes(text, left, top, scale, width), advance


def symbol_cap(polylines=(), fills=(), inner=420):
    """A cap with a drawn symbol: stroked polylines and filled polygons in a 0..1 box."""
    ring, advance = cap(inner)
    left = (advance - inner) / 2
    top = (CAP_TOP + CAP_BOTTOM) / 2 - inner / 2
    place = lambda pts: [(left + x * inner, top + y * inner) for x, y in pts]
    shapes = list(ring)
    for line in polylines:
        shapes += stroke(place(line), 64)
    for polygon in fills:
        shapes.append(wound(place(polygon)))
    return shapes, advance


def plain_letter(ch):
    """A letter or digit without a cap, standing on the baseline, cap height 480."""
    scale = 80
    shapes = text_shapes(ch, 60, BASELINE - 6 * scale, scale, 84)
    return shapes, int(4 * scale + 120)


def svg(shapes, advance):
    paths = []
    for shape in shapes:
        d = "M " + " L ".join("%.1f %.1f" % p for p in shape) + " Z"
        paths.append('<path d="%s"/>' % d)
    return ('<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 %d 1000" width="%d" height="1000">\n'
            '<g fill="#000">\n%s\n</g>\n</svg>\n' % (advance, advance, "\n".join(paths)))


def glyphs():
    """(code point, name, shapes, advance) of every keyboard glyph."""
    out = []
    for i in range(26):  # fullwidth A..Z: the letter keys
        ch = chr(ord("A") + i)
        out.append((0xFF21 + i, "key-" + ch.lower(), *legend_cap(ch)))
    for i in range(10):  # fullwidth 0..9: the digit keys
        out.append((0xFF10 + i, "key-%d" % i, *legend_cap(str(i))))
    for i in range(12):  # circled 1..12: the function keys F1..F12
        out.append((0x2460 + i, "key-f%d" % (i + 1), *legend_cap("F%d" % (i + 1))))
    arrow_fills = {
        0x23F4: ("key-left", [(0.1, 0.5), (0.85, 0.1), (0.85, 0.9)]),
        0x23F5: ("key-right", [(0.9, 0.5), (0.15, 0.9), (0.15, 0.1)]),
        0x23F6: ("key-up", [(0.5, 0.1), (0.9, 0.85), (0.1, 0.85)]),
        0x23F7: ("key-down", [(0.5, 0.9), (0.1, 0.15), (0.9, 0.15)]),
    }
    for code, (name, triangle) in arrow_fills.items():
        out.append((code, name, *symbol_cap(fills=[triangle])))
    # Shift: a hollow arrow pointing up.
    out.append((0x2429, "key-shift", *symbol_cap(
        polylines=[[(0.5, 0.05), (0.95, 0.5), (0.72, 0.5), (0.72, 0.95), (0.28, 0.95), (0.28, 0.5), (0.05, 0.5),
                    (0.5, 0.05)]])))
    # Backspace: a long arrow pointing left.
    out.append((0x242D, "key-backspace", *symbol_cap(
        polylines=[[(0.95, 0.5), (0.1, 0.5)], [(0.4, 0.2), (0.08, 0.5), (0.4, 0.8)]], inner=560)))
    # Return: down from the top right, then left into an arrow head.
    out.append((0x242E, "key-return", *symbol_cap(
        polylines=[[(0.9, 0.05), (0.9, 0.7), (0.12, 0.7)], [(0.38, 0.42), (0.1, 0.7), (0.38, 0.98)]])))
    # Pause: two bars.
    out.append((0x2432, "key-pause", *symbol_cap(
        fills=[[(0.2, 0.1), (0.4, 0.1), (0.4, 0.9), (0.2, 0.9)], [(0.6, 0.1), (0.8, 0.1), (0.8, 0.9), (0.6, 0.9)]])))
    # Space: a wide cap with an open box.
    out.append((0x243A, "key-space", *symbol_cap(
        polylines=[[(0.05, 0.45), (0.05, 0.75), (0.95, 0.75), (0.95, 0.45)]], inner=900)))
    words = {
        0x242B: ("key-tab", "TAB"),
        0x242C: ("key-caps-lock", "CAPS"),
        0x242F: ("key-escape", "ESC"),
        0x2430: ("key-print-screen", "PRT SC"),
        0x2431: ("key-scroll-lock", "SCR LK"),
        0x2433: ("key-num-lock", "NUM LK"),
        0x2434: ("key-insert", "INS"),
        0x2435: ("key-home", "HOME"),
        0x2436: ("key-page-up", "PG UP"),
        0x2437: ("key-delete", "DEL"),
        0x2438: ("key-end", "END"),
        0x2439: ("key-page-down", "PG DN"),
    }
    for code, (name, text) in words.items():
        out.append((code, name, *legend_cap(text)))
    # Plain letters and digits that binding texts set beside a cap.
    for ch in "FLR0123456789":
        out.append((ord(ch), "text-" + ch.lower(), *plain_letter(ch)))
    return out


def main():
    if len(sys.argv) != 2:
        raise SystemExit(__doc__)
    folder = sys.argv[1]
    for code, name, shapes, advance in glyphs():
        path = os.path.join(folder, "u%04X-%s.svg" % (code, name))
        with open(path, "w") as f:
            f.write(svg(shapes, int(round(advance))))


if __name__ == "__main__":
    main()
