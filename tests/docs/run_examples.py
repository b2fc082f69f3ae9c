#!/usr/bin/env python3
"""Runs the examples of the documentation and compares their output with what the pages show.

Every fenced block of a page that holds `$ ` lines is a terminal session: each `$ COMMAND` line is
run (in the page's order, in one scratch folder per page, with bash), and the lines after it up to
the next `$ ` line or the fence's end are what it printed, standard error and standard output
together as a terminal shows them. A command ending in `\\` goes on on the next line; a here
document (`<<'EOF'`) takes the lines up to its end marker. `$?` is the previous command's status.

Before comparing, the scratch folder's path is written as the pages write it (/tmp/cal), and run
times, run-folder stamps and durations are left out: they differ from run to run.

A block right after the line `<!-- examples: not run: REASON -->` is left out (installing into a
prefix, which the install test does). A block right after `<!-- example file: PATH -->` must be the
file PATH of the clone as it stands (the programs the sessions copy from examples/).

REPO in the commands is a folder standing for the clone after a build: its include/ and examples/
are the clone's, its build/ the build's (--build-dir), so that a host compiles and links as the pages
show it.

Usage: run_examples.py --tool-dir DIR [--build-dir DIR] [--python-path DIR] [--refresh] PAGE...
  --refresh writes what the commands print now into the pages (keeping a shown line where it differs
  from the new one only by a time), for after a change of the tool's output.
"""

import argparse
import difflib
import os
import re
import shutil
import subprocess
import sys
import tempfile

SHOWN_FOLDER = "/tmp/cal"
NOT_RUN_MARKER = "<!-- examples: not run"
EXAMPLE_FILE_MARKER = re.compile(r"^<!-- example file: (\S+) -->")
HEREDOC = re.compile(r"<<-?\s*'?\"?(\w+)'?\"?")
VOLATILE = [
    (re.compile(r"\d{4}-\d\d-\d\dT\d\d:\d\d:\d\dZ"), "<time>"),  # run_time_utc
    (re.compile(r"\d{8}-\d{6}(-\d+)?"), "<stamp>"),  # run folders (-2 only within one second)
    (re.compile(r"\b\d+\.\d s\b"), "<seconds>"),  # the progress line's elapsed time
]


class Example:
    def __init__(self, page, line_number, command):
        self.page = page
        self.line_number = line_number  # of the `$ ` line, from 1
        self.command = command
        self.shown = []  # the output lines the page shows
        self.output_start = 0  # index of the first output line in the page's lines
        self.output_end = 0


def examples_of(page, lines):
    """The commands of the page's run blocks, each with the output shown after it."""
    examples = []
    in_fence = False
    skip = False
    current = None
    i = 0
    while i < len(lines):
        line = lines[i]
        if line.startswith("```"):
            if not in_fence:
                previous = next((l for l in reversed(lines[:i]) if l.strip()), "")
                skip = previous.startswith(NOT_RUN_MARKER)
            in_fence = not in_fence
            if current is not None:
                current.output_end = i
                current = None
            i += 1
            continue
        if in_fence and not skip and line.startswith("$ "):
            if current is not None:
                current.output_end = i
            start = i
            command = line[2:]
            while command.endswith("\\") and i + 1 < len(lines):
                i += 1
                command += "\n" + lines[i]  # bash takes the backslash-newline as a blank
            marker = HEREDOC.search(command)
            if marker:
                while i + 1 < len(lines):
                    i += 1
                    command += "\n" + lines[i]
                    if lines[i].strip() == marker.group(1):
                        break
            current = Example(page, start + 1, command)
            current.output_start = i + 1
            examples.append(current)
            i += 1
            continue
        if current is not None:
            current.shown.append(line)
        i += 1
    return examples


def example_files(lines):
    """(line number, path, the block's lines) of every block marked as a file of the clone."""
    found = []
    for i, line in enumerate(lines):
        match = EXAMPLE_FILE_MARKER.match(line)
        if match and i + 1 < len(lines) and lines[i + 1].startswith("```"):
            end = next(j for j in range(i + 2, len(lines)) if lines[j].startswith("```"))
            found.append((i + 1, match.group(1), lines[i + 2:end]))
    return found


def normalised(text, scratch):
    text = text.replace(scratch, SHOWN_FOLDER)
    for pattern, replacement in VOLATILE:
        text = pattern.sub(replacement, text)
    return text


def strip_end(lines):
    while lines and lines[-1] == "":
        lines = lines[:-1]
    return lines


def stand_in_gnuplot(folder):
    """A gnuplot that draws nothing and succeeds: the pages list the pictures a real one draws."""
    path = os.path.join(folder, "gnuplot")
    with open(path, "w") as f:
        f.write("#!/bin/sh\nexit 0\n")
    os.chmod(path, 0o755)


