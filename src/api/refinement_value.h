#ifndef GYRACAL_API_REFINEMENT_VALUE_H
#define GYRACAL_API_REFINEMENT_VALUE_H

#include "gyracal/basic.h"
#include "gyracal/multifile.h"
#include "gyracal/refinement.h"

class GyraCalibration;
class MultiFileCalibration;

namespace gyracal {

// The refinement of a finished basic run on every sample its intake read: from the run's matrix
// (with its full translation) when it was graded, else from the current matrix when one was read,
// else from a closed-form estimate; then graded by the run's limits. Moves the object's samples.
Refinement RefineBasicRunValue(GyraCalibration& calibration, const BasicRun& run);

// The refinement of a finished multi-file run on its context: every grid sample with its file's
// fitted plane, from `start` (the run's refined matrix), graded on the run's kept samples.
Refinement RefineMultiFileRunValue(const MultiFileCalibration& context, const Matrix4& start);

// MeetsLimits on the figures of a refinement: refined with an uncertainty, graded, and every check
// of the matrix by itself passed.
bool GradeMeetsLimits(bool refined, const std::vector<GradeCheck>& grade, ResultCode result);
// Every check of a matrix by itself (not its comparison with the current one) tested and passed,
// and there is at least one.
bool PassesLimitChecks(const std::vector<GradeCheck>& grade);

}  // namespace gyracal

#endif
