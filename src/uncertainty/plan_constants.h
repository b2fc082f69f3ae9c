#ifndef GYRACAL_UNCERTAINTY_PLAN_CONSTANTS_H
#define GYRACAL_UNCERTAINTY_PLAN_CONSTANTS_H

namespace gyracal::uncertainty {

// Huber's loss at 1.345 σ has 95 % of least squares' efficiency on Gaussian noise: the variance it
// leaves from independent noise is 1/0.95 of the least-squares one.
constexpr double kHuberEfficiency = 0.95;
// The reflector radius: start and end points lie this far off their plane (mm).
constexpr double kReflectorRadiusMm = 19.05;
// Planes (or surfaces) whose normals differ by less than this are parallel for the warnings (deg).
constexpr double kParallelDegrees = 1.0;
// Above this condition number a plan is named poorly conditioned.
constexpr double kPoorCondition = 100.0;
// Fewest samples a basic run calibrates from, and the refinement fits.
constexpr int kRunMinimumSamples = 10;
constexpr int kRefinementMinimumSamples = 5;
// The multi-file run's sample grid: every 15th record, every 25th point.
constexpr int kGridRecordStep = 15;
constexpr int kGridPointStep = 25;
constexpr int kMaxRecordPoints = 800;
// Largest counts a plan may ask for (far beyond any file the calibration reads).
constexpr int kMaxPlanCount = 100000000;
constexpr int kMaxPlanFiles = 1000;
constexpr int kMaxListedPoses = 20000;  // over all files
// Grid records drawn per file and realisation at most (a file of 15 000 records has 1000).
constexpr int kMaxDrawnRecords = 1000;

}  // namespace gyracal::uncertainty

#endif