def run_page(page, lines, arguments):
    examples = examples_of(page, lines)
    scratch_root = tempfile.mkdtemp(prefix="gyracal-docs-")
    try:
        scratch = os.path.join(scratch_root, "cal")
        tools = os.path.join(scratch_root, "bin")
        repo = os.path.join(scratch_root, "repo")
        os.makedirs(scratch)
        os.makedirs(tools)
        os.makedirs(repo)
        stand_in_gnuplot(tools)
        for name in ("include", "examples"):
            os.symlink(os.path.join(arguments.source_dir, name), os.path.join(repo, name))
        os.symlink(os.path.abspath(arguments.build_dir or os.path.join(arguments.source_dir, "build")),
                   os.path.join(repo, "build"))
        environment = {
            "PATH": os.pathsep.join([os.path.abspath(arguments.tool_dir), tools, "/usr/bin", "/bin"]),
            "HOME": scratch_root,
            # No COLUMNS: output piped without it keeps its full layout, which the pages show.
            "NO_COLOR": "1",
            "TZ": "UTC",
            "LC_ALL": "C.UTF-8",
            "REPO": repo,
            "PYTHONDONTWRITEBYTECODE": "1",
        }
        if arguments.python_path:
            environment["PYTHONPATH"] = os.path.abspath(arguments.python_path)
        status = 0
        results = []
        for example in examples:
            # The pages' folder stands for the scratch folder in the commands too.
            command = example.command.replace(SHOWN_FOLDER, scratch)
            done = subprocess.run(["bash", "-c", f"(exit {status}); {command}"], cwd=scratch,
                                  env=environment, stdout=subprocess.PIPE, stderr=subprocess.STDOUT,
                                  stdin=subprocess.DEVNULL, timeout=120)
            status = done.returncode
            printed = done.stdout.decode("utf-8", "replace").split("\n")
            results.append((example, strip_end(printed), scratch))
        return results
    finally:
        shutil.rmtree(scratch_root, ignore_errors=True)


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("--tool-dir", required=True, help="the folder of the gyracal program to run")
    parser.add_argument("--python-path", help="the folder of the built Python package")
    parser.add_argument("--build-dir", help="the build folder (REPO/build in the examples; default: build/)")
    parser.add_argument("--source-dir", default=os.path.dirname(os.path.dirname(os.path.dirname(
        os.path.abspath(__file__)))), help="the clone (REPO in the examples)")
    parser.add_argument("--refresh", action="store_true", help="write the output printed now into the pages")
    parser.add_argument("pages", nargs="+")
    arguments = parser.parse_args()

    failures = 0
    count = 0
    for page in arguments.pages:
        with open(page, encoding="utf-8") as f:
            lines = f.read().split("\n")
        for number, path, shown in example_files(lines):
            with open(os.path.join(arguments.source_dir, path), encoding="utf-8") as f:
                if f.read().rstrip("\n").split("\n") != shown:
                    failures += 1
                    print(f"{page}:{number}: the block is not {path} as it stands")
        results = run_page(page, lines, arguments)
        count += len(results)
        # From the last example up, so that the line numbers of the ones above stay right.
        for example, printed, scratch in reversed(results):
            shown = strip_end(example.shown)
            expected = [normalised(line, scratch) for line in shown]
            actual = [normalised(line, scratch) for line in printed]
            if expected == actual:
                continue
            if arguments.refresh:
                # A shown line that differs from the new one only by a time stays as it was.
                new = [shown[i] if i < len(shown) and expected[i] == actual[i] else line.replace(scratch, SHOWN_FOLDER)
                       for i, line in enumerate(printed)]
                blank_after = example.shown[len(shown):]
                lines[example.output_start:example.output_end] = new + blank_after
                print(f"{page}:{example.line_number}: refreshed the output of $ {example.command}")
                continue
            failures += 1
            print(f"{page}:{example.line_number}: $ {example.command}")
            sys.stdout.writelines(line + "\n" for line in difflib.unified_diff(
                expected, actual, "shown in the page", "printed now", lineterm="", n=2))
        if arguments.refresh:
            with open(page, "w", encoding="utf-8") as f:
                f.write("\n".join(lines))
    if failures:
        print(f"{failures} example(s) print something else than the pages show; after a deliberate change "
              f"of the output: {os.path.relpath(__file__)} --refresh --tool-dir ... PAGE")
        return 1
    print(f"the pages' examples print what the pages show ({count} commands)")
    return 0


if __name__ == "__main__":
    sys.exit(main())
