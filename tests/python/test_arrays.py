"""What the module hands out as numpy arrays: shapes and dtypes, the orientation and order the
engine documents (row-major matrices, the refinement's parameter order), and the readers' arrays
against the files' own bytes."""

import gc

import numpy as np
import pytest

import gyracal


@pytest.fixture(scope="module")
def basic_run(basic_set, tmp_path_factory):
    return gyracal.calibrate_basic(basic_set.input_path, out_dir=tmp_path_factory.mktemp("run"), refine=True)


@pytest.fixture(scope="module")
def multi_run(multi_set, tmp_path_factory):
    return gyracal.calibrate_multi(multi_set.pairs, multi_set.start, tolerance=1.0,
                                   out_dir=tmp_path_factory.mktemp("run"), refine=True)


# (where, attribute, shape from the run, dtype)
BASIC_ARRAYS = [
    ("run", "matrix", lambda r: (4, 4), np.float64),
    ("run", "caller_matrix", lambda r: (4, 4), np.float64),
    ("run", "current_matrix", lambda r: (4, 4), np.float64),
    ("run", "sample_valid", lambda r: (r.samples_read,), np.bool_),
    ("run", "start_distances", lambda r: (r.samples_read,), np.float64),
    ("run", "end_distances", lambda r: (r.samples_read,), np.float64),
    ("run", "start_offsets", lambda r: (r.samples_read,), np.float64),
    ("run", "end_offsets", lambda r: (r.samples_read,), np.float64),
    ("run", "samples_as_read", lambda r: (r.samples_read, 15), np.float64),
    ("run", "normal_eigenvalues", lambda r: (3,), np.float64),
    ("run", "weakest_direction", lambda r: (3,), np.float64),
    ("refinement", "matrix", lambda r: (4, 4), np.float64),
    ("refinement", "start_matrix", lambda r: (4, 4), np.float64),
    ("refinement", "covariance", lambda r: (4, 4), np.float64),
    ("refinement", "formal_covariance", lambda r: (4, 4), np.float64),
    ("refinement", "residuals", lambda r: (r.refinement.residual_count,), np.float64),
    ("refinement", "start_residuals", lambda r: (r.refinement.residual_count,), np.float64),
    ("refinement", "residual_groups", lambda r: (r.refinement.residual_count,), np.int32),
]
MULTI_ARRAYS = [
    ("run", "matrix", lambda r: (4, 4), np.float64),
    ("run", "start", lambda r: (4, 4), np.float64),
    ("run", "file_spreads", lambda r: (len(r.files),), np.float64),
    ("run", "kept_sample_numbers", lambda r: (r.samples_kept,), np.int64),
    ("run", "final_residuals_mm", lambda r: (r.samples_kept,), np.float64),
    ("file", "plane_normal", lambda r: (3,), np.float64),
    ("file", "plane_centroid", lambda r: (3,), np.float64),
    ("refinement", "matrix", lambda r: (4, 4), np.float64),
    ("refinement", "covariance", lambda r: (6, 6), np.float64),
    ("refinement", "robust_covariance", lambda r: (6, 6), np.float64),
    ("refinement", "residual_groups", lambda r: (r.refinement.residual_count,), np.int32),
]


def _holder(run, where):
    return {"run": run, "refinement": run.refinement, "file": run.files[0] if hasattr(run, "files") else None}[where]


@pytest.mark.parametrize("where, name, shape, dtype", BASIC_ARRAYS, ids=[f"{w}.{n}" for w, n, *_ in BASIC_ARRAYS])
def test_basic_arrays(basic_run, where, name, shape, dtype):
    array = getattr(_holder(basic_run, where), name)
    assert array.shape == shape(basic_run) and array.dtype == dtype


@pytest.mark.parametrize("where, name, shape, dtype", MULTI_ARRAYS, ids=[f"{w}.{n}" for w, n, *_ in MULTI_ARRAYS])
def test_multi_arrays(multi_run, where, name, shape, dtype):
    array = getattr(_holder(multi_run, where), name)
    assert array.shape == shape(multi_run) and array.dtype == dtype


@pytest.mark.parametrize("run_name", ["basic_run", "multi_run"])
def test_matrices_are_row_major_rigid_transforms(request, run_name):
    run = request.getfixturevalue(run_name)
    for matrix in (run.matrix, run.refinement.matrix):
        assert matrix[3].tolist() == [0.0, 0.0, 0.0, 1.0]
        np.testing.assert_allclose(matrix[:3, :3] @ matrix[:3, :3].T, np.eye(3), atol=1e-12)
    assert np.count_nonzero(run.matrix[:3, 3]) == 3


