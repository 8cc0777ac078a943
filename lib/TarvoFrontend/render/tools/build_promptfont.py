#!/usr/bin/python3
"""Builds the controller-prompt font "promptfont" from its SVG drawings.

Each drawing is named u<HEX>-<name>.svg: the code point it takes and a glyph name. The
drawings use a 1000-unit square with the baseline at y=800 (y pointing down, as in SVG); the
width of a drawing's viewBox is its glyph's advance (1000 when it has none).

usage: build_promptfont.py <glyph folder> <output .ttf>
"""
import os
import re
import sys

from fontTools.fontBuilder import FontBuilder
from fontTools.pens.cu2quPen import Cu2QuPen
from fontTools.pens.recordingPen import RecordingPen
from fontTools.pens.boundsPen import BoundsPen
from fontTools.pens.ttGlyphPen import TTGlyphPen
from fontTools.pens.transformPen import TransformPen
from fontTools.svgLib.path import SVGPath

UNITS_PER_EM = 1000
ASCENT = 800
DESCENT = 200
ADVANCE = 1000
NAME_PATTERN = re.compile(r"^u([0-9A-F]{4,6})-([a-z0-9-]+)\.svg$")
VIEWBOX_PATTERN = re.compile(r'viewBox="\s*0\s+0\s+([0-9]+)\s+1000\s*"')


def advance_of(path):
    with open(path) as f:
        m = VIEWBOX_PATTERN.search(f.read())
    return int(m.group(1)) if m else ADVANCE


def glyph_from_svg(path):
    # SVG y grows downwards; font y grows upwards from the baseline.
    svg = SVGPath(path, transform=(1, 0, 0, -1, 0, ASCENT))
    recording = RecordingPen()
    svg.draw(recording)
    if not recording.value:
        raise SystemExit("%s: the drawing has no shapes" % path)
    pen = TTGlyphPen(None)
    recording.replay(Cu2QuPen(pen, max_err=1.0, reverse_direction=True))
    return pen.glyph()


def main():
    if len(sys.argv) != 3:
        raise SystemExit(__doc__)
    folder, output = sys.argv[1], sys.argv[2]
    entries = []
    for file_name in sorted(os.listdir(folder)):
        if not file_name.endswith(".svg"):
            continue
        m = NAME_PATTERN.match(file_name)
        if not m:
            raise SystemExit("%s: expected a name like u21A7-button-a.svg" % file_name)
        entries.append((int(m.group(1), 16), m.group(2).replace("-", "_"), os.path.join(folder, file_name)))
    if not entries:
        raise SystemExit("%s: no drawings" % folder)
    codes = [c for c, _, _ in entries]
    if len(set(codes)) != len(codes):
        raise SystemExit("two drawings take the same code point")

    empty = TTGlyphPen(None)
    glyph_order = [".notdef", "space"] + [name for _, name, _ in entries]
    glyphs = {".notdef": empty.glyph(), "space": TTGlyphPen(None).glyph()}
    cmap = {0x20: "space"}
    metrics = {".notdef": (ADVANCE, 0), "space": (ADVANCE // 3, 0)}
    for code, name, path in entries:
        glyph = glyph_from_svg(path)
        glyphs[name] = glyph
        cmap[code] = name
        metrics[name] = (advance_of(path), 0)

    fb = FontBuilder(UNITS_PER_EM, isTTF=True)
    fb.setupGlyphOrder(glyph_order)
    fb.setupCharacterMap(cmap)
    fb.setupGlyf(glyphs)
    glyf = fb.font["glyf"]
    for name in glyph_order:
        g = glyf[name]
        g.recalcBounds(glyf)
        metrics[name] = (metrics[name][0], getattr(g, "xMin", 0))
    fb.setupHorizontalMetrics(metrics)
    fb.setupHorizontalHeader(ascent=ASCENT, descent=-DESCENT)
    fb.setupNameTable({"familyName": "promptfont", "styleName": "Regular"})
    fb.setupOS2(sTypoAscender=ASCENT, sTypoDescender=-DESCENT, usWinAscent=ASCENT, usWinDescent=DESCENT)
    fb.setupPost()
    fb.save(output)


if __name__ == "__main__":
    main()
