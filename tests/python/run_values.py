"""Field-by-field comparison of a module run object with the C++ engine's run value (as JSON from
engine_reference): every number bit for bit, arrays element by element."""

import math

import numpy as np


def _same_scalar(actual, expected, where):
    if isinstance(expected, float) or isinstance(actual, float):
        a, e = float(actual), float(expected)
        same = (math.isnan(a) and math.isnan(e)) or (a == e and math.copysign(1.0, a) == math.copysign(1.0, e))
        assert same, f"{where}: {a!r} != {e!r}"
    else:
        assert actual == expected, f"{where}: {actual!r} != {expected!r}"


def assert_matches(actual, expected, where="run"):
    """Every key of `expected` is an attribute of `actual` holding the same value."""
    if isinstance(expected, dict):
        assert actual is not None, f"{where} is None"
        for key, value in expected.items():
            assert_matches(getattr(actual, key), value, f"{where}.{key}")
    elif isinstance(expected, list):
        if isinstance(actual, np.ndarray):
            actual = actual.ravel().tolist()
        assert len(actual) == len(expected), f"{where}: {len(actual)} items, expected {len(expected)}"
        for index, (a, e) in enumerate(zip(actual, expected)):
            assert_matches(a, e, f"{where}[{index}]")
    elif expected is None:
        assert actual is None, f"{where}: {actual!r}, expected None"
    else:
        _same_scalar(actual, expected, where)


def split_extras(reference):
    """The reference without the keys that are not run attributes, and those keys."""
    extras = {key: reference.pop(key) for key in ("files_written_names", "progress_seen")}
    return reference, extras
