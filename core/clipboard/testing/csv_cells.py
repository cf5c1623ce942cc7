#!/usr/bin/env python3
"""Test oracle: tab-separated texts read by Python's csv module (delimiter TAB, default quoting).

The input file holds records, each a line with the byte length and then that many bytes of
UTF-8 text. For each record one line is written: its rows separated by "/", each row's cells
separated by ",", each cell as the hexadecimal of its UTF-8 bytes.
"""
import csv
import io
import sys


def main():
    with open(sys.argv[1], 'rb') as f:
        data = f.read()
    out = []
    pos = 0
    while pos < len(data):
        nl = data.index(b'\n', pos)
        size = int(data[pos:nl])
        text = data[nl + 1:nl + 1 + size].decode('utf-8')
        pos = nl + 1 + size
        rows = csv.reader(io.StringIO(text, newline=''), delimiter='\t')
        out.append('/'.join(','.join(cell.encode('utf-8').hex() for cell in row) for row in rows))
    sys.stdout.write(''.join(line + '\n' for line in out))


if __name__ == '__main__':
    main()
