#!/usr/bin/env python3
"""Checks the Windows zip as an operator gets it, then unpacks it into a fresh folder.

quelvo-<version>-win64.zip must hold one folder with a stripped quelvo.exe that carries its
version resource and application manifest (with no code page of its own: the output is
written in the system's ANSI code page), the sample Quelvo.ini in UTF-8 with a byte-order
mark and CR LF line breaks, a comment line above each of its keys, the short guide in CR LF
text, the operator's manual as one HTML page whose links inside it all lead somewhere, and the
example order document.

Usage: zip_contents.py ZIP VERSION DEST   (prints the unpacked folder)
"""

import re
import struct
import sys
import zipfile
from pathlib import Path

failures = []


def check(name, ok):
    if not ok:
        failures.append(name)
        print(f"FAIL {name}", file=sys.stderr)


def utf16(text):
    return text.encode("utf-16-le")


def version_value(exe, key):
    """A value of the version resource's string table: key, padding, value, all UTF-16."""
    m = re.search(re.escape(utf16(key)) + b"(?:\x00\x00)+((?:[^\x00].|\x00[^\x00])*?)\x00\x00", exe, re.S)
    return m.group(1).decode("utf-16-le") if m else None


def main():
    archive, version, dest = Path(sys.argv[1]), sys.argv[2], Path(sys.argv[3])
    top = f"quelvo-{version}-win64"
    with zipfile.ZipFile(archive) as z:
        names = set(z.namelist())
        for name in ("quelvo.exe", "Quelvo.ini", "README.txt", "manual.html", "order.xml", "copyright.txt"):
            check(f"the zip holds {top}/{name}", f"{top}/{name}" in names)
        check("nothing outside the folder", all(n.startswith(top + "/") for n in names))
        z.extractall(dest)
    folder = dest / top

    exe = (folder / "quelvo.exe").read_bytes()
    pe = struct.unpack_from("<I", exe, 0x3C)[0]
    symbols, count = struct.unpack_from("<II", exe, pe + 12)
    check("quelvo.exe is stripped", symbols == 0 and count == 0)
    check("the version resource names the product", version_value(exe, "ProductName") == "Quelvo")
    for key in ("ProductVersion", "FileVersion"):
        check(f"the version resource's {key} is {version}", version_value(exe, key) == version)
    check("the version resource describes it", "Quelvo" in (version_value(exe, "FileDescription") or ""))
    check("the manifest runs it as the invoking user", b'requestedExecutionLevel level="asInvoker"' in exe)
    check("the manifest leaves the ANSI code page alone", b"activeCodePage" not in exe)

    ini = (folder / "Quelvo.ini").read_bytes()
    check("Quelvo.ini starts with UTF-8's byte-order mark", ini.startswith(b"\xef\xbb\xbf"))
    check("Quelvo.ini has CR LF line breaks", b"\n" not in ini.replace(b"\r\n", b""))
    lines = ini.decode("utf-8-sig").split("\r\n")
    check("Quelvo.ini has the section Nastaveni", "[Nastaveni]" in lines)
    keys = [(i, m.group(1)) for i, line in enumerate(lines) if (m := re.match(r";?(\w+)=", line))]
    check("Quelvo.ini has the eight keys", {"Server", "Databaze", "Login", "Password", "RadaTPV", "MJEvidence",
                                            "Sklad", "RadaDok"} <= {k for _, k in keys})
    for i, key in keys:
        check(f"a comment line says what {key} is for", i > 0 and lines[i - 1].startswith("; "))

    guide = (folder / "README.txt").read_bytes()
    check("README.txt has CR LF line breaks", b"\n" not in guide.replace(b"\r\n", b""))
    manual = (folder / "manual.html").read_text(encoding="utf-8")
    check("the manual is a page of HTML in UTF-8", manual.startswith("<!DOCTYPE html>") and 'charset="utf-8"' in manual)
    check("the manual has its sections", all(f'id="{s}"' in manual for s in ("installing", "quelvoini", "what-to-check-by-code")))
    ids = set(re.findall(r' id="([^"]+)"', manual))
    for target in sorted(set(re.findall(r'href="#([^"]+)"', manual)) - ids):
        check(f"the manual's link to #{target} leads to a section", False)

    if failures:
        sys.exit(f"{len(failures)} checks of {archive.name} failed")
    print(folder)


if __name__ == "__main__":
    main()
