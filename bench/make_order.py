#!/usr/bin/env python3
"""Writes an order document of erpsim --demo's data for the import benchmarks.

    make_order.py LINES KIND LAYOUT FILE

KIND "ordinary": every line an ordinary one; "parts": every line a part of the order's final
product. LAYOUT "one-line": no line break or blank between elements, as many generators
write XML; "indented": each element on a line of its own, indented by its depth. The lines
alternate between the demo's stock records, and each line's text differs.
"""
import sys

lines, kind, layout, path = int(sys.argv[1]), sys.argv[2], sys.argv[3], sys.argv[4]
part = kind == "parts"


def element(name, children=None, text=None, attributes=""):
    return (name, children, text, attributes)


def item(i):
    card = (2, 3, 4)[i % 3] if part else (1 if i % 2 else 4)
    return element("polozka", [
        element("sklad", text="001"),
        element("karta", text=str(card)),
        element("mnozstvi", text=str(i % 7 + 1)),
        element("cena", text="%d.5" % (100 + i)),
        element("rabat", text="0.1"),
        element("ovlivnujeMC", text="1" if part else "0"),
    ])


order = element("objednavka", [
    element("hlavicka", [
        element("kelmarId", text="MEM-%d-%s" % (lines, kind)),
        element("odberatel", [element("klient", text="100")]),
        element("mena", text="1"),
        element("doruceni", [element("id", text="200")]),
        element("mnozstvi", text="2"),
        element("produkt", [
            element("model", text="Křeslo MEM"),
            element("gtin", text="08591234560016"),
            element("skupina", text="SEATING"),
            element("nazvy", [
                element("nazev", text="Křeslo", attributes=' lang="cs"'),
                element("nazev", text="Armchair", attributes=' lang="en"'),
            ]),
        ]),
    ]),
    element("polozky", [item(i) for i in range(lines)]),
])


def write(out, node, depth):
    name, children, text, attributes = node
    indent = "  " * depth if layout == "indented" else ""
    end = "\n" if layout == "indented" else ""
    if children is None:
        out.append("%s<%s%s>%s</%s>%s" % (indent, name, attributes, text, name, end))
        return
    out.append("%s<%s%s>%s" % (indent, name, attributes, end))
    for child in children:
        write(out, child, depth + 1)
    out.append("%s</%s>%s" % (indent, name, end))


out = ['<?xml version="1.0" encoding="UTF-8"?>' + ("\n" if layout == "indented" else "")]
write(out, order, 0)
open(path, "w", encoding="utf-8").write("".join(out))
