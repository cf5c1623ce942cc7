#!/usr/bin/env python3
"""Checks the project's include arrows.

    check_layering.py ROOT

Reads every tracked C/C++ file under ROOT (git ls-files when ROOT is a work tree, otherwise
every file below it) and prints one line "FILE:LINE: reason" per include that crosses a wall;
exits 1 when there is any. Includes inside comments, in `#if 0` regions and in
`__has_include(...)` tests are not includes. A file that cannot be read is skipped with a note.
"""
import os
import re
import subprocess
import sys

SOURCE_SUFFIXES = ('.c', '.cc', '.cpp', '.h', '.hh', '.hpp', '.inc')

# Headers of the libraries our platform layers wrap: only platform/ may include them.
THIRD_PARTY = re.compile(
    r'^(gtk/|gdk/|glib|gio/|gobject/|X11/|vulkan/|hb\.h|hb-|harfbuzz/|ft2build\.h|freetype/|'
    r'fontconfig/|unicode/|png\.h|pngconf\.h|zlib\.h|jpeglib\.h|turbojpeg\.h|gif_lib\.h|webp/|jxl/|'
    r'libheif/|curl/|openssl/|enchant|hunspell|cmark)')

# Who may include what, by the including file's area: a list of path prefixes. First match wins.
ALLOWED = [
    ('base/', ['base/']),
    ('platform/', ['base/', 'platform/', 'testing/']),
    ('core/model/', ['base/', 'core/model/', 'platform/unicode/', 'platform/markdown/']),
    ('core/selection/', ['base/', 'core/model/', 'core/selection/', 'platform/unicode/']),
    ('core/footnote/', ['base/', 'core/model/', 'core/footnote/', 'platform/unicode/']),
    ('core/markdown/', ['base/', 'core/model/', 'core/markdown/', 'platform/unicode/', 'platform/markdown/',
                        'platform/fs/', 'testing/']),
    ('core/engine/', ['base/', 'core/model/', 'core/selection/', 'core/footnote/', 'core/markdown/',
                      'core/engine/', 'platform/unicode/', 'testing/']),
    ('core/', ['base/', 'core/', 'platform/unicode/', 'platform/markdown/', 'platform/fs/', 'testing/']),
    ('view/', ['base/', 'core/', 'view/', 'platform/', 'testing/']),
    ('app/', ['base/', 'core/', 'view/', 'app/', 'platform/', 'bench/', 'testing/']),
    # The built-in fixture documents and their digest read documents, nothing above the core.
    ('bench/', ['base/', 'core/', 'platform/', 'bench/', 'testing/']),
]
# Within what ALLOWED lets through, these are still walls.
FORBIDDEN = [
    ('view/', 'platform/window/', 'view/ includes the window layer'),
    # The drawn interface and the services the shell drives know nothing of the shell.
    ('app/ui/', 'app/shell/', 'app/ui/ includes the shell'),
    ('app/paste/', 'app/shell/', 'app/paste/ includes the shell'),
    ('app/session/', 'app/shell/', 'app/session/ includes the shell'),
    ('app/spell/', 'app/shell/', 'app/spell/ includes the shell'),
    ('app/preferences/', 'app/shell/', 'app/preferences/ includes the shell'),
    # The export runs on its own thread with its own copy of everything: the shell starts it.
    ('app/pdf_export/', 'app/shell/', 'app/pdf_export/ includes the shell'),
    ('app/docx_export/', 'app/shell/', 'app/docx_export/ includes the shell'),
]

# Programs a benchmark runs beside ours stand for other software: they use the libraries
# directly and include nothing of ours.
PEERS = 'bench/peers/'
OWN_TOPS = ('base/', 'core/', 'view/', 'app/', 'platform/', 'testing/', 'bench/')

# Tests, benchmarks and fuzz targets beside a panel drive it through the chrome, as the shell does.
TEST_SOURCE = re.compile(r'_(test|bench|fuzz)\.cpp$')


def panel_of(path):
    """The panel a file of app/ui/panels/ belongs to (its folder there), or None for the files
    the panels share."""
    parts = path.split('/')
    if path.startswith('app/ui/panels/') and len(parts) > 4:
        return parts[3]
    return None


