#!/usr/bin/python3
"""Writes a small TrueType font (or a collection) whose glyphs are boxes with exact edges.

    make_fixture_font.py OUTPUT SPEC [SPEC...]

Each SPEC is JSON: {"family": "Boxes", "unitsPerEm": 1000, "ascent": 800, "descent": 200,
"notdefAdvance": 500, "glyphs": [{"codePoint": 97, "advance": 100, "boxes": [[x0, y0, x1, y1]]}]}.
Coordinates are font units, y upwards from the baseline. One SPEC writes a .ttf, several a
collection with the fonts in that order. Every field but "glyphs" has the default shown.
"""
import json
import sys

from fontTools.fontBuilder import FontBuilder
from fontTools.pens.ttGlyphPen import TTGlyphPen
from fontTools.ttLib.ttCollection import TTCollection


def glyph_of(boxes):
    pen = TTGlyphPen(None)
    for x0, y0, x1, y1 in boxes:
        # Clockwise, as TrueType fills outer contours.
        pen.moveTo((x0, y0))
        pen.lineTo((x0, y1))
        pen.lineTo((x1, y1))
        pen.lineTo((x1, y0))
        pen.closePath()
    return pen.glyph()


def build(description):
    upm = description.get("unitsPerEm", 1000)
    ascent = description.get("ascent", 800)
    descent = description.get("descent", 200)
    family = description.get("family", "Boxes")
    names = [".notdef"]
    cmap = {}
    glyphs = {".notdef": glyph_of([])}
    advances = {".notdef": description.get("notdefAdvance", 500)}
    for i, g in enumerate(description["glyphs"]):
        name = "g%d" % i
        names.append(name)
        cmap[g["codePoint"]] = name
        glyphs[name] = glyph_of(g.get("boxes", []))
        advances[name] = g["advance"]

    fb = FontBuilder(upm, isTTF=True)
    fb.setupGlyphOrder(names)
    fb.setupCharacterMap(cmap)
    fb.setupGlyf(glyphs)
    table = fb.font["glyf"]
    fb.setupHorizontalMetrics({n: (advances[n], getattr(table[n], "xMin", 0)) for n in names})
    fb.setupHorizontalHeader(ascent=ascent, descent=-descent, lineGap=0)
    fb.setupNameTable({"familyName": family, "styleName": "Regular"})
    fb.setupOS2(sTypoAscender=ascent, sTypoDescender=-descent, sTypoLineGap=0,
                usWinAscent=ascent, usWinDescent=descent)
    fb.setupPost()
    return fb.font


def main(argv):
    if len(argv) < 3:
        sys.exit(__doc__)
    fonts = [build(json.loads(s)) for s in argv[2:]]
    if len(fonts) == 1:
        fonts[0].save(argv[1])
    else:
        collection = TTCollection()
        collection.fonts = fonts
        collection.save(argv[1])


if __name__ == "__main__":
    main(sys.argv)
