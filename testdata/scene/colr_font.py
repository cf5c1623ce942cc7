# Writes a small TrueType font whose "A" is a colour glyph (COLR version 0 with a CPAL palette):
# a red square under a half-transparent blue triangle. Usage: python3 colr_font.py OUT.ttf
import sys

from fontTools.fontBuilder import FontBuilder
from fontTools.pens.ttGlyphPen import TTGlyphPen


def polygon(points):
    pen = TTGlyphPen(None)
    pen.moveTo(points[0])
    for p in points[1:]:
        pen.lineTo(p)
    pen.closePath()
    return pen.glyph()


def main(out):
    fb = FontBuilder(1000, isTTF=True)
    names = [".notdef", "A", "square", "triangle"]
    fb.setupGlyphOrder(names)
    fb.setupCharacterMap({ord("A"): "A"})
    glyphs = {
        ".notdef": polygon([(50, 0), (450, 0), (450, 700), (50, 700)]),
        "A": polygon([(100, 0), (700, 0), (700, 700), (100, 700)]),
        "square": polygon([(100, 0), (700, 0), (700, 600), (100, 600)]),
        "triangle": polygon([(50, 100), (750, 100), (400, 750)]),
    }
    fb.setupGlyf(glyphs)
    fb.setupHorizontalMetrics({n: (800, 50) for n in names})
    fb.setupHorizontalHeader(ascent=800, descent=-200)
    fb.setupNameTable({"familyName": "Morv Colour Test", "styleName": "Regular"})
    fb.setupOS2(sTypoAscender=800, sTypoDescender=-200, usWinAscent=800, usWinDescent=200)
    fb.setupPost()
    fb.setupCPAL([[(1.0, 0.0, 0.0, 1.0), (0.0, 0.2, 1.0, 0.5)]])
    fb.setupCOLR({"A": [("square", 0), ("triangle", 1)]})
    fb.save(out)


if __name__ == "__main__":
    main(sys.argv[1])
