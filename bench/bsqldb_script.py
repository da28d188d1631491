#!/usr/bin/env python3
"""Turns erpsim's batch log into a script for bsqldb that sends the same batches.

The log holds each batch as a header line "-- batch <n> conn=<id> bytes=<n> ...", the
batch's bytes and a line end; bsqldb sends each text ended by a line "go".

    bsqldb_script.py LOG SCRIPT                 every batch as it was sent
    bsqldb_script.py --options-apart LOG SCRIPT the first batch's session options (fifteen
        lines) and text size (the sixteenth) each as a batch of their own ahead of the rest
        of it, as a client sends them that does not join them to its first statement
"""
import re
import sys


def batches(log):
    data = open(log, "rb").read()
    out, pos = [], 0
    while pos < len(data):
        end = data.index(b"\n", pos)
        size = int(re.search(rb"bytes=(\d+)", data[pos:end]).group(1))
        out.append(data[end + 1:end + 1 + size])
        pos = end + 1 + size + 1
    return out


def options_apart(sent):
    lines = sent[0].split(b"\r\n")
    if lines[0] != b"SET NOCOUNT ON" or not lines[15].startswith(b"SET TEXTSIZE"):
        sys.exit("the first batch does not start with the session options and the text size: %r" % lines[:16])
    return [lines[15] + b"\r\n", b"\r\n".join(lines[:15]) + b"\r\n", b"\r\n".join(lines[16:])] + sent[1:]


def main(args):
    apart = args[:1] == ["--options-apart"]
    log, script = args[1:] if apart else args
    sent = batches(log)
    if apart:
        sent = options_apart(sent)
    open(script, "wb").write(b"".join(s + b"\ngo\n" for s in sent))


if __name__ == "__main__":
    main(sys.argv[1:])