def test_per_sample_arrays_agree_with_the_counts(basic_run):
    assert basic_run.sample_valid.sum() == basic_run.samples_valid
    assert basic_run.samples_valid + basic_run.samples_removed_by_filter == basic_run.samples_read
    # Unit normals: a distance is the offset's size.
    np.testing.assert_allclose(basic_run.start_distances, np.abs(basic_run.start_offsets), rtol=1e-14)
    np.testing.assert_allclose(basic_run.end_distances, np.abs(basic_run.end_offsets), rtol=1e-14)
    kept = basic_run.start_distances[basic_run.sample_valid]
    np.testing.assert_allclose(np.sqrt(np.mean(kept ** 2)), basic_run.final.start_distance_rms, rtol=1e-12)


@pytest.mark.parametrize("run_name, rotations", [("basic_run", 1), ("multi_run", 3)])
def test_covariance_is_in_the_documented_parameter_order(request, run_name, rotations):
    refinement = request.getfixturevalue(run_name).refinement
    assert refinement.refined
    names = refinement.parameter_names
    assert len(names) == refinement.parameter_count == rotations + 3
    assert all(n.startswith("rotation") for n in names[:rotations])
    assert names[rotations:] == ["translation_x", "translation_y", "translation_z"]
    covariance = refinement.covariance
    np.testing.assert_allclose(covariance, covariance.T, rtol=1e-10, atol=1e-14 * np.abs(covariance).max())
    variances = np.diag(covariance)
    np.testing.assert_allclose(np.sqrt(variances[rotations:]), refinement.standard_uncertainty.translation_axes_mm,
                               rtol=1e-12)
    np.testing.assert_allclose(np.sqrt(variances[rotations:].sum()), refinement.robust.translation_mm, rtol=1e-12)
    np.testing.assert_allclose(np.degrees(np.sqrt(variances[:rotations].sum())), refinement.robust.rotation_deg,
                               rtol=1e-9)
    assert refinement.expanded_translation_mm == pytest.approx(
        refinement.coverage_factor * refinement.robust.translation_mm, rel=1e-12)


def test_multi_per_file_and_per_sample_arrays_agree(multi_run):
    assert np.array_equal(multi_run.file_spreads, [f.spread_mm for f in multi_run.files])
    assert sum(f.kept_samples for f in multi_run.files) == multi_run.samples_kept
    assert np.all(np.diff(multi_run.kept_sample_numbers) > 0)
    assert multi_run.kept_sample_numbers[-1] < multi_run.samples_total


def test_spreads_not_computed_are_nan(multi_set, tmp_path):
    run = gyracal.calibrate_multi(multi_set.pairs, multi_set.start, out_dir=tmp_path, file_spreads=False)
    assert np.isnan(run.file_spreads).all()
    assert not any(f.spread_computed for f in run.files)


# A scan record as it lies on disk.
RECORD = np.dtype([("rotation", "<f4", (3, 3)), ("translation", "<f4", (3,)), ("points", "<f4", (800, 4)),
                   ("count", "<u4"), ("unused", "V4")])


def test_scan_file_arrays_are_the_files_records(multi_set):
    path = multi_set.pairs[0][0]
    raw = np.fromfile(path, dtype=RECORD)
    scan = gyracal.read_scan_file(path)
    assert RECORD.itemsize == 12856 and scan.records == len(raw) == len(scan)
    assert scan.poses.shape == (len(raw), 4, 4) and scan.poses.dtype == np.float32
    assert scan.points.shape == (len(raw), 800, 3) and scan.points.dtype == np.float32
    assert scan.point_counts.dtype == np.uint32 and scan.indices.dtype == np.uint64
    assert np.array_equal(scan.poses[:, :3, :3], raw["rotation"])
    assert np.array_equal(scan.poses[:, :3, 3], raw["translation"])
    assert np.array_equal(scan.poses[:, 3], np.tile(np.float32([0, 0, 0, 1]), (len(raw), 1)))
    assert np.array_equal(scan.points, raw["points"][:, :, :3])
    assert np.array_equal(scan.point_counts, raw["count"])
    assert np.array_equal(scan.indices, np.arange(len(raw)))


