"""One answer in every client: the tool's text, its --json, its HTML page, the Python module and the
C interface (through ctypes) show the same recommended matrix, bit for bit, with the same verdict,
usability and uncertainty, and the tool's exit status follows the usability.

The cases: accepted runs (new matrix, current matrix), failed ones (3), too few samples (5), a run
whose estimation did not complete (6), the translation limit of the exported function, data that
do not fix the translation (one and two planes, vertical planes), and a run without the
least-squares refinement."""

import ctypes
import json
import os
import re
import subprocess

import numpy as np
import pytest

import gyracal

Matrix16 = ctypes.c_double * 16


class Recommendation(ctypes.Structure):
    _fields_ = [
        ("size", ctypes.c_int), ("started", ctypes.c_int), ("result", ctypes.c_int), ("choice", ctypes.c_int),
        ("matrix", ctypes.c_double * 16), ("usable", ctypes.c_int), ("unusable", ctypes.c_int),
        ("same_as_current", ctypes.c_int), ("has_uncertainty", ctypes.c_int),
        ("coverage_factor", ctypes.c_double), ("degrees_of_freedom", ctypes.c_double),
        ("expanded_rotation_deg", ctypes.c_double), ("expanded_translation_mm", ctypes.c_double),
        ("expanded_translation_axes_mm", ctypes.c_double * 3),
        ("verdict", ctypes.c_char * 512), ("reason", ctypes.c_char * 512), ("error", ctypes.c_char * 256),
    ]


CHOICES = ["calibration", "least squares", "current", "start", "none"]

# name, simulate_basic keywords, refine, current ("truth": the true matrix's file), in the way of the
# calibrated-data file, (usable, exit status of the tool, the matrix recommended)
CASES = [
    ("new matrix", dict(samples=400, point_noise_mm=0.005, direction_noise=0.0001), True, None, False,
     (True, 0, "least squares")),
    ("not refined", dict(samples=400, point_noise_mm=0.005, direction_noise=0.0001), False, None, False,
     (True, 0, "calibration")),
    ("current matrix", dict(samples=400, point_noise_mm=0.005, current="truth"), True, "truth", False,
     (True, 0, "least squares")),
    ("current matrix kept", dict(samples=400, point_noise_mm=0.005, current="truth"), False, "truth", False,
     (True, 0, "current")),
    ("failed", dict(samples=400, point_noise_mm=0.3, direction_noise=0.01), True, None, False,
     (False, 3, "calibration")),
    ("six samples", dict(samples=6, point_noise_mm=0.005), True, None, False, (False, 5, "current")),
    ("no solution", dict(samples=400, point_noise_mm=0.005), True, None, True, (True, 0, "least squares")),
    ("translation limit", dict(samples=400, translation=(2.0, 0.1, 0.3)), False, None, False,
     (True, 8, "calibration")),
    ("one plane", dict(samples=300, planes=1, point_noise_mm=0.005), True, None, False, (False, 9, "calibration")),
    ("two planes", dict(samples=300, planes=2, point_noise_mm=0.005), True, None, False, (False, 9, "calibration")),
    ("vertical planes", dict(samples=300, min_tilt_deg=90, max_tilt_deg=90), True, None, False,
     (False, 9, "calibration")),
]


@pytest.fixture(scope="module")
def library():
    path = os.environ.get("GYRACAL_LIBRARY")
    if not path:
        pytest.skip("GYRACAL_LIBRARY is not set (run the tests through CTest)")
    lib = ctypes.CDLL(path)
    lib.gyracal_recommend_basic.argtypes = [ctypes.c_char_p, ctypes.c_char_p, ctypes.c_char_p, ctypes.c_int,
                                            ctypes.POINTER(Recommendation)]
    lib.gyracal_recommend_basic.restype = ctypes.c_int
    return lib


def tool_program():
    program = os.environ.get("GYRACAL_TOOL")
    if not program:
        pytest.skip("the gyracal tool is not built")
    return program


def prepare(tmp_path, folder, blocked):
    out = tmp_path / folder
    out.mkdir()
    if blocked:
        (out / "Gyra_Calibrated_Data.txt").mkdir()
    return out


