#!/usr/bin/env python3
"""Test oracle: HTML fragments read by html5lib in strict mode.

The input file holds records, each a line with the byte length and then that many bytes of
UTF-8 HTML. For each record one line is written: "ok" and the tags of the fragment's top-level
elements in order, separated by spaces, or "error" and html5lib's complaint.
"""
import sys

import html5lib


def main():
    with open(sys.argv[1], 'rb') as f:
        data = f.read()
    out = []
    pos = 0
    while pos < len(data):
        nl = data.index(b'\n', pos)
        size = int(data[pos:nl])
        html = data[nl + 1:nl + 1 + size].decode('utf-8')
        pos = nl + 1 + size
        parser = html5lib.HTMLParser(strict=True, namespaceHTMLElements=False)
        try:
            fragment = parser.parseFragment(html, container='div')
        except html5lib.html5parser.ParseError as e:
            out.append('error %s %r' % (e, parser.errors[-1:]))
            continue
        tags = [child.tag for child in fragment if isinstance(child.tag, str)]
        loose = (fragment.text or '').strip() or any((child.tail or '').strip() for child in fragment)
        out.append(('ok ' + ' '.join(tags)).rstrip() + (' +text' if loose else ''))
    sys.stdout.write(''.join(line + '\n' for line in out))


if __name__ == '__main__':
    main()
