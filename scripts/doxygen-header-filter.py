#!/usr/bin/env python3
"""Hands a public header to Doxygen with its comments as documentation.

The headers are written for people reading them: plain `//` and `/* */` comments above a
declaration or after it on its line. Doxygen documents only its own comment forms, so this filter
(Doxygen's INPUT_FILTER, cmake/Doxyfile.in) rewrites them as they are read: a comment above becomes
`///` or `/**`, one after a declaration `///<` or `/**<`, and the header's first comment block, before
any declaration, documents the file. Section rules (`// --- outputs ---`) stay plain comments. The
header itself is not changed.

Usage: doxygen-header-filter.py HEADER (the filtered text on standard output)
"""

import re
import sys

LINE_ABOVE = re.compile(r"^(\s*)//(?!/)(.*)$")
BLOCK_ABOVE = re.compile(r"^(\s*)/\*(?![*!])(.*)$")
LINE_AFTER = re.compile(r"^(\s*[^\s/#].*?)(\s+)//(?!/)\s?(.*)$")
BLOCK_AFTER = re.compile(r"^(\s*[^\s/#].*?)(\s+)/\*(?![*!])(.*)$")
SECTION_RULE = re.compile(r"^\s*//\s*---")
# A placeholder such as <n> or <date> in a comment is text, not an HTML tag.
PLACEHOLDER = re.compile(r"<([A-Za-z_][A-Za-z0-9_-]*)>")


def text(comment):
    return PLACEHOLDER.sub(r"\\<\1\\>", comment)


def filtered(lines):
    out = []
    file_comment_open = True  # until the first declaration: the first comment block is the file's
    in_block = False
    for line in lines:
        if in_block:
            out.append(text(line))
            in_block = "*/" not in line
            continue
        stripped = line.strip()
        if SECTION_RULE.match(line):
            out.append(line)
            continue
        above = LINE_ABOVE.match(line)
        block = BLOCK_ABOVE.match(line)
        if above or block:
            match = above or block
            opener = "///" if above else "/**"
            if file_comment_open:
                out.append(f"{match.group(1)}/// \\file")
                file_comment_open = False
                if block:
                    out.append(f"{match.group(1)}///")
            out.append(f"{match.group(1)}{opener}{text(match.group(2))}")
            in_block = bool(block) and "*/" not in match.group(2)
            continue
        if stripped and not stripped.startswith("#"):
            file_comment_open = False
        after = LINE_AFTER.match(line) if not stripped.startswith("#") else None
        if after:
            out.append(f"{after.group(1)}{after.group(2)}///< {text(after.group(3))}")
            continue
        after = BLOCK_AFTER.match(line) if not stripped.startswith("#") else None
        if after:
            out.append(f"{after.group(1)}{after.group(2)}/**<{text(after.group(3))}")
            in_block = "*/" not in after.group(3)
            continue
        out.append(line)
    return out


def main():
    with open(sys.argv[1], encoding="utf-8") as f:
        lines = f.read().split("\n")
    sys.stdout.write("\n".join(filtered(lines)))
    return 0


if __name__ == "__main__":
    sys.exit(main())