@pytest.mark.parametrize("name, simulation, refine, current, blocked, expected", CASES, ids=[c[0] for c in CASES])
def test_every_client_shows_the_one_recommendation(tmp_path, library, name, simulation, refine, current, blocked,
                                                   expected):
    if refine and not gyracal.has_refinement():
        pytest.skip("this build has no refinement")
    data = gyracal.simulate_basic(tmp_path / "data", seed=5, **simulation)
    current_path = str(data.current_path) if current else None
    program = tool_program()

    def tool(folder, *extra):
        arguments = [program, "basic", str(data.input_path), "--out", str(prepare(tmp_path, folder, blocked))]
        arguments += ["--current-file", current_path] if current_path else ["--no-current"]
        if refine:
            arguments.append("--refine")
        return subprocess.run(arguments + list(extra), capture_output=True, text=True)

    text = tool("text")
    shown = tool("json", "--json", "--html", str(tmp_path / "page.html"))
    summary = json.loads(shown.stdout)["recommendation"]
    page = (tmp_path / "page.html").read_text()
    embedded = json.loads(re.search(r'<script type="application/json" id="gyracal-run">(.*?)</script>', page,
                                    re.S).group(1))
    python = gyracal.calibrate_basic(data.input_path, current=current_path, refine=refine,
                                     out_dir=prepare(tmp_path, "python", blocked)).recommendation
    record = Recommendation(size=ctypes.sizeof(Recommendation))
    returned = library.gyracal_recommend_basic(str(data.input_path).encode(),
                                              current_path.encode() if current_path else None,
                                              str(prepare(tmp_path, "c", blocked)).encode(), int(refine),
                                              ctypes.byref(record))

    usable, exit_status, choice = expected
    assert record.started == 1, record.error
    # The same matrix to the last bit, in every client.
    matrix = np.array(record.matrix[:])
    assert summary["matrix"] == matrix.tolist()
    assert embedded["recommendation"]["matrix"] == matrix.tolist()
    assert np.array_equal(python.matrix.ravel(), matrix)
    # The same choice, verdict and usability.
    verdict = record.verdict.decode()
    for client in (summary, embedded["recommendation"]):
        assert client["verdict"] == verdict and client["usable"] == usable and client["choice"] == CHOICES[record.choice]
    assert python.verdict == verdict and python.usable == usable and python.choice == CHOICES[record.choice]
    assert returned == int(usable) and record.usable == int(usable) and CHOICES[record.choice] == choice
    # The text's first line is that verdict; the exit status says whether the matrix may be used.
    assert text.stdout.splitlines()[0].startswith(verdict + "; calibration result "), text.stdout
    assert text.returncode == exit_status == shown.returncode, text.stdout + text.stderr
    # The same uncertainty.
    if record.has_uncertainty:
        u = summary["uncertainty"]
        assert u["translation_expanded_mm"] == record.expanded_translation_mm == python.expanded_translation_mm
        assert u["coverage_factor"] == record.coverage_factor == python.coverage_factor
    else:
        assert summary["uncertainty"] is None and not python.has_uncertainty


def test_an_unusable_matrix_is_never_saved(tmp_path):
    program = tool_program()
    data = gyracal.simulate_basic(tmp_path / "data", seed=5, samples=300, planes=2, point_noise_mm=0.005)
    kept = tmp_path / "kept.txt"
    kept.write_text("1 0 0 0\n0 1 0 0\n0 0 1 0\n0 0 0 1\n")
    for extra in (["--save-matrix", str(tmp_path / "new.txt")], ["--save-matrix", str(kept), "--force"],
                  ["--save-current", "4"]):
        done = subprocess.run([program, "basic", str(data.input_path), "--out", str(tmp_path / "run"), "--refine",
                               "--no-current", *extra], capture_output=True, text=True)
        assert done.returncode == 9, done.stdout + done.stderr
        assert "the recommended matrix was not saved: it is not usable: the data do not fix" in done.stderr
        assert kept.read_text() == "1 0 0 0\n0 1 0 0\n0 0 1 0\n0 0 0 1\n"
        assert not (tmp_path / "run" / "4-Trova.txt").exists() and not (tmp_path / "new.txt").exists()
