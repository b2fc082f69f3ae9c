#!/usr/bin/env python3
"""Checks that every link between the pages leads somewhere: the file exists in the clone, and a
`#anchor` names a heading of it (as GitHub makes anchors of headings).

Usage: check_links.py PAGE...   (exit status 1 and the broken links named when one does not resolve)
"""

import os
import re
import sys

LINK = re.compile(r"\[[^\]]*\]\(([^)\s]+)\)")
HEADING = re.compile(r"^#{1,6}\s+(.*?)\s*#*\s*$")


def anchor(heading):
    """GitHub's anchor of a heading: lower case, punctuation dropped, blanks as hyphens."""
    text = heading.strip().lower()
    text = re.sub(r"[^\w\- ]", "", text)
    return text.replace(" ", "-")


def anchors(path):
    found = set()
    seen = {}
    in_fence = False
    with open(path, encoding="utf-8") as f:
        for line in f:
            if line.startswith("```"):
                in_fence = not in_fence
                continue
            match = None if in_fence else HEADING.match(line)
            if match:
                name = anchor(match.group(1))
                count = seen.get(name, 0)
                seen[name] = count + 1
                found.add(name if count == 0 else f"{name}-{count}")
    return found


def links(path):
    in_fence = False
    with open(path, encoding="utf-8") as f:
        for number, line in enumerate(f, 1):
            if line.startswith("```"):
                in_fence = not in_fence
                continue
            if not in_fence:
                for match in LINK.finditer(line):
                    yield number, match.group(1)


def main():
    broken = 0
    for page in sys.argv[1:]:
        for number, target in links(page):
            if re.match(r"^[a-z]+:", target):
                continue  # https:, mailto:
            path, _, name = target.partition("#")
            resolved = os.path.normpath(os.path.join(os.path.dirname(page), path)) if path else page
            if not os.path.exists(resolved):
                print(f"{page}:{number}: {target}: no such file")
                broken += 1
            elif name and resolved.endswith(".md") and name not in anchors(resolved):
                print(f"{page}:{number}: {target}: no heading makes the anchor #{name}")
                broken += 1
    if broken:
        return 1
    print("every link between the pages resolves")
    return 0


if __name__ == "__main__":
    sys.exit(main())
