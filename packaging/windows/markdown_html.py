#!/usr/bin/env python3
"""Writes a Markdown document as one HTML page that any Windows browser shows as it reads on
GitHub: headings (with GitHub's anchors, so that links inside the document work), paragraphs,
lists, tables, code blocks, `code`, **bold**, links. Only the Markdown the project's
documents use; links to other files of the source tree, which the page does not come with,
keep their text only.

Usage: markdown_html.py INPUT.md OUTPUT.html
"""

import html
import os
import re
import sys

FENCE = re.compile(r"^(\s*)```")
HEADING = re.compile(r"^(#{1,6})\s+(.*)$")
LIST_ITEM = re.compile(r"^(\s*)([-*]|\d+\.)\s+")
TABLE_RULE = re.compile(r"^\|?\s*:?-{3,}")
INLINE = re.compile(r"(`+)(.+?)\1|\*\*(.+?)\*\*|\[([^\]]+)\]\(([^)\s]+)\)|<(https?://[^>\s]+)>")

STYLE = """body { font-family: Segoe UI, Arial, sans-serif; max-width: 60em; margin: 2em auto; padding: 0 1em;
  line-height: 1.45; color: #1f2328; }
code, pre { font-family: Consolas, monospace; background: #f3f4f6; }
code { padding: 0 .2em; }
pre { padding: .8em; overflow-x: auto; }
pre code { padding: 0; }
table { border-collapse: collapse; margin: 1em 0; }
th, td { border: 1px solid #d0d7de; padding: .3em .6em; vertical-align: top; text-align: left; }
th { background: #f6f8fa; }
h1, h2 { border-bottom: 1px solid #d0d7de; padding-bottom: .2em; }"""


def plain_text(markdown):
    """A heading's text without its markup, as GitHub reads it for the anchor."""
    return re.sub(r"`+|\*\*", "", re.sub(r"\[([^\]]+)\]\([^)]*\)", r"\1", markdown))


def anchor(markdown):
    text = plain_text(markdown).strip().lower()
    return re.sub(r"[^\w\- ]", "", text).replace(" ", "-")


def inline(text):
    out, pos = [], 0
    for m in INLINE.finditer(text):
        out.append(html.escape(text[pos:m.start()], quote=False))
        code, bold, link_text, target, url = m.group(2), m.group(3), m.group(4), m.group(5), m.group(6)
        if code is not None:
            out.append("<code>" + html.escape(code.strip() if code.strip() else code, quote=False) + "</code>")
        elif bold is not None:
            out.append("<strong>" + inline(bold) + "</strong>")
        elif link_text is not None:
            if target.startswith(("#", "http://", "https://")):
                out.append(f'<a href="{html.escape(target)}">{inline(link_text)}</a>')
            else:
                out.append(inline(link_text))
        else:
            out.append(f'<a href="{html.escape(url)}">{html.escape(url, quote=False)}</a>')
        pos = m.end()
    out.append(html.escape(text[pos:], quote=False))
    return "".join(out)


def cells(row):
    row = row.strip()
    if row.startswith("|"):
        row = row[1:]
    if row.endswith("|") and not row.endswith("\\|"):
        row = row[:-1]
    return [c.strip().replace("\\|", "|") for c in re.split(r"(?<!\\)\|", row)]


def indent_of(line):
    return len(line) - len(line.lstrip(" "))


def starts_block(lines, i):
    line = lines[i]
    return (FENCE.match(line) or HEADING.match(line) or LIST_ITEM.match(line) or
            (line.startswith("|") and i + 1 < len(lines) and TABLE_RULE.match(lines[i + 1])))


def blocks(lines):
    out, i = [], 0
    while i < len(lines):
        line = lines[i]
        if not line.strip():
            i += 1
        elif m := FENCE.match(line):
            margin, body = len(m.group(1)), []
            i += 1
            while i < len(lines) and lines[i].strip() != "```":
                body.append(lines[i][margin:] if indent_of(lines[i]) >= margin else lines[i].lstrip())
                i += 1
            i += 1
            out.append("<pre><code>" + html.escape("\n".join(body), quote=False) + "</code></pre>")
        elif m := HEADING.match(line):
            level, text = len(m.group(1)), m.group(2).strip()
            out.append(f'<h{level} id="{anchor(text)}">{inline(text)}</h{level}>')
            i += 1
        elif line.startswith("|") and i + 1 < len(lines) and TABLE_RULE.match(lines[i + 1]):
            rows = [cells(line)]
            i += 2
            while i < len(lines) and lines[i].startswith("|"):
                rows.append(cells(lines[i]))
                i += 1
            head = "".join(f"<th>{inline(c)}</th>" for c in rows[0])
            body = "".join("<tr>" + "".join(f"<td>{inline(c)}</td>" for c in r) + "</tr>" for r in rows[1:])
            out.append(f"<table><thead><tr>{head}</tr></thead><tbody>{body}</tbody></table>")
        elif m := LIST_ITEM.match(line):
            i = list_block(lines, i, out)
        else:
            para = [line.strip()]
            i += 1
            while i < len(lines) and lines[i].strip() and not starts_block(lines, i):
                para.append(lines[i].strip())
                i += 1
            out.append("<p>" + inline(" ".join(para)) + "</p>")
    return "\n".join(out)


def list_block(lines, i, out):
    """One list from line i: each item's lines, its first without the marker and the rest
    indented under it, read as blocks of their own. Gives the line after the list."""
    first = LIST_ITEM.match(lines[i])
    margin, ordered = len(first.group(1)), first.group(2)[0].isdigit()
    items = []
    while i < len(lines):
        m = LIST_ITEM.match(lines[i])
        if not m or len(m.group(1)) != margin:
            break
        content = m.end()
        item = [lines[i][content:]]
        i += 1
        while i < len(lines) and (not lines[i].strip() or indent_of(lines[i]) >= content):
            if not lines[i].strip() and (i + 1 >= len(lines) or indent_of(lines[i + 1]) < content):
                break
            item.append(lines[i][content:] if lines[i].strip() else "")
            i += 1
        items.append(item)
        while i < len(lines) and not lines[i].strip() and i + 1 < len(lines) and \
                (m2 := LIST_ITEM.match(lines[i + 1])) and len(m2.group(1)) == margin:
            i += 1
    tag = "ol" if ordered else "ul"
    rendered = []
    for item in items:
        body = blocks(item)
        if body.startswith("<p>") and body.count("<p>") == 1 and "\n" not in body:
            body = body[3:-4]
        rendered.append(f"<li>{body}</li>")
    out.append(f"<{tag}>" + "".join(rendered) + f"</{tag}>")
    return i


def main():
    source, target = sys.argv[1], sys.argv[2]
    with open(source, encoding="utf-8") as f:
        lines = f.read().split("\n")
    title = next((plain_text(m.group(2)) for line in lines if (m := HEADING.match(line))), "Quelvo")
    page = (f'<!DOCTYPE html>\n<html lang="en">\n<head>\n<meta charset="utf-8">\n<title>{html.escape(title)}</title>\n'
            f"<style>\n{STYLE}\n</style>\n</head>\n<body>\n{blocks(lines)}\n</body>\n</html>\n")
    os.makedirs(os.path.dirname(os.path.abspath(target)), exist_ok=True)
    # CR LF, as every other text of the zip: Notepad shows the source readably too.
    with open(target, "w", encoding="utf-8", newline="\r\n") as f:
        f.write(page)


if __name__ == "__main__":
    main()
