#!/usr/bin/env python3
"""Writes docs/python-reference.md from the gyracal package's type stubs and docstrings.

The stubs (python/gyracal/__init__.pyi) give every public name with its types, in their order; the
built module gives each its docstring (the C++ bindings' texts). --check compares the committed
page with what this writes now instead (exit status 1 when they differ).

Usage: write-python-reference.py --python-path build/python [--check] [--output docs/python-reference.md]
"""

import argparse
import ast
import importlib
import os
import sys

SOURCE = os.path.normpath(os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
STUBS = os.path.join(SOURCE, "python", "gyracal", "__init__.pyi")

HEADER = """# Python reference

Every public name of the `gyracal` package with its types, from the type stubs
(`python/gyracal/__init__.pyi`), and its docstring as `help()` shows it. How to install and use the
package, with an example: [Python](python.md).

<!-- Written by scripts/write-python-reference.py from the stubs and the built module's docstrings;
     a test compares it with them, so edit the bindings (python/) or the stubs and run the script
     again. -->
"""


# The special methods a reader uses (len(), iteration, os.fspath(), with-blocks, indexing).
PROTOCOL = ("__len__", "__iter__", "__next__", "__fspath__", "__enter__", "__exit__", "__getitem__")


def docstring(obj):
    """The docstring without pybind11's signature lines, which the stubs give with their types."""
    text = getattr(obj, "__doc__", None) or ""
    lines = text.strip("\n").split("\n")
    while lines and "(" in lines[0] and ")" in lines[0] and not lines[0].endswith("."):
        lines = lines[1:]  # "name(arg: type, ...) -> type", one per overload
        while lines and not lines[0].strip():
            lines = lines[1:]
    return "\n".join(lines).strip("\n")


def signature(node):
    arguments = ast.unparse(node.args)
    returns = f" -> {ast.unparse(node.returns)}" if node.returns else ""
    return f"{node.name}({arguments}){returns}"


def is_property(node):
    return any(isinstance(d, ast.Name) and d.id == "property" for d in node.decorator_list)


def doc_block(text):
    return f"```text\n{text}\n```\n" if text else ""


def one_line(text):
    return " ".join(text.split()).replace("|", "\\|")


def function_section(node, module):
    return f"### `{node.name}`\n\n```python\n{signature(node)}\n```\n\n" + doc_block(docstring(getattr(module, node.name)))


def class_section(node, module):
    cls = getattr(module, node.name)
    out = f"### `{node.name}`\n\n"
    base = ", ".join(ast.unparse(b) for b in node.bases)
    if base:
        out += f"Derives from `{base}`. "
    summary = docstring(cls)
    out += (summary + "\n\n") if summary else "\n"
    members, methods, values = [], [], []
    for item in node.body:
        if isinstance(item, ast.FunctionDef) and is_property(item):
            members.append((item.name, ast.unparse(item.returns) if item.returns else "",
                            one_line(docstring(getattr(cls, item.name, None)))))
        elif isinstance(item, ast.FunctionDef) and (not item.name.startswith("_") or item.name in PROTOCOL):
            methods.append(item)
        elif isinstance(item, ast.Assign):
            values.append(ast.unparse(item))
        elif isinstance(item, ast.AnnAssign):
            values.append(ast.unparse(item))
    if values:
        out += "```python\n" + "\n".join(values) + "\n```\n\n"
    if members:
        out += "| Attribute | Type | |\n|---|---|---|\n"
        out += "".join(f"| `{name}` | `{kind}` | {doc} |\n" for name, kind, doc in members) + "\n"
    for method in methods:
        out += f"- `{signature(method)}`"
        text = one_line(docstring(getattr(cls, method.name, None)))
        out += f": {text}\n" if text else "\n"
    if methods:
        out += "\n"
    return out


def page(module):
    with open(STUBS, encoding="utf-8") as f:
        tree = ast.parse(f.read())
    constants, functions, classes = [], [], []
    for node in tree.body:
        if isinstance(node, ast.FunctionDef) and not node.name.startswith("_"):
            functions.append(function_section(node, module))
        elif isinstance(node, ast.ClassDef) and not node.name.startswith("_"):
            classes.append(class_section(node, module))
        elif isinstance(node, (ast.AnnAssign, ast.Assign)):
            constants.append(ast.unparse(node))
    def joined(sections):
        return "\n\n".join(section.strip("\n") for section in sections)

    return (HEADER + "\n## Functions\n\n" + joined(functions) + "\n\n## Classes\n\n" + joined(classes)
            + "\n\n## Constants and type aliases\n\n```python\n" + "\n".join(constants) + "\n```\n")


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("--python-path", required=True, help="the folder the built package is in")
    parser.add_argument("--output", default=os.path.join(SOURCE, "docs", "python-reference.md"))
    parser.add_argument("--check", action="store_true", help="compare instead of writing")
    arguments = parser.parse_args()
    sys.path.insert(0, os.path.abspath(arguments.python_path))
    text = page(importlib.import_module("gyracal"))
    if arguments.check:
        with open(arguments.output, encoding="utf-8") as f:
            if f.read() != text:
                print(f"{arguments.output} is not what the stubs and docstrings make now; run "
                      f"scripts/write-python-reference.py --python-path {arguments.python_path}")
                return 1
        print(f"{arguments.output} is the stubs' and docstrings' page")
        return 0
    with open(arguments.output, "w", encoding="utf-8") as f:
        f.write(text)
    return 0


if __name__ == "__main__":
    sys.exit(main())
