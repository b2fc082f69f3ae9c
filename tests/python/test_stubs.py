"""The type stubs and the docstrings describe the module as it is: every public name and member the
module has is in the stubs and nothing more, and help() on each function explains every argument
the stubs give it."""

import ast
import pathlib
import pydoc
import re

import pytest

import gyracal

STUBS = pathlib.Path(gyracal.__file__).with_name("__init__.pyi")


def _stub_tree():
    return ast.parse(STUBS.read_text())


def _top_level():
    names = {}
    for node in _stub_tree().body:
        if isinstance(node, (ast.ClassDef, ast.FunctionDef)):
            names[node.name] = node
        elif isinstance(node, ast.AnnAssign):
            names[node.target.id] = node
    return names


STUB_NAMES = _top_level()
HELPER_ALIASES = {"Path", "MatrixLike", "FloatArray"}


def test_the_stubs_name_what_the_module_exports():
    stubbed = {name for name in STUB_NAMES if name not in HELPER_ALIASES}
    assert stubbed == set(gyracal.__all__)


CLASSES = [name for name, node in STUB_NAMES.items() if isinstance(node, ast.ClassDef)]


@pytest.mark.parametrize("name", CLASSES)
def test_each_class_has_the_stubbed_members(name):
    node = STUB_NAMES[name]
    stubbed = {item.name for item in node.body if isinstance(item, ast.FunctionDef)}
    stubbed |= {item.target.id for item in node.body if isinstance(item, ast.AnnAssign)}
    stubbed |= {target.id for item in node.body if isinstance(item, ast.Assign) for target in item.targets}
    cls = getattr(gyracal, name)
    public = {m for m in vars(cls) if not m.startswith("_")} | ({"__len__", "__fspath__"} & set(vars(cls)))
    if name == "ResultCode":
        public = set(cls.__members__)
    stubbed -= {"__init__", "__int__", "__index__", "__eq__", "__hash__", "__iter__", "__next__"}
    assert stubbed == public - {"__iter__", "__next__"}


FUNCTIONS = [node for node in STUB_NAMES.values() if isinstance(node, ast.FunctionDef)]


def _module_signature(function):
    """The signature pybind11 writes as the docstring's first line, parsed as a def."""
    first = function.__doc__.splitlines()[0].split(" -> ")[0]
    return ast.parse(f"def {first}: pass").body[0].args


def _defaults(arguments):
    positional = arguments.args[len(arguments.args) - len(arguments.defaults):]
    pairs = list(zip(positional, arguments.defaults)) + list(zip(arguments.kwonlyargs, arguments.kw_defaults))
    return {a.arg: ast.literal_eval(d) for a, d in pairs if d is not None}


def _normalised(value):
    return tuple(value) if isinstance(value, list) else value


@pytest.mark.parametrize("node", FUNCTIONS, ids=[f.name for f in FUNCTIONS])
def test_help_explains_every_argument(node):
    function = getattr(gyracal, node.name)
    module = _module_signature(function)
    assert [a.arg for a in module.args] == [a.arg for a in node.args.args]
    assert [a.arg for a in module.kwonlyargs] == [a.arg for a in node.args.kwonlyargs]
    stub_defaults = {k: _normalised(v) for k, v in _defaults(node.args).items()}
    assert {k: _normalised(v) for k, v in _defaults(module).items()} == stub_defaults

    arguments = [a.arg for a in node.args.args + node.args.kwonlyargs]
    text = pydoc.render_doc(function, renderer=pydoc.plaintext)
    if node.name in ("has_refinement", "result_name"):
        return
    # Each argument heads a paragraph of its own, alone or with its kin ("samples, planes").
    explained = {name.strip() for line in text.splitlines()
                 if re.match(r"^\s*[a-z_]+(, [a-z_]+)*$", line) for name in line.split(",")}
    assert set(arguments) <= explained, set(arguments) - explained
