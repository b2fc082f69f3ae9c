#ifndef GYRACAL_TESTS_LSQ_PLAN_STUDY_H
#define GYRACAL_TESTS_LSQ_PLAN_STUDY_H

// The fixed-seed studies of the uncertainty tools against the simulator: the predicted standard
// uncertainties of a plan (gyracal/plan.h) against the spread of many simulated calibrations of that
// plan, refined; how often `compare` calls agreeing calibrations inconsistent and how often it catches
// an offset; and whether the next best plane's predicted gain is what the simulations then show. The
// program plan_study runs the full studies; a test runs reduced ones.

#include <ostream>
#include <string>
#include <vector>

#include "gyracal/consistency.h"
#include "gyracal/plan.h"
#include "simulation/basic_simulation.h"
#include "simulation/multifile_simulation.h"

namespace gyracal::study {

struct PlanCase {
    std::string name;
    bool basic = true;
    BasicPlan basicPlan;
    simulation::BasicSimulationOptions basicSimulation;  // the same layout and noise, for the simulator
    MultiFilePlan multiPlan;
    simulation::MultiFileScenario multiScenario;
};

// For test names and messages.
inline void PrintTo(const PlanCase& c, std::ostream* out) { *out << c.name; }

// Four basic and four multi-file plans, a poorly conditioned one of each among them.
std::vector<PlanCase> PlanCases();
// A basic plan of eight parallel planes (degenerate), and one of two orientations only.
PlanCase ParallelBasicCase();
PlanCase TwoOrientationBasicCase();
// `plan` with one more plane (basic; the case's simulator options follow).
PlanCase WithPlane(const PlanCase& base, const Vector3& normal, const Vector3& point, int samples);

struct Calibration {
    bool refined = false;
    std::string message;
    CalibrationEstimate estimate;     // refined matrix and robust covariance
    std::vector<double> error;        // refined − truth in the covariance's parameters
    // Multi-file: the refinement of every sample on the grid of a second intake of the same files,
    // from the scenario's start (what the prediction is for; the run's own refinement fits the same
    // samples from the run's matrix, so the two agree). Basic: the same as above.
    bool refinedAll = false;
    CalibrationEstimate estimateAll;
    std::vector<double> errorAll;
};

// One simulated calibration of the case with seed `seed`, refined as a run refines it and (multi-
// file) on all its grid samples (files in `folder`).
Calibration Simulate(const PlanCase& c, int seed, const std::string& folder);

struct Agreement {
    std::string name;
    Prediction prediction;
    int runs = 0;
    int refined = 0;
    std::vector<double> predictedSigma;  // per parameter, deg or mm
    std::vector<double> simulatedSigma;  // the sample standard deviation of the refined errors
    std::vector<double> simulatedCovariance;  // of the refined errors (rad, mm)
    std::vector<double> statedSigma;     // the median of the refinements' own standard uncertainties
    std::vector<double> runSigma;        // multi-file: the simulated σ of the run's own refinement
    std::vector<double> runStatedSigma;  // multi-file: the median of its own standard uncertainties
    double runAxesCovered = 0.0;         // multi-file: share of its parameters with |error| ≤ k·σ (0 to 1)
    double WorstRatioError() const;      // max |simulated / predicted − 1|
};

Agreement StudyPlan(const PlanCase& c, int firstSeed, int seeds, const std::string& folder);
std::string AgreementTable(const std::vector<Agreement>& rows);

struct CompareFigures {
    std::string name;
    int pairs = 0;
    int falseAlarms = 0;      // consistent pairs called inconsistent at 5 %
    int detected = 0;         // pairs with a 3σ offset in one component called inconsistent
    // Multi-file: the same with the refinements of all grid samples.
    int pairsAll = 0;
    int falseAlarmsAll = 0;
    int detectedAll = 0;
    double offsetSigmas = 3.0;
    int detectedLarge = 0;    // ... with the larger offset
    int detectedLargeAll = 0;
    double largeOffsetSigmas = 4.2;
};

// `pairs` pairs of independent calibrations of the case (seeds firstSeed, firstSeed + 1, ...); the
// offset is `offsetSigmas` × the standard uncertainty of the difference, in component (pair mod p).
CompareFigures StudyCompare(const PlanCase& c, int firstSeed, int pairs, double offsetSigmas, const std::string& folder);
std::string CompareTable(const std::vector<CompareFigures>& rows);

// The worst-case displacement of `prediction`'s volume under another covariance.
double WorstUnder(const Prediction& prediction, const std::vector<double>& covariance);

}  // namespace gyracal::study

#endif
