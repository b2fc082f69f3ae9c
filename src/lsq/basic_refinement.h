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
};

// The samples of a calibration object as read whose valid flag is set. After a basic run these are
// the samples the distance filter retained, the ones its translation was solved from.
BasicRefinementInput RetainedSamples(const GyraCalibration& calibration);

// On an object fresh from its intake, marks the samples that the basic estimation retains when the
// rotation search has found the rotation of `matrix` (its translation is not used): every sample
// valid, the samples moved by the rotation alone, the distance filter on their distance RMS. Prints
// the filter's two lines as the estimation does. False when fewer than 10 samples were read or the
// filter would remove them all.
bool MarkRetainedSamples(GyraCalibration& calibration, const double matrix[16]);

// Fits the angle about Z and the translation to the samples by robust least squares, starting from
// `startMatrix` (its angle about Z and its translation). Residuals per sample: the signed start-
// and end-point distances to the plane minus smrRadius (mm), and the weighted component of the
// line direction along the plane normal. Clusters: samples.
RefinementResult RefineBasic(const BasicRefinementInput& input, const double startMatrix[16],
                             const BasicRefinementOptions& options = {});

// The whole refinement from a measurement input file: the intake of a basic run (which writes its
// plane-data file as every intake does), the retained samples for the rotation of the start, the
// fit. `startMatrix` null: the current matrix of "<currentMatrixNumber>-Trova.txt". The run status
// (result code, progress, stage) is left as it was.
RefinementResult RefineBasicFromFile(const char* inputPath, int currentMatrixNumber, const double* startMatrix,
                                     const BasicRefinementOptions& options = {});

}  // namespace gyracal::refinement

#endif
