#ifndef GYRACAL_TESTS_REFINEMENT_REFINEMENT_ACCURACY_H
#define GYRACAL_TESTS_REFINEMENT_REFINEMENT_ACCURACY_H

#include <cstdio>
#include <string>
#include <vector>

#include "core/math_constants.h"
#include "lsq/refinement_result.h"

namespace gyracal::testing {

// How far a matrix lies from the truth.
struct MatrixErrors {
    double angleDeg;
    double distanceMm;
};

// One run on generated data with a known truth: the calibration's matrix, then the
// refinement from it.
struct CalibratedAndRefined {
    double truth[16];
    double calibrated[16];
    refinement::RefinementResult refined;
};

// The errors of the calibrated and the refined matrix over seeded runs: how often the truth lies
// within the refinement's expanded uncertainty, and how much closer the refinement comes.
class AccuracyTally {
public:
    // `extra` ends the run's line in the table shown when an expectation fails.
    void Add(int seed, const MatrixErrors& calibrated, const MatrixErrors& refined,
             const refinement::RefinementResult& result, const std::string& extra);

    // The truth within the expanded uncertainty in at least `neededCoverage` runs, for rotation and
    // translation alike, and the refined median errors at least `gain` times below the calibrated ones.
    void ExpectHonestAndCloser(int neededCoverage, double gain) const;

private:
    int rotationCovered_ = 0;
    int translationCovered_ = 0;
    std::vector<double> calibratedAngle_, calibratedDistance_, refinedAngle_, refinedDistance_;
    std::string table_;
};

// printf-style formatting into a std::string, for the table lines.
template <typename... Args>
std::string Line(const char* format, Args... args) {
    char text[512];
    std::snprintf(text, sizeof text, format, args...);
    return text;
}

}  // namespace gyracal::testing

#endif