def panel_wall(path, target):
    """A panel keeps to itself: it never includes the chrome that stacks it or another panel.
    The panels' shared files (app/ui/panels/ itself) are the chrome's way in and may."""
    own = panel_of(path)
    if own is None or TEST_SOURCE.search(path):
        return None
    if target.startswith('app/ui/chrome/'):
        return 'a panel includes the chrome'
    other = panel_of(target)
    if other is not None and other != own:
        return f'a panel includes another panel ({other})'
    return None


# The panels' state types: only the panels and the tab that keeps a document's panels name them;
# the chrome and the shell reach a panel through its operations.
PANEL_TYPES = ('FindBar', 'BlockFilter', 'LinkField', 'SourcePopover', 'MathPopover', 'TablePopover', 'SpellMenu',
               'PendingSpellRequest', 'CommandPalette')
# A type in use: followed by a reference, pointer, template bracket, braces, a call or a declared
# name. Enumerators of the same spelling (`Panel::FindBar`, `case CommandPalette:`) are not.
PANEL_TYPE_USE = re.compile(r'(?<![:\w])(' + '|'.join(PANEL_TYPES) +
                            r')(?=\s*(?:&|\*|>|<|\{|::|\(|\s+[a-z_]\w*\s*[;=,(){)\[]))')


def panel_type_names(path, text):
    """(line, type) for every panel type a file outside the panels and the tab names."""
    if not path.startswith('app/') or path.startswith(('app/ui/panels/', 'app/shell/tab/')):
        return []
    if TEST_SOURCE.search(path) or '/testing/' in path:
        return []
    out = []
    for number, line in enumerate(strip_comments(text).split('\n'), 1):
        for m in PANEL_TYPE_USE.finditer(line):
            out.append((number, m.group(1)))
    return out


INCLUDE = re.compile(r'^\s*#\s*include\s*([<"])([^>"]+)[>"]')
CONDITION = re.compile(r'^\s*#\s*(if|ifdef|ifndef|elif|else|endif)\b(.*)')


def tracked_files(root):
    try:
        out = subprocess.run(['git', '-C', root, 'ls-files', '-z'], capture_output=True, check=True).stdout
        if out:
            return [p for p in out.decode('utf-8', 'surrogateescape').split('\0') if p]
    except (OSError, subprocess.CalledProcessError):
        pass
    files = []
    for dirpath, dirnames, filenames in os.walk(root):
        dirnames[:] = [d for d in dirnames if not d.startswith('.') and not d.startswith('build')]
        for name in filenames:
            files.append(os.path.relpath(os.path.join(dirpath, name), root))
    return sorted(files)


def strip_comments(text):
    """The text with comments blanked (line breaks kept), string and character literals intact."""
    out = []
    i, n = 0, len(text)
    while i < n:
        c = text[i]
        if c == '/' and i + 1 < n and text[i + 1] == '/':
            while i < n and text[i] != '\n':
                i += 1
        elif c == '/' and i + 1 < n and text[i + 1] == '*':
            end = text.find('*/', i + 2)
            end = n if end < 0 else end + 2
            out.append(''.join('\n' if ch == '\n' else ' ' for ch in text[i:end]))
            i = end
        elif c in '"\'':
            j = i + 1
            while j < n and text[j] != c and text[j] != '\n':
                j += 2 if text[j] == '\\' else 1
            out.append(text[i:j + 1])
            i = j + 1
        else:
            out.append(c)
            i += 1
    return ''.join(out)


def includes(text):
    """(line number, delimiter, path) of every live include."""
    dead = []  # per open #if: True while in a region that is compiled out by `#if 0`
    found = []
    for number, line in enumerate(strip_comments(text).split('\n'), 1):
        cond = CONDITION.match(line)
        if cond:
            word, rest = cond.group(1), cond.group(2).strip()
            if word in ('if', 'ifdef', 'ifndef'):
                dead.append(word == 'if' and rest == '0')
            elif word in ('elif', 'else') and dead:
                dead[-1] = False if dead[-1] else dead[-1]
            elif word == 'endif' and dead:
                dead.pop()
            continue
        if any(dead):
            continue
        m = INCLUDE.match(line)
        if m:
            found.append((number, m.group(1), m.group(2)))
    return found


def area_rules(path):
    for prefix, allowed in ALLOWED:
        if path.startswith(prefix):
            return allowed
    return None


