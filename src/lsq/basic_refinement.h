#ifndef GYRACAL_REFINEMENT_BASIC_REFINEMENT_H
#define GYRACAL_REFINEMENT_BASIC_REFINEMENT_H

#include <vector>

#include "lsq/refinement_result.h"

class GyraCalibration;

namespace gyracal::refinement {

// One sample as read: the line in the accessory frame, its plane in the tracker frame.
struct BasicSample {
    double start[3];
    double direction[3];
    double end[3];         // meaningful only with end points
    double planePoint[3];
    double normal[3];
};

struct BasicRefinementInput {
    std::vector<BasicSample> samples;
    bool hasEndPoints = false;
    double smrRadius = 0.0;  // mm
};

struct BasicRefinementOptions {
    // Weight (mm) on the direction residuals; 0 or less: the ratio of the robust spreads of the
    // point and direction residuals at each solution, so that both kinds count alike.
    double directionWeightMm = 0.0;
    // What a given starting matrix is, for the verdict.
    StartKind startKind = StartKind::Calibration;
    // False: plain least squares, every residual squared (for comparisons; the refinement is robust).
    bool robust = true;
};

// Every sample of a calibration object as read, whatever its valid flag: the refinement's own
// robust loss, not the calibration's distance filter, decides what each one counts for.
BasicRefinementInput SamplesRead(const GyraCalibration& calibration);

// A start from the samples alone: cos θ, sin θ and the translation by linear least squares on the
// point and (weighted) direction residuals, which are linear in them; θ from their ratio, then the
// translation again for that θ. False when the samples are fewer than kMinBasicSamples or hold a
// value that is not finite.
bool ClosedFormStart(const BasicRefinementInput& input, double matrix[16]);

// Fits the angle about Z and the translation to the samples by robust least squares, starting from
// `startMatrix` (its angle about Z and its translation; null: ClosedFormStart). Residuals per
// sample: the signed start- and end-point distances to the plane minus smrRadius (mm), and the
// weighted component of the line direction along the plane normal. Clusters: samples; groups:
// the planes (samples whose planes agree), an offset of which reaches the point residuals of all
// its samples. Needs kMinBasicSamples samples.
RefinementResult RefineBasic(const BasicRefinementInput& input, const double* startMatrix,
                             const BasicRefinementOptions& options = {});

// Grades result.matrix as a basic run grades its matrix: the statistics of the calibration
// object's samples under it (the angle RMS of all samples, the distance RMS under its rotation
// alone, then the distance filter and the distance RMS under the whole matrix) against the run's
// limits, the samples as read and the current matrix; result 5 below 10 samples, as a run. Leaves
// the object's working arrays moved and its flags set; tells nothing to its observer.
void GradeBasicRefinement(GyraCalibration& calibration, RefinementResult& result);

// The refinement of a basic calibration object after its run (or its intake alone): every sample
// read, from `calibrated` when the run gave a matrix, else from the current matrix when one was
// read, else from the closed form; then graded.
RefinementResult RefineBasicCalibration(GyraCalibration& calibration, const double* calibrated,
                                        const BasicRefinementOptions& options = {});

// The whole refinement from a measurement input file: the intake of a basic run (which writes its
// plane-data file as every intake does), then RefineBasicCalibration with `startMatrix` as the
// calibrated matrix (null: the current matrix of "<currentMatrixNumber>-Trova.txt" when it can
// be read, else the closed form). The run status (result code, progress, stage) is left as it was.
RefinementResult RefineBasicFromFile(const char* inputPath, int currentMatrixNumber, const double* startMatrix,
                                     const BasicRefinementOptions& options = {});

}  // namespace gyracal::refinement

#endif
