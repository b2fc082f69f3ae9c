#ifndef GYRACAL_TESTS_LSQ_REFINEMENT_STUDY_H
#define GYRACAL_TESTS_LSQ_REFINEMENT_STUDY_H

// The fixed-seed study of the least-squares refinement over the conditions its uncertainty must
// hold in: per condition class, generated data with a known truth, the engine's run with `refine`,
// how often the truth lies within the expanded uncertainty, and (basic) how close the refined
// matrix comes next to a plain least-squares fit of the inlier samples. The study program
// (refinement_study) runs the full study; a test runs a reduced one.

#include <ostream>
#include <string>
#include <vector>

#include "simulation/basic_simulation.h"
#include "simulation/multifile_simulation.h"

namespace gyracal::study {

enum class Job { Basic, MultiFile };

struct ConditionClass {
    std::string name;
    Job job = Job::Basic;
    simulation::BasicSimulationOptions basic;
    simulation::MultiFileScenario multi;
    // Samples of one plane or file share an offset: the refined error is not compared with the
    // plain fit's there (both carry the same offsets).
    bool sharedOffsets = false;
};

// For test names and messages.
inline void PrintTo(const ConditionClass& condition, std::ostream* out) { *out << condition.name; }

// The classes: for each job a baseline, few samples (basic also fewer than a run needs) or few
// records, outliers, heavy-tailed noise, nearly parallel planes, and an offset shared by the
// samples of one plane or file.
std::vector<ConditionClass> ConditionClasses();

struct RunRecord {
    int seed = 0;
    bool refined = false;
    std::string message;
    double rotationErrorDeg = 0.0;
    double translationErrorMm = 0.0;
    double rotationUDeg = 0.0;     // expanded
    double translationUMm = 0.0;   // expanded
    // Per parameter of the covariance (basic: the angle about Z, then the translation; multi-file:
    // the left small rotation, then the translation): how many there are and how many hold the
    // truth within k × their own standard uncertainty. Stricter than the lengths against the
    // root-sum U above, which a U too small on one axis can still pass.
    int axes = 0;
    int axesCovered = 0;
    double coverageFactor = 0.0;
    double effectiveDof = 0.0;
    int groups = 0;
    double groupOffsetSigmaMm = 0.0;
    // Basic: the plain least-squares fit of the inlier samples from the same start.
    bool plain = false;
    double plainRotationErrorDeg = 0.0;
    double plainTranslationErrorMm = 0.0;
    std::string warning;
};

struct ClassFigures {
    std::string name;
    bool compareWithPlain = false;
    std::vector<RunRecord> runs;

    int Refined() const;
    int RotationCovered() const;
    int TranslationCovered() const;
    double AxesCoveredShare() const;  // of every run's parameters (0 to 1)
    double MedianCoverageFactor() const;
    // Median refined error over median plain error (basic classes without shared offsets).
    double RotationErrorRatio() const;
    double TranslationErrorRatio() const;
    // One line per run, for a failing expectation.
    std::string RunTable() const;
};

// Runs `seeds` seeds of the class, from `firstSeed`, with its files (multi-file) and the runs'
// output folders in `folder`.
ClassFigures StudyClass(const ConditionClass& condition, int firstSeed, int seeds, const std::string& folder);

// The summary table of the classes, Markdown.
std::string SummaryTable(const std::vector<ClassFigures>& classes);

}  // namespace gyracal::study

#endif
