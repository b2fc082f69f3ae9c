"""Runs from several Python threads: each gives what it gives alone, with its callbacks on its own
thread, and a thread that waits for the engine does not hold the interpreter lock meanwhile."""

import threading

import numpy as np

import gyracal

JOIN_SECONDS = 120  # only a guard against a hang: a deadlock fails instead of blocking the suite


def _basic(data, out_dir):
    seen = []
    run = gyracal.calibrate_basic(data.input_path, out_dir=out_dir, refine=True,
                                  progress=lambda p: seen.append((threading.get_ident(), p)))
    return run, seen


def _multi(data, out_dir):
    seen = []
    run = gyracal.calibrate_multi(data.pairs, data.start, out_dir=out_dir, refine=True,
                                  progress=lambda p: seen.append((threading.get_ident(), p)))
    return run, seen


def _start_together(jobs):
    """Runs each job on its own thread, released together; the results in job order."""
    results = [None] * len(jobs)
    barrier = threading.Barrier(len(jobs))

    def work(index, job):
        barrier.wait()
        results[index] = (job(), threading.get_ident())

    threads = [threading.Thread(target=work, args=(i, job)) for i, job in enumerate(jobs)]
    for thread in threads:
        thread.start()
    for thread in threads:
        thread.join(JOIN_SECONDS)
        assert not thread.is_alive(), "a run did not finish"
    return results


def test_two_threads_give_what_each_gives_alone(basic_set, multi_set, tmp_path):
    basic_alone, basic_seen = _basic(basic_set, tmp_path / "basic-alone")
    multi_alone, multi_seen = _multi(multi_set, tmp_path / "multi-alone")
    (basic, basic_thread), (multi, multi_thread) = _start_together([
        lambda: _basic(basic_set, tmp_path / "basic-together"),
        lambda: _multi(multi_set, tmp_path / "multi-together")])

    for (run, seen), alone, alone_seen, thread in ((basic, basic_alone, basic_seen, basic_thread),
                                                   (multi, multi_alone, multi_seen, multi_thread)):
        assert run.result_code == alone.result_code
        assert np.array_equal(run.matrix, alone.matrix)
        assert np.array_equal(run.refinement.matrix, alone.refinement.matrix)
        assert np.array_equal(run.refinement.covariance, alone.refinement.covariance)
        assert [p for _, p in seen] == [p for _, p in alone_seen]
        assert {ident for ident, _ in seen} == {thread}


def test_two_multi_runs_at_once(multi_set, tmp_path):
    alone = gyracal.calibrate_multi(multi_set.pairs, multi_set.start, out_dir=tmp_path / "alone")
    results = _start_together([
        lambda k=k: gyracal.calibrate_multi(multi_set.pairs, multi_set.start, out_dir=tmp_path / f"t{k}")
        for k in range(2)])
    for run, _ in results:
        assert np.array_equal(run.matrix, alone.matrix)
        assert [f.spread_mm for f in run.files] == [f.spread_mm for f in alone.files]


def test_a_thread_waiting_for_the_engine_lets_the_running_ones_callbacks_in(basic_set, multi_set, tmp_path):
    """The first run's callback lets the second thread call in while the first holds the engine; the
    second must wait for the engine without the interpreter lock, or the first run's next callback
    could never run and both would hang."""
    first_holds_the_engine, second_calls = threading.Event(), threading.Event()
    first_seen = []

    def first_progress(percent):
        first_seen.append(percent)
        if len(first_seen) == 1:
            first_holds_the_engine.set()
            assert second_calls.wait(JOIN_SECONDS)

    def first():
        return gyracal.calibrate_multi(multi_set.pairs, multi_set.start, out_dir=tmp_path / "first",
                                       progress=first_progress)

    def second():
        assert first_holds_the_engine.wait(JOIN_SECONDS)
        second_calls.set()
        return gyracal.calibrate_basic(basic_set.input_path, out_dir=tmp_path / "second")

    results = {}
    threads = [threading.Thread(target=lambda: results.setdefault("first", first())),
               threading.Thread(target=lambda: results.setdefault("second", second()))]
    threads[0].start()
    threads[1].start()
    for thread in threads:
        thread.join(JOIN_SECONDS)
        assert not thread.is_alive(), "deadlock"
    assert results["first"].completed and first_seen[-1] == 100.0
    assert results["second"].result_code == 1


def test_readers_and_comparisons_beside_raising_runs(multi_set, tmp_path):
    """Plane-file reads fit their flatness in the matrix library; beside runs that make that library
    raise (an empty plane file), each read and comparison gives what it gives alone and a raising
    run made afterwards alone still fails cleanly."""
    empty = tmp_path / "empty_plane.txt"
    empty.write_text("")
    raising = [tuple(multi_set.pairs[0]), (multi_set.pairs[1][0], str(empty)), tuple(multi_set.pairs[2])]
    plane_path = multi_set.pairs[0][1]
    refined = gyracal.calibrate_multi(multi_set.pairs, multi_set.start, out_dir=tmp_path / "refined", refine=True)

    def outcome_of_raising(k):
        try:
            return gyracal.calibrate_multi(raising, multi_set.start, out_dir=tmp_path / f"raising{k}").result_code
        except Exception as error:  # the outcome compared is whatever a lone run gives
            return type(error).__name__, str(error)

    def reads():
        plane = gyracal.read_plane_file(plane_path)
        verdict = gyracal.compare_calibrations(refined.refinement, refined.refinement).verdict
        return tuple(plane.normal), plane.flatness_rms_mm, verdict

    expected_raising = outcome_of_raising("alone")
    alone = reads()
    jobs = [lambda k=k: [outcome_of_raising(f"{k}-{i}") for i in range(3)] for k in range(2)]
    jobs += [lambda: [reads() for _ in range(40)] for _ in range(2)]
    results = _start_together(jobs)
    for outcomes, _ in results[:2]:
        assert outcomes == [expected_raising] * 3
    for seen, _ in results[2:]:
        assert all(s == alone for s in seen)
    assert outcome_of_raising("after") == expected_raising