def test_scan_file_grid_holds_every_fifteenth_record(multi_set):
    path = multi_set.pairs[0][0]
    every, grid = gyracal.read_scan_file(path), gyracal.read_scan_file(path, grid=True)
    assert np.array_equal(grid.indices, every.indices[::15])
    assert np.array_equal(grid.points, every.points[::15])
    assert grid.grid_records == len(grid) == len(every.indices[::15])


@pytest.mark.parametrize("step", [1, 15])
@pytest.mark.parametrize("block_records", [1, 7, 1000])
def test_record_and_block_iterators_give_the_whole_files_records(multi_set, step, block_records):
    path = multi_set.pairs[1][0]
    whole = gyracal.read_scan_file(path)
    records = list(gyracal.scan_records(path, step=step, block_records=block_records))
    assert [r.index for r in records] == whole.indices[::step].tolist()
    assert np.array_equal(np.stack([r.pose for r in records]), whole.poses[::step])
    assert np.array_equal(np.stack([r.points for r in records]), whole.points[::step])
    assert [r.point_count for r in records] == whole.point_counts[::step].tolist()
    assert np.array_equal(records[0].valid_points, whole.points[0, :whole.point_counts[0]])
    blocks = list(gyracal.scan_blocks(path, step=step, block_records=block_records))
    assert all(len(b) <= block_records for b in blocks)
    assert np.array_equal(np.concatenate([b.points for b in blocks]), whole.points[::step])
    assert np.array_equal(np.concatenate([b.indices for b in blocks]), whole.indices[::step])


def test_large_arrays_are_read_only_views_that_keep_their_file_alive(multi_set):
    poses = gyracal.read_scan_file(multi_set.pairs[0][0]).poses
    gc.collect()
    expected = gyracal.read_scan_file(multi_set.pairs[0][0]).poses.copy()
    assert np.array_equal(poses, expected)
    with pytest.raises(ValueError):
        poses[0, 0, 0] = 1.0


def test_small_arrays_are_copies(basic_run):
    matrix = basic_run.matrix
    before = matrix.copy()
    matrix[:] = 0.0
    assert np.array_equal(basic_run.matrix, before)


def test_plane_file_points_are_the_files_numbers(multi_set):
    path = multi_set.pairs[0][1]
    numbers = open(path).read().split()
    plane = gyracal.read_plane_file(path)
    assert plane.points.dtype == np.float64 and plane.points.shape == (len(numbers[2:]) // 3, 3)
    assert np.array_equal(plane.points, np.array(numbers[2:], dtype=float).reshape(-1, 3))
    assert plane.spans_plane and not plane.stopped_early
    assert abs(np.linalg.norm(plane.normal) - 1) < 1e-12
    np.testing.assert_allclose(plane.centroid, plane.points.mean(axis=0), rtol=1e-12)


def test_measurement_file_samples(basic_set):
    file = gyracal.read_measurement_file(basic_set.input_path)
    assert file.samples.shape == (len(basic_set), 15) and file.has_end_points
    assert file.lines_records == file.plane_records == file.endpt_records == len(file)
    assert np.array_equal(file.samples[:, 0:3], basic_set.samples[:, 0:3])
    np.testing.assert_allclose(np.linalg.norm(file.samples[:, 3:6], axis=1), 1.0, rtol=1e-15)
    assert not file.stopped_early and file.problem_count == 0


def test_a_file_that_stops_early_says_where(tmp_path):
    path = tmp_path / "bad.txt"
    path.write_text("Lines 1 0 0 0 1 0 0\nPlane 1 0 0 0 0 0 1\nLines 2 1 2 x 1 0 0\n")
    file = gyracal.read_measurement_file(path)
    assert len(file) == 1 and file.samples.shape == (1, 12)
    assert file.stopped_early and (file.stop_line, file.stop_column) == (3, 13)
    assert any(f.problem for f in file.findings)


def test_simulated_truth_and_outliers(tmp_path):
    data = gyracal.simulate_basic(tmp_path, samples=200, outlier_fraction=0.25, seed=3, current=np.eye(4) * 2)
    assert data.truth.shape == (4, 4) and data.outliers.dtype == np.bool_
    assert 0 < data.outliers.sum() < 200
    assert np.array_equal(data.current_matrix, np.eye(4) * 2)
    assert np.array_equal(gyracal.read_matrix_file(data.truth_path, precision="double").matrix, data.truth)
    assert data.truth[2, 3] == 0.6 and np.isclose(np.arctan2(data.truth[1, 0], data.truth[0, 0]), 0.02)
