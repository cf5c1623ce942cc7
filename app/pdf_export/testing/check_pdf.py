"""Prints what the PDF export's tests judge with pypdf: the outline as nested titles, the URI of
every /Link annotation, and whether every /Dest of a link names a destination of the name tree.

    check_pdf.py FILE
"""
import sys

import pypdf


def outline(items, depth=0):
    out = []
    for item in items:
        if isinstance(item, list):
            out.extend(outline(item, depth + 1))
        else:
            out.append("  " * depth + item.title)
    return out


reader = pypdf.PdfReader(sys.argv[1])
for line in outline(reader.outline):
    print("outline:" + line)
names = set(reader.named_destinations.keys())
for number, page in enumerate(reader.pages):
    for annot in page.get("/Annots") or []:
        annot = annot.get_object()
        if annot.get("/Subtype") != "/Link":
            continue
        action = annot.get("/A")
        if action is not None and action.get("/S") == "/URI":
            print("uri:" + str(action["/URI"]))
        dest = annot.get("/Dest")
        if dest is None and action is not None and action.get("/S") == "/GoTo":
            dest = action.get("/D")
        if dest is not None:
            name = str(dest)
            print("dest:" + ("known" if name in names else "unknown " + name))
print("names:" + str(len(names)))
