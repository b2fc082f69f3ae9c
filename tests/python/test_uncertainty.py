"""compare_calibrations and predict_basic: the library's uncertainty tools from Python give what
the C++ functions give."""

import math

import pytest

import gyracal


@pytest.fixture(scope="module")
def refinements(tmp_path_factory):
    if not gyracal.has_refinement():
        pytest.skip("built without the refinement")
    runs = []
    for seed in (1, 2):
        folder = tmp_path_factory.mktemp(f"seed{seed}")
        data = gyracal.simulate_basic(folder / "data", seed=seed, samples=300, point_noise_mm=0.005,
                                      direction_noise=0.0001)
        runs.append(gyracal.calibrate_basic(data.input_path, out_dir=folder / "run", refine=True).refinement)
    return runs


def test_two_calibrations_of_one_truth_agree(refinements):
    a, b = refinements
    c = gyracal.compare_calibrations(a, b)
    assert c.comparable and c.consistent
    assert c.degrees_of_freedom == 4
    assert c.test == "F"
    assert [k.name for k in c.components] == ["rotation about z", "translation x", "translation y", "translation z"]
    assert c.components[1].difference == pytest.approx(b.matrix[0, 3] - a.matrix[0, 3], abs=1e-15)
    assert c.components[1].standard_uncertainty == pytest.approx(
        math.sqrt(a.covariance[1, 1] + b.covariance[1, 1]), rel=1e-12)
    assert 0.05 <= c.p_value <= 1.0
    assert gyracal.compare_calibrations(a, a).p_value == pytest.approx(1.0)


def test_a_plan_is_predicted_and_a_parallel_one_named():
    planes = [((100, -50, 30), (0.42, 0.0, 0.91), 40), ((-80, 120, -40), (0.0, 0.64, 0.77), 40),
              ((40, 90, 110), (-0.58, -0.58, 0.57), 40)]
    p = gyracal.predict_basic(planes)
    assert p.ok and not p.degenerate
    assert p.parameter_names == ["rz_rad", "tx_mm", "ty_mm", "tz_mm"]
    assert p.covariance.shape == (4, 4)
    assert p.translation_axes_mm[0] == pytest.approx(math.sqrt(p.covariance[1, 1]))
    assert p.next_best.startswith("add a plane")
    flat = gyracal.predict_basic([(pt, (0, 0.6, 0.8), n) for pt, _, n in planes])
    assert flat.degenerate and flat.rank == 2
    assert "perpendicular to (0.000, 0.600, 0.800)" in flat.unobservable[0]
    assert not gyracal.predict_basic([]).ok
    with pytest.raises(ValueError):
        gyracal.predict_basic([((0, 0), (0, 0, 1), 5)])
