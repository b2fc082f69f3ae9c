#!/usr/bin/python3
"""What calling the engine from Python costs: the same basic run through gyracal.calibrate_basic and
through the C++ API (gyracal_engine_timing, the same options), side by side, and what reading the
run's arrays adds. Figures go into BENCHMARKS.md; this is not a test.

Usage: /usr/bin/python3 bench/python_overhead.py [BUILD_DIR] [RUNS]
(BUILD_DIR: a build with the Python module, default build; RUNS per round and case, default 100,
twenty times that for the shortest case.)
"""

import os
import pathlib
import statistics
import subprocess
import sys
import tempfile
import time

ROUNDS = 3


def main():
    build = pathlib.Path(sys.argv[1] if len(sys.argv) > 1 else "build").resolve()
    runs = int(sys.argv[2]) if len(sys.argv) > 2 else 100
    sys.path.insert(0, str(build / "python"))
    import gyracal

    engine = build / "python" / "gyracal_engine_timing"
    if not engine.exists():
        sys.exit(f"{engine} is missing: build {build} with -DGYRACAL_BUILD_PYTHON=ON")

    with tempfile.TemporaryDirectory(prefix="gyracal-overhead-") as scratch:
        scratch = pathlib.Path(scratch)
        # The benchmarks' basic reference workload: 3000 samples with end points, noise and outliers.
        data = gyracal.simulate_basic(scratch / "data", seed=1, samples=3000, point_noise_mm=0.005,
                                      direction_noise=0.0001, outlier_fraction=0.02)

        # Too few samples: the run stops right after its intake, so the call itself is what is timed.
        tiny = scratch / "tiny.txt"
        tiny.write_text("".join(f"Lines {i} 0 0 {i} 1 0 0\nPlane {i} 0 0 0 0 0 1\n" for i in range(5)))

        def python_run(write_files, read_arrays=False, refine=False, input=data.input_path, repeat=1):
            out = scratch / "py"
            times = []
            for _ in range(runs * repeat):
                start = time.perf_counter()
                run = gyracal.calibrate_basic(input, out_dir=out, write_files=write_files, refine=refine)
                if read_arrays:
                    for name in ("matrix", "sample_valid", "start_distances", "end_distances", "start_offsets",
                                 "end_offsets", "samples_as_read"):
                        getattr(run, name)
                    if refine:
                        run.refinement.residuals, run.refinement.covariance
                times.append((time.perf_counter() - start) * 1e6)
            return times, run.result_code

        def engine_run(write_files, refine=False, input=data.input_path, repeat=1):
            arguments = [str(engine), str(input), str(scratch / "cpp"), str(runs * repeat)]
            if not write_files:
                arguments.append("--no-files")
            if refine:
                arguments.append("--refine")
            line = subprocess.run(arguments, capture_output=True, text=True, check=True).stdout.split()
            fields = dict(item.split("=") for item in line)
            return float(fields["median_us"]), float(fields["min_us"]), int(fields["result"])

        cases = [
            # A run of 0.2 ms: more of them, so that the fastest is found on both sides.
            ("basic, 5 samples (no data), no files", dict(write_files=False, input=tiny, repeat=20)),
            ("basic, 3000 samples, all files written", dict(write_files=True)),
            ("basic, 3000 samples, no files", dict(write_files=False)),
        ]
        if gyracal.has_refinement():
            cases.append(("basic with refinement, no files", dict(write_files=False, refine=True)))

        print(f"machine: {os.cpu_count()} CPUs, load {os.getloadavg()[0]:.2f}; python {sys.version.split()[0]}; "
              f"{ROUNDS} rounds of {runs} runs each, the three kinds in turn")
        print("fastest run (median of the rounds' medians), ms; overhead: Python's fastest less the C++ API's:")
        print(f"  {'case':40} {'C++ API':>17} {'Python':>17} {'Python + arrays':>17} {'overhead (fastest)':>19}")
        for label, options in cases:
            cpp, cpp_min, python, arrays = [], [], [], []
            for _ in range(ROUNDS):
                median, fastest, code = engine_run(**options)
                cpp.append(median)
                cpp_min.append(fastest)
                times, py_code = python_run(**options)
                python.append(times)
                arrays.append(python_run(read_arrays=True, **options)[0])
                assert code == py_code, (code, py_code)

            def cell(fastest, median):
                return f"{fastest / 1000:7.3f} ({median / 1000:7.3f})"

            def summary(rounds):
                return min(min(r) for r in rounds), statistics.median(statistics.median(r) for r in rounds)

            c, cm = min(cpp_min), statistics.median(cpp)
            (p, pm), (a, am) = summary(python), summary(arrays)
            print(f"  {label:40} {cell(c, cm):>17} {cell(p, pm):>17} {cell(a, am):>17} {p - c:8.0f} / {a - c:5.0f} us")

        # The arrays alone, in this process: what reading a finished run's per-sample figures costs.
        run = gyracal.calibrate_basic(data.input_path, out_dir=scratch / "py", write_files=False, refine=True)
        names = ("matrix", "sample_valid", "start_distances", "end_distances", "start_offsets", "end_offsets",
                 "samples_as_read")
        fastest = min(_timed(lambda: [getattr(run, name) for name in names]) for _ in range(1000))
        print(f"reading the {len(names)} arrays of a finished 3000-sample run: {fastest:.1f} us")
        fastest = min(_timed(lambda: (run.refinement.residuals, run.refinement.covariance)) for _ in range(1000))
        print(f"reading its refinement's residuals ({run.refinement.residual_count}) and covariance: {fastest:.1f} us")


def _timed(call):
    start = time.perf_counter()
    call()
    return (time.perf_counter() - start) * 1e6


if __name__ == "__main__":
    main()
