"""The progress callable: called on the calling thread as the run moves; one that raises stops the
run at its next stage or solver iteration, nothing more is written, and its exception reaches the
caller with the stopped run attached."""

import os

import numpy as np
import pytest

import gyracal


class Stop(Exception):
    pass


class Interrupt(BaseException):
    """Not an Exception, as KeyboardInterrupt is not."""


class Raiser:
    """Records the percentages and raises `error` at the `at`-th call (1-based)."""

    def __init__(self, at, error=Stop):
        self.at, self.error, self.seen, self.raised = at, error, [], None

    def __call__(self, percent):
        self.seen.append(percent)
        if len(self.seen) == self.at:
            self.raised = self.error(f"stop at {percent}")
            raise self.raised


def test_multi_progress_rises_from_0_to_100(multi_set, tmp_path):
    seen = []
    run = gyracal.calibrate_multi(multi_set.pairs, multi_set.start, out_dir=tmp_path, progress=seen.append)
    assert run.completed
    assert seen[0] == 0.0 and seen[-1] == 100.0 and 50.0 in seen
    assert all(b >= a for a, b in zip(seen, seen[1:]))
    # 0, the start of each pass, one per solver iteration, the end.
    assert len(seen) == 4 + run.first_pass.iterations + run.second_pass.iterations


def test_basic_progress_is_its_stages(basic_set, tmp_path):
    seen = []
    gyracal.calibrate_basic(basic_set.input_path, out_dir=tmp_path, progress=seen.append)
    assert seen == [0, 0, 1, 95, 99, 99, 100]


def _stopped_multi(multi_set, out_dir, raiser):
    with pytest.raises(BaseException) as caught:
        gyracal.calibrate_multi(multi_set.pairs, multi_set.start, out_dir=out_dir, refine=True, progress=raiser)
    return caught.value


# (at which call the callable raises, what it raises)
MULTI_STOPS = [(1, Stop), (2, Stop), (10, Stop), (-1, Stop), (10, Interrupt)]


@pytest.mark.parametrize("at, error", MULTI_STOPS, ids=["at 0%", "before the first pass", "in the first pass",
                                                        "at 100%", "BaseException"])
def test_a_raising_callable_stops_the_multi_run(multi_set, tmp_path, at, error):
    complete = []
    gyracal.calibrate_multi(multi_set.pairs, multi_set.start, write_files=False, progress=complete.append)
    raiser = Raiser(len(complete) if at == -1 else at, error)
    exception = _stopped_multi(multi_set, tmp_path, raiser)

    assert exception is raiser.raised
    assert raiser.seen == complete[:raiser.at], "called after it raised"
    run = exception.gyracal_run
    assert run.stopped and not run.completed and not run.result_set
    assert run.result_code == gyracal.ResultCode.NONE and not run.accepted
    assert run.refinement is None and run.files_written == [] and run.grade == []
    assert not os.path.exists(tmp_path / "TrovaInfiledCalibration_Report_Final.txt")
    assert "stopped at the caller's request" in repr(run)


BASIC_STOPS = [1, 4, 5, 7]


@pytest.mark.parametrize("at", BASIC_STOPS, ids=["at the first 0", "at 95", "at the first 99", "at 100"])
def test_a_raising_callable_stops_the_basic_run_before_its_reports(basic_set, tmp_path, at):
    raiser = Raiser(at)
    with pytest.raises(Stop) as caught:
        gyracal.calibrate_basic(basic_set.input_path, out_dir=tmp_path, refine=True, progress=raiser)
    run = caught.value.gyracal_run
    assert caught.value is raiser.raised and len(raiser.seen) == at
    assert run.stopped and run.result_code == 0 and not run.graded and run.refinement is None
    written = {os.path.basename(f.path) for f in run.files_written}
    assert written <= {f.name for f in tmp_path.iterdir()}
    for report in ("TrovaInfiledCalibration_Report_Basic.txt", "GyraCalibration_Summery.txt",
                   "GyraCalibration_Error_Output.txt"):
        assert not (tmp_path / report).exists()


def test_the_engine_runs_on_normally_after_a_stop(multi_set, tmp_path):
    alone = gyracal.calibrate_multi(multi_set.pairs, multi_set.start, out_dir=tmp_path / "a")
    _stopped_multi(multi_set, tmp_path / "b", Raiser(10))
    after = gyracal.calibrate_multi(multi_set.pairs, multi_set.start, out_dir=tmp_path / "c")
    assert after.result_code == alone.result_code
    assert np.array_equal(after.matrix, alone.matrix)


def test_a_callback_may_not_start_a_run(basic_set, tmp_path):
    def nested(percent):
        gyracal.calibrate_basic(basic_set.input_path, out_dir=tmp_path / "inner")

    with pytest.raises(RuntimeError, match="cannot be started from the callback"):
        gyracal.calibrate_basic(basic_set.input_path, out_dir=tmp_path / "outer", progress=nested)
    assert not (tmp_path / "inner").exists()


def test_a_callback_may_read_files(multi_set, tmp_path):
    planes = []
    gyracal.calibrate_multi(multi_set.pairs, multi_set.start, out_dir=tmp_path,
                            progress=lambda p: planes.append(len(gyracal.read_plane_file(multi_set.pairs[0][1]))))
    assert set(planes) == {40}
