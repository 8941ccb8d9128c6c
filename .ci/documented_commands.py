#!/usr/bin/python3
"""Prints every command the README and docs/ give a reader to type, each as it is written,
followed by a NUL byte.

A command is a line of a fenced block marked sh, with the lines its trailing backslashes join
to it and the body of a here-document it opens. Blank lines and lines that are only a comment
are none. In a block that shows a session (a line starts with "$ "), only the lines after "$ "
are commands; the others are what the commands print.
"""

import glob
import os
import re
import sys

HERE_DOCUMENT = re.compile(r"<<-?\s*(['\"]?)([A-Za-z_][A-Za-z0-9_]*)\1")


def documents(top):
    return [os.path.join(top, "README.md")] + sorted(glob.glob(os.path.join(top, "docs", "*.md")))


def shell_blocks(text):
    """The lines of each block fenced as sh."""
    fenced = False
    block = None  # the lines of the sh block under way; None in any other block or outside
    for line in text.split("\n"):
        if line.startswith("```"):
            if fenced and block is not None:
                yield block
            block = [] if not fenced and line[3:].strip() == "sh" else None
            fenced = not fenced
        elif block is not None:
            block.append(line)


def commands(block):
    session = any(line.startswith("$ ") for line in block)
    found = []
    i = 0
    while i < len(block):
        line = block[i]
        i += 1
        if session:
            if not line.startswith("$ "):
                continue
            line = line[2:]
        if not line.strip() or line.lstrip().startswith("#"):
            continue
        command = [line]
        while command[-1].endswith("\\") and i < len(block):
            command.append(block[i])
            i += 1
        opened = HERE_DOCUMENT.search(command[-1])
        if opened:
            end = opened.group(2)
            while i < len(block):
                command.append(block[i])
                i += 1
                if command[-1] == end:
                    break
        found.append("\n".join(command))
    return found


def main():
    top = sys.argv[1] if len(sys.argv) > 1 else "."
    for path in documents(top):
        with open(path, encoding="utf-8") as document:
            for block in shell_blocks(document.read()):
                for command in commands(block):
                    sys.stdout.write(command + "\0")


if __name__ == "__main__":
    main()
