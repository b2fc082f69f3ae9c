"""The module's runs are the engine's runs: on the same inputs, every field of the run object
equals the C++ API's run value bit for bit, the progress seen is the same, and so are the files
written. Inputs given as arrays give the runs of the files they were read from."""

import os
import re
import shutil

import numpy as np
import pytest

import gyracal
from run_values import assert_matches, split_extras


def _names(run):
    """The files a run wrote; the plane-data file's number counts the process's runs, so only its kind."""
    return [re.sub(r"^plane_data_\d+", "plane_data_N", os.path.basename(f.path)) for f in run.files_written]


BASIC_CASES = [
    # (id, module keywords, reference arguments); "CURRENT_FILE" stands for the data set's current matrix.
    ("identity", {}, []),
    ("refined", {"refine": True}, ["--refine"]),
    ("current number, file in the output folder", {"current": 3}, ["--current-number", "3"]),
    ("current number, no such file", {"current": 12}, ["--current-number", "12"]),
    ("current file holding the truth", {"current": "CURRENT_FILE"}, ["--current-file", "CURRENT_FILE"]),
]


@pytest.mark.parametrize("keywords, arguments", [c[1:] for c in BASIC_CASES], ids=[c[0] for c in BASIC_CASES])
@pytest.mark.parametrize("input_as", ["file", "array"])
def test_basic_run_is_the_engines(basic_set, engine_reference, tmp_path, keywords, arguments, input_as):
    keywords = {k: basic_set.current_path if v == "CURRENT_FILE" else v for k, v in keywords.items()}
    arguments = [basic_set.current_path if a == "CURRENT_FILE" else a for a in arguments]
    for folder in ("py", "cpp"):
        (tmp_path / folder).mkdir()
        shutil.copy(basic_set.current_path, tmp_path / folder)  # "3-Trova.txt", for the number case

    seen = []
    given = basic_set.input_path if input_as == "file" else basic_set.samples
    run = gyracal.calibrate_basic(given, out_dir=tmp_path / "py", progress=seen.append, **keywords)
    reference, extras = split_extras(engine_reference("basic", basic_set.input_path, tmp_path / "cpp", *arguments))

    reference["warnings"] = [w.replace(str(tmp_path / "cpp"), str(tmp_path / "py")) for w in reference["warnings"]]
    assert_matches(run, reference)
    assert seen == extras["progress_seen"]
    assert _names(run) == extras["files_written_names"]
    # The report's first line is the run time; the error output and the summary name the input file.
    for kind in (gyracal.PLANE_DATA_FILE, gyracal.CALIBRATED_DATA_FILE):
        written = [f.path for f in run.files_written if f.kind == kind]
        assert len(written) == 1
        reference_file = tmp_path / "cpp" / os.path.basename(written[0])
        if kind == gyracal.PLANE_DATA_FILE:
            (reference_file,) = (tmp_path / "cpp").glob("plane_data_*.txt")
        assert open(written[0], "rb").read() == reference_file.read_bytes()


def test_basic_runs_cover_every_result_the_cases_aim_at(basic_set, tmp_path):
    """The cases above see a new matrix accepted and a current matrix kept."""
    assert gyracal.calibrate_basic(basic_set.input_path, out_dir=tmp_path / "a").result_code == 1
    kept = gyracal.calibrate_basic(basic_set.input_path, current=basic_set.current_path, out_dir=tmp_path / "b")
    assert kept.result_code == gyracal.ResultCode.CURRENT_MATRIX_OK and kept.accepted


def test_samples_read_back_give_the_run_of_their_file_to_the_last_bits(basic_set, tmp_path):
    """The reader's samples are unit length already; normalised once more on intake they may move
    by an ulp, which decides nothing."""
    from_file = gyracal.calibrate_basic(basic_set.input_path, out_dir=tmp_path / "file", refine=True)
    samples = gyracal.read_measurement_file(basic_set.input_path).samples
    from_array = gyracal.calibrate_basic(samples, out_dir=tmp_path / "array", refine=True)
    assert from_array.result_code == from_file.result_code
    assert np.array_equal(from_array.sample_valid, from_file.sample_valid)
    assert from_array.search_iterations == from_file.search_iterations
    np.testing.assert_allclose(from_array.matrix, from_file.matrix, rtol=0, atol=1e-13)
    np.testing.assert_allclose(from_array.samples_as_read, from_file.samples_as_read, rtol=0, atol=1e-15)
    np.testing.assert_allclose(from_array.refinement.matrix, from_file.refinement.matrix, rtol=0, atol=1e-12)


