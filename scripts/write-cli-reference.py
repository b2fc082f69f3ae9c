#!/usr/bin/env python3
"""Writes docs/cli-reference.md from the gyracal tool's own --help texts.

Every command and subcommand the tool lists under "Subcommands:" gets a section with its --help as
the tool prints it at 100 columns, so the page is the program's own words. --check compares the
committed page with what the tool prints now instead (exit status 1 when they differ).

Usage: write-cli-reference.py --tool build/tools/gyracal [--check] [--output docs/cli-reference.md]
"""

import argparse
import os
import re
import subprocess
import sys

HEADER = """# CLI reference

Every command of the `gyracal` tool with its options, as `gyracal COMMAND --help` prints them in a
terminal 100 columns wide. The [user guide](user-guide.md) shows them at work, task by task; the exit
statuses are explained [there](user-guide.md#before-you-start).

<!-- Written by scripts/write-cli-reference.py from the tool's --help; a test compares it with the
     tool, so edit the help texts in tools/commands/ and run the script again. -->
"""


def help_text(tool, words):
    # Without COLUMNS, as a pipe shows it: the help texts' full layout.
    environment = {k: v for k, v in os.environ.items() if k != "COLUMNS"}
    done = subprocess.run([tool, *words, "--help"], env=environment, stdout=subprocess.PIPE,
                          stderr=subprocess.STDOUT, check=False)
    if done.returncode != 0:
        sys.exit(f"{' '.join(['gyracal', *words, '--help'])} failed with exit status {done.returncode}")
    return done.stdout.decode("utf-8").rstrip("\n")


def subcommands(text):
    """The names listed under "Subcommands:" in a --help text."""
    names = []
    listing = False
    for line in text.split("\n"):
        if line.startswith("Subcommands:"):
            listing = True
            continue
        if listing:
            match = re.match(r"^  (\S+)", line)
            if match:
                names.append(match.group(1))
            elif line and not line.startswith(" "):
                listing = False
    return names


def commands(tool, words=()):
    """Each command as its words after `gyracal`, depth first, with its help text."""
    text = help_text(tool, list(words))
    found = [(list(words), text)]
    for name in subcommands(text):
        found += commands(tool, (*words, name))
    return found


def anchor(words):
    return "-".join(["gyracal", *words])


def page(tool):
    found = commands(tool)
    contents = " · ".join(f"[{' '.join(['gyracal', *words])}](#{anchor(words)})" for words, _ in found)
    sections = []
    for words, text in found:
        command = " ".join(["gyracal", *words])
        sections.append(f"## {command}\n\n```\n$ {command} --help\n{text}\n```\n")
    return HEADER + "\n" + contents + "\n\n" + "\n".join(sections)


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("--tool", required=True, help="the gyracal program")
    parser.add_argument("--output", default=os.path.normpath(os.path.join(
        os.path.dirname(os.path.abspath(__file__)), "..", "docs", "cli-reference.md")))
    parser.add_argument("--check", action="store_true", help="compare instead of writing")
    arguments = parser.parse_args()
    text = page(arguments.tool)
    if arguments.check:
        with open(arguments.output, encoding="utf-8") as f:
            if f.read() != text:
                print(f"{arguments.output} is not what the tool's --help texts make now; run "
                      f"scripts/write-cli-reference.py --tool {arguments.tool}")
                return 1
        print(f"{arguments.output} is the tool's --help texts")
        return 0
    with open(arguments.output, "w", encoding="utf-8") as f:
        f.write(text)
    return 0


if __name__ == "__main__":
    sys.exit(main())
