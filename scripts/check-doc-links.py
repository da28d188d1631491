#!/usr/bin/env python3
"""Checks that every link between the documents leads to a file and, where it names one, to a
section of it (by the anchor GitHub gives a heading): a section moved or renamed breaks the
links to it without a word otherwise. Prints the links that lead nowhere; exit status 1 then.
Run from the repository's root."""

import os
import re
import subprocess
import sys

CODE_BLOCK = re.compile(r"```.*?```", re.S)


def prose(path):
    with open(path, encoding="utf-8") as f:
        return CODE_BLOCK.sub("", f.read())


def anchors(path):
    found = set()
    for m in re.finditer(r"^#{1,6}\s+(.*)$", prose(path), re.M):
        text = re.sub(r"\[([^\]]+)\]\([^)]*\)", r"\1", m.group(1))
        text = re.sub(r"`+|\*\*", "", text).strip().lower()
        found.add(re.sub(r"[^\w\- ]", "", text).replace(" ", "-"))
    return found


def main():
    documents = subprocess.run(["git", "ls-files", "*.md"], capture_output=True, text=True, check=True).stdout.split()
    broken = []
    for doc in documents:
        for m in re.finditer(r"\]\(([^)\s]+)\)", prose(doc)):
            target = m.group(1)
            if target.startswith(("http://", "https://", "mailto:")):
                continue
            path, _, section = target.partition("#")
            file = os.path.normpath(os.path.join(os.path.dirname(doc), path)) if path else doc
            if not os.path.exists(file):
                broken.append(f"{doc}: {target}: no such file")
            elif section and file.endswith(".md") and section not in anchors(file):
                broken.append(f"{doc}: {target}: no such section")
    for line in broken:
        print(line)
    sys.exit(1 if broken else 0)


if __name__ == "__main__":
    main()
