"""Usage errors are exceptions with the engine's message, and a run that raised wrote nothing;
calibration outcomes, however bad, are result codes."""

import math

import numpy as np
import pytest

import gyracal

EYE = np.eye(4)


@pytest.fixture
def paths(basic_set, multi_set, tmp_path):
    a_file = tmp_path / "a-file.txt"
    a_file.write_text("x")
    nan_start = tmp_path / "nan-start.txt"
    nan_start.write_text("nan 0 0 0 0 1 0 0 0 0 1 0 0 0 0 1\n")
    return {"input": basic_set.input_path, "pairs": multi_set.pairs, "folder": tmp_path, "a file": a_file,
            "nan start": nan_start, "out": tmp_path / "out", "scan": multi_set.pairs[0][0]}


# (id, call, exception, words of the message)
CASES = [
    ("missing input", lambda p: gyracal.calibrate_basic(p["folder"] / "missing.txt", out_dir=p["out"]),
     FileNotFoundError, "measurement input file"),
    ("input is a folder", lambda p: gyracal.calibrate_basic(p["folder"], out_dir=p["out"]), OSError,
     "is not a regular file"),
    ("missing current file", lambda p: gyracal.calibrate_basic(p["input"], p["folder"] / "9-Trova.txt",
                                                               out_dir=p["out"]),
     FileNotFoundError, "current-matrix file"),
    ("current 3x3", lambda p: gyracal.calibrate_basic(p["input"], np.eye(3), out_dir=p["out"]), ValueError,
     "got shape (3, 3)"),
    ("current not finite", lambda p: gyracal.calibrate_basic(p["input"], EYE * math.nan, out_dir=p["out"]),
     ValueError, "non-finite"),
    ("current True", lambda p: gyracal.calibrate_basic(p["input"], True, out_dir=p["out"]), TypeError, "current"),
    ("samples of 7 columns", lambda p: gyracal.calibrate_basic(np.zeros((5, 7)), out_dir=p["out"]), ValueError,
     "N x 12"),
    ("3001 samples", lambda p: gyracal.calibrate_basic(np.zeros((3001, 15)), out_dir=p["out"]), ValueError,
     "3001 samples given"),
    ("a number as input", lambda p: gyracal.calibrate_basic(12, out_dir=p["out"]), TypeError, "input"),
    ("output folder is a file", lambda p: gyracal.calibrate_basic(p["input"], out_dir=p["a file"]), OSError,
     "output folder"),
    ("write_files negative", lambda p: gyracal.calibrate_basic(p["input"], out_dir=p["out"], write_files=-1),
     ValueError, "write_files"),
    ("write_files text", lambda p: gyracal.calibrate_basic(p["input"], out_dir=p["out"], write_files="all"),
     TypeError, "write_files"),
    ("NUL in a path", lambda p: gyracal.calibrate_basic("in\0put.txt", out_dir=p["out"]), ValueError, "null"),
    ("progress not callable", lambda p: gyracal.calibrate_basic(p["input"], out_dir=p["out"], progress=5),
     TypeError, "callable"),
    ("no pairs", lambda p: gyracal.calibrate_multi([], EYE, out_dir=p["out"]), ValueError, "no file pairs given"),
    ("a path as pairs", lambda p: gyracal.calibrate_multi(p["scan"], EYE, out_dir=p["out"]), TypeError,
     "(scan file, plane file) pairs"),
    ("a pair of one", lambda p: gyracal.calibrate_multi([(p["scan"],)], EYE, out_dir=p["out"]), ValueError,
     "each item"),
    ("missing start file", lambda p: gyracal.calibrate_multi(p["pairs"], p["folder"] / "none.txt", out_dir=p["out"]),
     OSError, "start file"),
    ("start file not finite", lambda p: gyracal.calibrate_multi(p["pairs"], p["nan start"], out_dir=p["out"]),
     ValueError, "not finite"),
    ("start not finite",
     lambda p: gyracal.calibrate_multi(p["pairs"], np.where(EYE == 1, math.inf, 0.0), out_dir=p["out"]),
     ValueError, "not finite"),
    ("start of 15 numbers", lambda p: gyracal.calibrate_multi(p["pairs"], np.zeros(15), out_dir=p["out"]),
     ValueError, "4x4"),
    ("negative tolerance", lambda p: gyracal.calibrate_multi(p["pairs"], EYE, tolerance=-1, out_dir=p["out"]),
     ValueError, "tolerance"),
    ("tolerance text", lambda p: gyracal.calibrate_multi(p["pairs"], EYE, tolerance="1", out_dir=p["out"]),
     TypeError, "tolerance"),
    ("read missing file", lambda p: gyracal.read_measurement_file(p["folder"] / "none.txt"), FileNotFoundError,
     "no such file"),
    ("read a folder", lambda p: gyracal.read_scan_file(p["folder"]), IsADirectoryError, "is a folder"),
    ("read None", lambda p: gyracal.read_plane_file(None), TypeError, "path"),
    ("records step 0", lambda p: gyracal.scan_records(p["scan"], step=0), ValueError, "step"),
    ("records of a missing file", lambda p: gyracal.scan_blocks(p["folder"] / "none.scan"), FileNotFoundError,
     "no such file"),
    ("matrix precision", lambda p: gyracal.read_matrix_file(p["a file"], precision="half"), ValueError,
     "precision"),
    ("simulate negative samples", lambda p: gyracal.simulate_basic(p["out"], samples=-1), ValueError,
     "sample count"),
    ("simulate other current", lambda p: gyracal.simulate_basic(p["out"], current="other"), ValueError, "current"),
    ("simulate into a file", lambda p: gyracal.simulate_basic(p["a file"]), OSError, "cannot create folder"),
    ("simulate 801 points", lambda p: gyracal.simulate_multi(p["out"], points_per_record=801), ValueError, "800"),
    ("simulate two numbers", lambda p: gyracal.simulate_multi(p["out"], translation=(1, 2)), ValueError,
     "three numbers"),
    ("simulate no files", lambda p: gyracal.simulate_multi(p["out"], files=0), ValueError, "files"),
    # Arrays that a cast would change: refused, never cast silently.
    ("complex current", lambda p: gyracal.calibrate_basic(p["input"], EYE + 1e-3j, out_dir=p["out"]), TypeError,
     "dtype complex128"),
    ("integer start array", lambda p: gyracal.calibrate_multi(p["pairs"], np.eye(4, dtype=np.int32),
                                                              out_dir=p["out"]), TypeError, "dtype int32"),
    ("boolean start array", lambda p: gyracal.calibrate_multi(p["pairs"], np.eye(4, dtype=bool), out_dir=p["out"]),
     TypeError, "dtype bool"),
    ("integer samples", lambda p: gyracal.calibrate_basic(np.ones((20, 15), dtype=np.int64), out_dir=p["out"]),
     TypeError, "dtype int64"),
    ("complex samples", lambda p: gyracal.calibrate_basic(np.ones((20, 15)) * 1j, out_dir=p["out"]), TypeError,
     "complex"),
    # Values the engine refuses with the field and the reason.
    ("NaN in a sample", lambda p: gyracal.calibrate_basic(_samples_with(p, 3, 1, math.nan), out_dir=p["out"]),
     ValueError, "sample 4: start y is not a finite number"),
    ("1e300 in a sample", lambda p: gyracal.calibrate_basic(_samples_with(p, 0, 9, 1e300), out_dir=p["out"]),
     ValueError, "sample 1: plane_point x"),
    ("scaled start", lambda p: gyracal.calibrate_multi(p["pairs"], EYE * 2, out_dir=p["out"]), ValueError,
     "no rigid transform"),
]


def _samples_with(p, row, column, value):
    samples = gyracal.read_measurement_file(p["input"]).samples.copy()
    samples[row, column] = value
    return samples


@pytest.mark.parametrize("call, error, words", [c[1:] for c in CASES], ids=[c[0] for c in CASES])
def test_usage_errors_raise_and_write_nothing(paths, call, error, words):
    with pytest.raises(error) as caught:
        call(paths)
    assert words in str(caught.value)
    assert not paths["out"].exists()


def test_bad_data_is_a_result_code(tmp_path):
    few = tmp_path / "few.txt"
    few.write_text("".join(f"Lines {i} 0 0 {i} 1 0 0\nPlane {i} 0 0 0 0 0 1\n" for i in range(5)))
    run = gyracal.calibrate_basic(few, out_dir=tmp_path / "run")
    assert run.result_code == gyracal.ResultCode.NO_DATA and run.samples_read == 5 and not run.accepted
    assert run.result_name == gyracal.result_name(5) == "no data"


def test_result_codes_are_named_as_the_engine_names_them():
    for code in gyracal.ResultCode:
        assert gyracal.result_name(code) == code.name.lower().replace("_", " ")
