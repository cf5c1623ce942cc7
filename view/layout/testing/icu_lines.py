#!/usr/bin/python3
# Line break opportunities and grapheme boundaries of texts by ICU's break iterators (English
# rules), as UTF-8 byte offsets. Each input line is one text as a JSON string; each output line
# is "OPPORTUNITIES | BOUNDARIES": the offsets after the start where a line may begin (a "!"
# marks a mandatory break; the end of the text is one), then every grapheme boundary, 0 and the
# end included.
import json
import sys

import icu

HARD, HARD_LIMIT = 100, 200  # UBRK_LINE_HARD and UBRK_LINE_HARD_LIMIT


def byte_offsets(text):
    # ICU answers UTF-16 indices; map each to its byte offset in the UTF-8 text.
    byte_at, units, offset = {0: 0}, 0, 0
    for ch in text:
        units += 2 if ord(ch) > 0xFFFF else 1
        offset += len(ch.encode("utf-8"))
        byte_at[units] = offset
    return byte_at


def judge(text):
    byte_at = byte_offsets(text)
    end = len(text.encode("utf-16-le")) // 2
    line = icu.BreakIterator.createLineInstance(icu.Locale("en"))
    line.setText(icu.UnicodeString(text))
    breaks = []
    for at in line:
        if at == 0:
            continue
        hard = at == end or HARD <= line.getRuleStatus() < HARD_LIMIT
        breaks.append(f"{byte_at[at]}{'!' if hard else ''}")
    grapheme = icu.BreakIterator.createCharacterInstance(icu.Locale("en"))
    grapheme.setText(icu.UnicodeString(text))
    bounds = ["0"] + [str(byte_at[at]) for at in grapheme if at != 0]
    return " ".join(breaks) + " | " + " ".join(bounds)


for raw in sys.stdin.buffer.read().decode("utf-8").split("\n"):
    if raw:
        print(judge(json.loads(raw)))