def test_samples_without_end_points_are_twelve_columns(basic_set, tmp_path):
    samples = basic_set.samples
    without = np.delete(samples, np.s_[6:9], axis=1)
    run = gyracal.calibrate_basic(without, out_dir=tmp_path)
    assert not run.has_end_points
    assert run.samples_as_read.shape == (len(samples), 12)
    assert np.array_equal(run.samples_as_read[:, 0:3], without[:, 0:3])
    assert np.array_equal(run.samples_as_read[:, 6:9], without[:, 6:9])
    assert not run.end_distances.any()


MULTI_CASES = [
    ("no tolerance", [], {}),
    ("tolerance passed", ["--tolerance", "1"], {"tolerance": 1.0}),
    ("tolerance rejects", ["--tolerance", "0.05"], {"tolerance": 0.05}),
    ("refined", ["--refine"], {"refine": True}),
]


@pytest.mark.parametrize("arguments, keywords", [c[1:] for c in MULTI_CASES], ids=[c[0] for c in MULTI_CASES])
@pytest.mark.parametrize("start_as", ["file", "array"])
def test_multi_run_is_the_engines(multi_set, engine_reference, tmp_path, arguments, keywords, start_as):
    start = multi_set.start_path
    if start_as == "array":
        start = gyracal.read_matrix_file(start).matrix
    seen = []
    run = gyracal.calibrate_multi(multi_set.pairs, start, out_dir=tmp_path / "py", progress=seen.append, **keywords)
    pairs = [path for pair in multi_set.pairs for path in pair]
    reference, extras = split_extras(
        engine_reference("multi", tmp_path / "cpp", multi_set.start_path, *arguments, "--pairs", *pairs))

    assert_matches(run, reference)
    assert seen == extras["progress_seen"]
    assert _names(run) == extras["files_written_names"]
    report = "TrovaInfiledCalibration_Report_Final.txt"
    assert (tmp_path / "py" / report).exists() == (report in extras["files_written_names"])


def test_multi_cases_cover_acceptance_and_rejection(multi_set, tmp_path):
    accepted = gyracal.calibrate_multi(multi_set.pairs, multi_set.start, out_dir=tmp_path)
    rejected = gyracal.calibrate_multi(multi_set.pairs, multi_set.start, tolerance=0.05, out_dir=tmp_path)
    assert accepted.result_code == 1 and accepted.completed
    assert rejected.result_code == 3 and rejected.rejected_by_tolerance and not rejected.completed


def test_a_pair_that_cannot_be_opened_ends_the_list(multi_set, tmp_path):
    pairs = list(multi_set.pairs)
    pairs.insert(1, (str(tmp_path / "missing.scan"), pairs[0][1]))
    run = gyracal.calibrate_multi(pairs, multi_set.start, out_dir=tmp_path)
    assert [f.read for f in run.files] == [True, False, False, False]
    alone = gyracal.calibrate_multi(multi_set.pairs[:1], multi_set.start, out_dir=tmp_path / "alone")
    assert run.result_code == alone.result_code
    assert np.array_equal(run.matrix, alone.matrix)


def test_no_readable_pair_gives_no_result(tmp_path):
    run = gyracal.calibrate_multi([(tmp_path / "a.scan", tmp_path / "a.txt")], np.eye(4))
    assert not run.result_set and run.result_code == 0 and not run.completed
    assert "no file pair of 1 could be read" in repr(run)


def test_the_runs_own_readings_are_the_readers(basic_set, multi_set, tmp_path):
    run = gyracal.calibrate_basic(basic_set.input_path, current=basic_set.current_path, out_dir=tmp_path / "b")
    assert np.array_equal(run.input_reading.samples, gyracal.read_measurement_file(basic_set.input_path).samples)
    # A current matrix named by its path is read as any named matrix file: every digit.
    assert np.array_equal(run.current_matrix_reading.matrix, gyracal.read_matrix_file(basic_set.current_path).matrix)
    assert np.array_equal(run.current_matrix, gyracal.read_matrix_file(basic_set.current_path).matrix)
    from_array = gyracal.calibrate_basic(basic_set.samples, current=np.eye(4), out_dir=tmp_path / "a")
    assert from_array.input_reading is None and from_array.current_matrix_reading is None

    cut = tmp_path / "cut.scan"
    cut.write_bytes(open(multi_set.pairs[0][0], "rb").read()[:-100])
    multi = gyracal.calibrate_multi([(cut, multi_set.pairs[0][1])], multi_set.start, out_dir=tmp_path / "m")
    expected = gyracal.read_scan_file(cut, grid=True).findings
    assert [f.text for f in multi.files[0].scan_findings] == [f.text for f in expected]
    assert any("after the last whole record" in f.text for f in expected), [f.text for f in expected]