def check_include(path, delim, target):
    if path.startswith(PEERS):
        if target.startswith(OWN_TOPS):
            return f'a benchmark\'s peer program includes our own "{target}"'
        return None
    if delim == '<':
        if THIRD_PARTY.match(target) and not path.startswith('platform/'):
            return f'third-party header <{target}> outside platform/'
        return None
    if '/detail/' in target:
        owner = target.split('/detail/')[0] + '/'
        if not path.startswith(owner):
            return f'includes another module\'s internals "{target}"'
    if THIRD_PARTY.match(target) and not path.startswith('platform/'):
        return f'third-party header "{target}" outside platform/'
    top = target.split('/')[0] + '/'
    # A benchmark measures on the built-in fixtures, wherever it sits above the core.
    if top == 'bench/' and path.endswith('_bench.cpp') and path.startswith(('view/', 'app/')):
        return None
    if top not in ('base/', 'core/', 'view/', 'app/', 'platform/', 'testing/', 'bench/'):
        return None  # a file beside the includer or a generated header
    allowed = area_rules(path)
    if allowed is not None and not any(target.startswith(a) for a in allowed):
        return f'"{target}" is above or beside what {path.split("/")[0]}/ may include'
    for prefix, wall, reason in FORBIDDEN:
        if path.startswith(prefix) and target.startswith(wall):
            return reason
    return panel_wall(path, target)


def app_folder(path):
    """The folder of app/ a file belongs to: its first folder below app/, or app/ itself."""
    parts = path.split('/')
    if parts[0] != 'app' or len(parts) < 2:
        return None
    return 'app/' if len(parts) == 2 else f'app/{parts[1]}/'


def folder_cycles(edges):
    """Every include between two folders of app/ that lie on one cycle: (path, line, cycle text).
    `edges` maps (from folder, to folder) to the (path, line) of each include that makes it."""
    graph = {}
    for a, b in edges:
        graph.setdefault(a, set()).add(b)
        graph.setdefault(b, set())
    # Tarjan's strongly connected components, iteratively.
    index, low, on, stack, comps, counter = {}, {}, set(), [], [], [0]
    for root in sorted(graph):
        if root in index:
            continue
        work = [(root, iter(sorted(graph[root])))]
        index[root] = low[root] = counter[0]; counter[0] += 1
        stack.append(root); on.add(root)
        while work:
            v, it = work[-1]
            w = next(it, None)
            if w is not None:
                if w not in index:
                    index[w] = low[w] = counter[0]; counter[0] += 1
                    stack.append(w); on.add(w)
                    work.append((w, iter(sorted(graph[w]))))
                elif w in on:
                    low[v] = min(low[v], index[w])
                continue
            work.pop()
            if work:
                low[work[-1][0]] = min(low[work[-1][0]], low[v])
            if low[v] == index[v]:
                comp = set()
                while True:
                    w = stack.pop(); on.discard(w); comp.add(w)
                    if w == v:
                        break
                comps.append(comp)
    found = []
    for comp in comps:
        if len(comp) < 2:
            continue
        names = ' '.join(sorted(f.rstrip('/') for f in comp))
        for (a, b), sites in sorted(edges.items()):
            if a in comp and b in comp:
                for path, number in sites:
                    found.append((path, number, f'include cycle between folders of app/ ({names}): '
                                                f'{a.rstrip("/")} includes {b.rstrip("/")}'))
    return found


def main(argv):
    if len(argv) != 2:
        print(__doc__.strip(), file=sys.stderr)
        return 2
    root = argv[1]
    problems = 0
    folder_edges = {}
    for path in tracked_files(root):
        if not path.endswith(SOURCE_SUFFIXES):
            continue
        try:
            with open(os.path.join(root, path), encoding='utf-8', errors='replace') as f:
                text = f.read()
        except OSError as e:
            print(f'note: skipped {path}: {e.strerror}', file=sys.stderr)
            continue
        for number, delim, target in includes(text):
            reason = check_include(path, delim, target)
            if reason:
                print(f'{path}:{number}: {reason}')
                problems += 1
            if delim == '"':
                a, b = app_folder(path), app_folder(target)
                if a and b and a != b:
                    folder_edges.setdefault((a, b), []).append((path, number))
        for number, name in panel_type_names(path, text):
            print(f'{path}:{number}: names the panel type {name} outside the panels')
            problems += 1
    for path, number, reason in folder_cycles(folder_edges):
        print(f'{path}:{number}: {reason}')
        problems += 1
    if problems:
        print(f'{problems} include(s) cross the layering walls')
        return 1
    return 0


if __name__ == '__main__':
    sys.exit(main(sys.argv))
