"""Shared data sets and helpers of the module's tests: one simulated basic and one multi-file data
set per session (noise and outliers, so that filters and passes have work to do), the C++ engine's
run value for given inputs, and the gyracal tool when it is built."""

import json
import os
import subprocess

import pytest

import gyracal


@pytest.fixture(scope="session")
def basic_set(tmp_path_factory):
    return gyracal.simulate_basic(
        tmp_path_factory.mktemp("basic"), seed=7, samples=600, point_noise_mm=0.005,
        direction_noise=0.0001, outlier_fraction=0.02, current="truth", current_number=3)


@pytest.fixture(scope="session")
def multi_set(tmp_path_factory):
    return gyracal.simulate_multi(
        tmp_path_factory.mktemp("multi"), seed=4, files=3, scan_noise_mm=0.01, plane_noise_mm=0.005,
        start_rotation_error_deg=0.2, start_translation_error_mm=0.2)


@pytest.fixture
def in_tmp(tmp_path, monkeypatch):
    """A fresh working directory: runs without out_dir write there."""
    monkeypatch.chdir(tmp_path)
    return tmp_path


@pytest.fixture(scope="session")
def engine_reference():
    """Runs the C++ engine on the same inputs and returns its run value as a dict."""
    program = os.environ.get("GYRACAL_ENGINE_REFERENCE")
    if not program:
        pytest.skip("GYRACAL_ENGINE_REFERENCE is not set (run the tests through CTest)")

    def run(*arguments):
        done = subprocess.run([program, *map(str, arguments)], capture_output=True, text=True, check=True)
        return json.loads(done.stdout)

    return run


@pytest.fixture(scope="session")
def tool():
    """Runs `gyracal ARGS...` and returns its standard output."""
    program = os.environ.get("GYRACAL_TOOL")
    if not program:
        pytest.skip("the gyracal tool is not built")

    def run(*arguments, check=True):
        done = subprocess.run([program, *map(str, arguments)], capture_output=True, text=True)
        if check and done.returncode not in (0, 1, 3):
            raise AssertionError(f"gyracal {' '.join(map(str, arguments))}: {done.returncode}\n{done.stderr}")
        return done.stdout

    return run
