"""The Python page's example (docs/python.md): simulate both data sets, calibrate them, refine, and
with --plot draw the basic run's residuals before and after the least-squares fit (with matplotlib)."""

import sys

import numpy as np

import gyracal

# A basic data set with a known truth: 1000 samples with end points, noise and 2 % outliers.
data = gyracal.simulate_basic("data", point_noise_mm=0.005, direction_noise=0.0001, outlier_fraction=0.02)
run = gyracal.calibrate_basic(data.input_path, out_dir="run", refine=True)
print(run)
for check in run.grade:
    print(f"  [{'pass' if check.passed else 'FAIL'}] {check.name}: {check.figure:.6g} (limit {check.limit:.6g})")
print("samples kept:", run.sample_valid.sum(), "of", run.samples_read,
      "; kept start distances", run.start_distances[run.sample_valid].min().round(4), "to",
      run.start_distances[run.sample_valid].max().round(4), "mm")
print("matrix:\n", run.matrix.round(6))
print("error from the truth:", np.abs(run.matrix - data.truth).max().round(6))

fit = run.refinement
print(fit)
print("parameters:", fit.parameter_names)
print("standard uncertainties:", np.sqrt(np.diag(fit.covariance)).round(8))
print("least squares, error from the truth:", np.abs(fit.matrix - data.truth).max().round(6))

# A multi-file data set; the progress callable sees the run move.
scans = gyracal.simulate_multi("scans", seed=4, files=4, scan_noise_mm=0.01, plane_noise_mm=0.005,
                               start_rotation_error_deg=0.2, start_translation_error_mm=0.2)
seen = []
multi = gyracal.calibrate_multi(scans.pairs, scans.start, tolerance=1.0, out_dir="run-multi", refine=True,
                                progress=seen.append)
print(multi)
print("spreads under the start (mm):", multi.file_spreads.round(4))
print("progress calls:", len(seen), "last", seen[-1], "; passes:", multi.first_pass, "/", multi.second_pass)
print("covariance", multi.refinement.covariance.shape, "in the order", multi.refinement.parameter_names)


# A callable that raises stops the run; the exception carries what the run did.
class Enough(Exception):
    pass


def impatient(percent):
    if percent >= 50:
        raise Enough(percent)


try:
    gyracal.calibrate_multi(scans.pairs, scans.start, out_dir="run-stopped", progress=impatient)
except Enough as stop:
    print("stopped at", stop, "%:", stop.gyracal_run)

# The picture only when asked: whether it can be drawn depends on matplotlib being installed.
if "--plot" in sys.argv[1:]:
    try:
        import matplotlib
        matplotlib.use("Agg")
        import matplotlib.pyplot as plt
    except ImportError:
        print("matplotlib is not installed: no picture")
    else:
        figure, axes = plt.subplots(figsize=(7, 4))
        bins = np.linspace(-0.15, 0.15, 121)
        axes.hist(fit.start_residuals, bins=bins, alpha=0.6, label="calibrated matrix")
        axes.hist(fit.residuals, bins=bins, alpha=0.6, label="least-squares optimum")
        axes.set_xlabel("residual (mm; directions weighted)")
        axes.set_ylabel("residuals")
        axes.legend()
        figure.tight_layout()
        figure.savefig("residuals.png")
        print("wrote residuals.png")
