"""The module against the gyracal tool on the same files: the tool calls the exported functions, so
its matrices (full precision in its JSON) equal the module's bit for bit; its figures come from the
text reports (10 significant digits) and agree to that precision. The simulators write the bytes
`gyracal simulate` writes."""

import json
import shutil

import numpy as np
import pytest

import gyracal

# The reports print 10 significant digits (fixed 10 decimals for matrices).
REPORT_DIGITS = dict(rtol=1e-9, atol=0)
REPORT_DECIMALS = dict(rtol=0, atol=1e-10)


@pytest.mark.parametrize("current", [None, 3], ids=["identity", "current number"])
def test_basic_as_the_tool_runs_it(basic_set, tool, tmp_path, current):
    arguments = ["basic", basic_set.input_path, "--out", tmp_path / "tool", "--json"]
    for folder in ("tool", "py"):
        (tmp_path / folder).mkdir()
        shutil.copy(basic_set.current_path, tmp_path / folder)
    if current is not None:
        arguments += ["--current", current]
    summary = json.loads(tool(*arguments))
    run = gyracal.calibrate_basic(basic_set.input_path, current=current, out_dir=tmp_path / "py")

    assert summary["result_code"] == run.result_code
    assert summary["accepted"] == run.accepted
    assert summary["rotation_success"] == run.rotation_success
    assert summary["matrix"] == run.caller_matrix.ravel().tolist()
    np.testing.assert_allclose(summary["solved_matrix"], run.matrix.ravel(), **REPORT_DECIMALS)
    assert summary["samples"] == {"read": run.samples_read, "used": run.samples_valid,
                                  "removed": run.samples_removed_by_filter}
    figures = summary["figures"]
    for column, statistics in (("as_read", run.raw), ("rotated", run.rotated), ("current", run.current)):
        np.testing.assert_allclose(figures["angle_rms_rad"][column], statistics.angle_rms, **REPORT_DIGITS)
    for column, statistics in (("as_read", run.raw), ("rotated", run.rotated), ("calibrated", run.final),
                               ("current", run.current)):
        np.testing.assert_allclose(figures["start_distance_rms_mm"][column], statistics.start_distance_rms,
                                   **REPORT_DIGITS)
        np.testing.assert_allclose(figures["end_distance_rms_mm"][column], statistics.end_distance_rms,
                                   **REPORT_DIGITS)
    assert figures["translation_success"] == run.translation_success
    assert [(c["test"], c["passed"]) for c in summary["grade"]] == [(c.name, c.passed) for c in run.grade]
    # The tool recomputes it from the calibrated-data file's 10-digit numbers.
    np.testing.assert_allclose(summary["normal_matrix"]["condition_number"], run.normal_condition_number, rtol=1e-6)


@pytest.mark.parametrize("tolerance", [None, 1.0, 0.05], ids=["no tolerance", "tolerance passed", "rejected"])
def test_multi_as_the_tool_runs_it(multi_set, tool, tmp_path, tolerance):
    arguments = ["multi", "--start", multi_set.start_path, "--out", tmp_path, "--json", "--no-progress"]
    for scan, plane in multi_set.pairs:
        arguments += ["--pair", scan, plane]
    if tolerance is not None:
        arguments += ["--tolerance", tolerance]
    summary = json.loads(tool(*arguments))
    # The tool reads its start file as written and hands the exported function that matrix.
    start = gyracal.read_matrix_file(multi_set.start_path, precision="double").matrix
    run = gyracal.calibrate_multi(multi_set.pairs, start, tolerance=tolerance, out_dir=tmp_path / "py")

    assert summary["result_code"] == run.result_code
    assert summary["accepted"] == run.accepted
    assert summary["completed"] == run.completed
    assert summary["rejected_by_tolerance"] == run.rejected_by_tolerance
    assert summary["start_matrix"] == run.start.ravel().tolist()
    assert summary["matrix"] == (run.matrix.ravel().tolist() if run.completed else None)
    assert [f["spread_mm"] for f in summary["files"]] == [f.spread_mm for f in run.files]
    assert [f["grid_samples"] for f in summary["files"]] == [f.grid_samples for f in run.files]
    if not run.completed:
        return
    for key, evaluation in (("start_all", run.initial_all), ("start_kept", run.initial_kept),
                            ("refined_all", run.final_all), ("refined_kept", run.final_kept)):
        figures = summary["evaluations"][key]
        np.testing.assert_allclose(
            [figures["mean_distance_mm"], figures["mean_angle_deg"], figures["distance_std_mm"]],
            [evaluation.mean_distance_mm, evaluation.mean_angle_deg, evaluation.spread_mm], **REPORT_DIGITS)
    # The tool grades the refined matrix; the run's grade begins with the tolerance checks, if any.
    grade, refined = summary["grade"], [c for c in run.grade if c.id in ("mean_distance", "mean_angle")]
    assert [grade["mean_distance_passed"], grade["mean_angle_passed"]] == [c.passed for c in refined]
    np.testing.assert_allclose([grade["mean_distance_limit_mm"], grade["mean_angle_limit_deg"]],
                               [c.limit for c in refined], rtol=0)
    np.testing.assert_allclose([grade["mean_distance_mm"], grade["mean_angle_deg"]],
                               [c.figure for c in refined], **REPORT_DIGITS)


# The tool takes degrees as the reports count them (pi as 3.1415926); the module takes radians.
TOOL_RADIANS_PER_DEGREE = 1.0 / (180.0 / 3.1415926)

SIMULATIONS = [
    ("basic",
     ["--seed", 5, "--samples", 250, "--angle", 0.8, "--point-noise", 0.005, "--outliers", 0.1,
      "--current", "truth", "--current-number", 4, "--no-end-points"],
     dict(seed=5, samples=250, angle_z=0.8 * TOOL_RADIANS_PER_DEGREE, point_noise_mm=0.005, outlier_fraction=0.1,
          current="truth", current_number=4, end_points=False),
     ["basic_input.txt", "basic_truth.txt", "4-Trova.txt"]),
    ("multi",
     ["--seed", 9, "--files", 2, "--records", 40, "--points", 30, "--scan-noise", 0.01, "--outliers", 0.05,
      "--start-angle", 0.3, "--start-offset", 0.4],
     dict(seed=9, files=2, records_per_file=40, points_per_record=30, scan_noise_mm=0.01, outlier_fraction=0.05,
          start_rotation_error_deg=0.3, start_translation_error_mm=0.4),
     ["multi_0.scan", "multi_0_plane.txt", "multi_1.scan", "multi_1_plane.txt", "multi_pairs.txt",
      "multi_start.txt", "multi_truth.txt"]),
]


@pytest.mark.parametrize("kind, arguments, keywords, names", SIMULATIONS, ids=[s[0] for s in SIMULATIONS])
def test_simulators_write_what_the_tool_writes(tool, tmp_path, kind, arguments, keywords, names):
    tool("simulate", kind, "--out", tmp_path / "tool", *arguments)
    simulate = gyracal.simulate_basic if kind == "basic" else gyracal.simulate_multi
    simulate(tmp_path / "py", **keywords)
    assert sorted(p.name for p in (tmp_path / "py").iterdir()) == sorted(names)
    for name in names:
        assert (tmp_path / "py" / name).read_bytes() == (tmp_path / "tool" / name).read_bytes(), name
