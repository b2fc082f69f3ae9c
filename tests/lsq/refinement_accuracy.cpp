/*
 * Gathers the errors of seeded runs against their known truth in Add, then judges them together in
 * ExpectHonestAndCloser: coverage by counts, closeness by medians, with the table of all runs
 * shown on a failure. Add has to come first, since the medians need at least one run.
 */
#include "lsq/refinement_accuracy.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace gyracal::testing {
namespace {

double Median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    // Four values average indices 1 and 2, five take index 2 twice; an empty vector would wrap
    // size() - 1.
    return 0.5 * (v[(v.size() - 1) / 2] + v[v.size() / 2]);
}

}  // namespace

void AccuracyTally::Add(int seed, const MatrixErrors& calibrated, const MatrixErrors& refined,
                        const refinement::RefinementResult& result, const std::string& extra) {
    calibratedAngle_.push_back(calibrated.angleDeg);
    calibratedDistance_.push_back(calibrated.distanceMm);
    refinedAngle_.push_back(refined.angleDeg);
    refinedDistance_.push_back(refined.distanceMm);
    if (refined.angleDeg <= result.expandedRotationDeg) ++rotationCovered_;
    if (refined.distanceMm <= result.expandedTranslationMm) ++translationCovered_;
    // The formal figures are doubled, so they print as two-sigma values next to U.
    table_ += Line("seed %d: calibrated %.3g deg %.3g mm | ref %.3g deg (U %.3g, formal %.3g) %.3g mm (U %.3g, formal %.3g) "
                   "cond %.3g it %d pass %d down %d %s\n",
                   seed, calibrated.angleDeg, calibrated.distanceMm, refined.angleDeg, result.expandedRotationDeg,
                   2 * result.formal.rotationDeg, refined.distanceMm, result.expandedTranslationMm,
                   2 * result.formal.translationMm, result.conditionNumber, result.solver.iterations,
                   result.solver.passes, result.downweightedCount, extra.c_str());
}

void AccuracyTally::ExpectHonestAndCloser(int neededCoverage, double gain) const {
    EXPECT_GE(rotationCovered_, neededCoverage) << table_;
    EXPECT_GE(translationCovered_, neededCoverage) << table_;
    // With a gain of 3, a refined median of 0.01 needs a calibrated one of at least 0.03.
    EXPECT_LE(gain * Median(refinedAngle_), Median(calibratedAngle_)) << table_;
    EXPECT_LE(gain * Median(refinedDistance_), Median(calibratedDistance_)) << table_;
}

}  // namespace gyracal::testing
