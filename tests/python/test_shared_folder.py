"""Processes sharing an output folder: each run's row of the append-only summary table arrives, however
many append at once (each appends to a copy and renames it into place, one at a time)."""

import multiprocessing

import gyracal

RUNS = 12


def calibrate(arguments):
    input_path, folder = arguments
    run = gyracal.calibrate_basic(input_path, out_dir=folder)
    return run.result_code


def test_concurrent_runs_each_add_their_summary_row(basic_set, tmp_path):
    shared = tmp_path / "shared"
    shared.mkdir()
    context = multiprocessing.get_context("spawn")
    with context.Pool(RUNS) as pool:
        codes = pool.map(calibrate, [(str(basic_set.input_path), str(shared))] * RUNS)
    assert all(code in (1, 2, 3) for code in codes), codes
    rows = (shared / "GyraCalibration_Summery.txt").read_text().splitlines()
    # A header line, then one row per run.
    assert len(rows) == RUNS + 1, rows
