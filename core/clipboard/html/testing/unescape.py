#!/usr/bin/env python3
"""Test oracle: html.unescape of every line of the file named by the argument, written one line
each as the code points of the result in hexadecimal, separated by spaces ("-" when empty)."""
import html
import sys

with open(sys.argv[1], encoding='utf-8') as f:
    for line in f.read().split('\n'):
        out = html.unescape(line)
        print(' '.join('%x' % ord(c) for c in out) if out else '-')
