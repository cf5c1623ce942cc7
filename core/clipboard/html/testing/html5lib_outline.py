#!/usr/bin/env python3
"""Test oracle: the outline of an HTML file as html5lib reads it, in the terms the clipboard
reader keeps, one item a line:

    H<level>\t<text>          a heading that stands as a block of its own
    L\t<text>                 a list item (nested lists are items of their own)
    T\t<rows>\t<columns>      a table, then C\t<text> for each cell, row by row

Texts have their white space collapsed. Where the clipboard reader's model cannot hold what
HTML nests, the outline follows the reader's documented rules: headings inside list items,
cells and quotes are not headings; lists inside cells are cell text; a table nested in a cell
adds its text to that cell; a table inside a list item ends the list item's text there.
"""
import copy
import re
import sys
import xml.etree.ElementTree as ET

import html5lib

NS = '{http://www.w3.org/1999/xhtml}'
DROPPED = {'head', 'script', 'style', 'title', 'textarea', 'xmp', 'iframe', 'noembed', 'noframes',
           'noscript', 'math', 'svg', 'map', 'audio', 'video', 'object', 'canvas', 'select',
           'picture', 'template', 'datalist', 'frameset'}
SPACE = re.compile(r'[\t\n\f\r \u00a0]+')


def tag(el):
    t = el.tag
    if not isinstance(t, str):
        return ''
    return t[len(NS):] if t.startswith(NS) else t


def norm(text):
    return SPACE.sub(' ', text).strip()


def text_of(el, stop=()):
    """The text of el's content, leaving out dropped elements and the elements named in stop
    (with what follows a stopped "table", which the reader moves out of a list item)."""
    return norm(raw_text_of(el, stop))


def raw_text_of(el, stop=()):
    parts = []
    halted = [False]

    def walk(e):
        for child in e:
            if halted[0]:
                return
            name = tag(child)
            if name in DROPPED or name == '':
                pass
            elif name in stop:
                if name == 'table':
                    halted[0] = True
                    return
            else:
                if child.text:
                    parts.append(child.text)
                if name == 'br':
                    parts.append(' ')
                walk(child)
            if halted[0]:
                return
            if child.tail:
                parts.append(child.tail)
            if name not in ('', 'b', 'i', 'em', 'strong', 'code', 'a', 'span', 'tt', 'kbd', 'samp',
                            'sup', 'sub', 'var', 'abbr', 'small', 'big', 'u', 's', 'del', 'ins',
                            'mark', 'cite', 'q', 'dfn', 'font', 'img'):
                parts.append(' ')

    if el.text:
        parts.append(el.text)
    walk(el)
    return ''.join(parts)


def table_rows(table):
    """The rows of a table that hold cells, each a list of (span, text); nested tables are text."""
    rows = []

    def collect(e):
        for child in e:
            name = tag(child)
            if name == 'tr':
                cells = [c for c in child if tag(c) in ('td', 'th')]
                if cells:
                    rows.append([(span_of(c), text_of(c)) for c in cells])
            elif name in ('thead', 'tbody', 'tfoot'):
                collect(child)

    collect(table)
    return rows


def span_of(cell):
    value = (cell.get('colspan') or '').strip().lstrip('+')
    if not value.isdigit():
        return 1
    return min(max(int(value), 1), 64)


def outline(root, out):
    def walk(e, in_list, in_cell, in_quote):
        for child in e:
            name = tag(child)
            if name in DROPPED or name == '':
                continue
            if name == 'table' and not in_cell:
                rows = table_rows(child)
                if rows:
                    widths = [min(sum(s for s, _ in r), 256) for r in rows]
                    columns = max(widths)
                    out.append('T\t%d\t%d' % (len(rows), columns))
                    for r in rows:
                        cells = []
                        for span, text in r:
                            cells += [text] + [''] * (span - 1)
                        cells += [''] * (columns - len(cells))
                        out.extend('C\t' + c for c in cells[:columns])
                walk_outside_cells(child, in_list, in_quote)
                continue
            if in_cell:
                continue
            if name == 'li':
                list_item(child, in_quote)
                continue
            if re.fullmatch('h[1-6]', name) and not in_list and not in_quote:
                out.append('H%s\t%s' % (name[1], text_of(child)))
                continue
            walk(child, in_list, in_cell, name == 'blockquote' or in_quote)

    def list_item(li, in_quote):
        # The reader adds text that follows a nested list to the last item it holds.
        segments = [[]]
        nested = []
        if li.text:
            segments[0].append(li.text)
        for child in li:
            if tag(child) in ('ul', 'ol'):
                nested.append(child)
                segments.append([child.tail or ''])
                continue
            holder = ET.Element('x')
            holder.append(copy.copy(child))
            segments[-1].append(raw_text_of(holder, stop=('ul', 'ol', 'table')))
        out.append('L\t' + norm(''.join(segments[0])))
        walk_li_rest(li)
        for lst, seg in zip(nested, segments[1:]):
            walk([lst], True, False, in_quote)
            after = norm(''.join(seg))
            if after:
                last = max(i for i, line in enumerate(out) if line.startswith('L\t'))
                out[last] = (out[last] + ' ' + after) if out[last] != 'L\t' else 'L\t' + after

    def walk_li_rest(li):
        for child in li:
            if tag(child) not in ('ul', 'ol'):
                walk([child], True, False, False)

    def walk_outside_cells(table, in_list, in_quote):
        for child in table:
            name = tag(child)
            if name in ('thead', 'tbody', 'tfoot', 'tr'):
                walk_outside_cells(child, in_list, in_quote)
            elif name not in ('td', 'th'):
                walk([child], in_list, False, in_quote)

    walk(root, False, False, False)


def main():
    with open(sys.argv[1], 'rb') as f:
        document = html5lib.parse(f.read(), treebuilder='etree', namespaceHTMLElements=True)
    out = []
    outline(document, out)
    sys.stdout.write(''.join(line + '\n' for line in out))


if __name__ == '__main__':
    main()
