#!/usr/bin/python3
# Word segments of each input line by ICU's word break iterator with the Swedish rules, as UTF-8
# byte offsets: "start end flag ..." per line, flag 1 when the segment holds a letter or digit.
import sys

import icu

ALPHABETIC = icu.UProperty.ALPHABETIC
NUMBERS = {icu.UCharCategory.DECIMAL_DIGIT_NUMBER, icu.UCharCategory.LETTER_NUMBER, icu.UCharCategory.OTHER_NUMBER}


def is_word(text):
    return any(icu.Char.hasBinaryProperty(c, ALPHABETIC) or icu.Char.charType(c) in NUMBERS for c in text)


def segments(line):
    it = icu.BreakIterator.createWordInstance(icu.Locale("sv"))
    it.setText(icu.UnicodeString(line))
    # ICU answers UTF-16 indices; map them to byte offsets of the UTF-8 text.
    byte_at, units, offset = {0: 0}, 0, 0
    for ch in line:
        units += 2 if ord(ch) > 0xFFFF else 1
        offset += len(ch.encode("utf-8"))
        byte_at[units] = offset
    out, start = [], 0
    for end in it:
        piece = line[len(line.encode("utf-16-le")[: start * 2].decode("utf-16-le")):len(line.encode("utf-16-le")[: end * 2].decode("utf-16-le"))]
        out.append(f"{byte_at[start]} {byte_at[end]} {1 if is_word(piece) else 0}")
        start = end
    return " ".join(out)


for raw in sys.stdin.buffer.read().decode("utf-8").split("\n"):
    print(segments(raw))
