#ifndef GYRACAL_API_REFINEMENT_VALUE_H
#define GYRACAL_API_REFINEMENT_VALUE_H

#include "gyracal/refinement.h"

class GyraCalibration;
class MultiFileCalibration;

namespace gyracal {

// The refinement of a finished basic run on the very samples its distance filter kept, from
// `start` (the run's matrix with its full translation).
Refinement RefineBasicRunValue(const GyraCalibration& calibration, const Matrix4& start);

// The refinement of a finished multi-file run on its context (grid, planes, kept samples), from
// `start` (the run's refined matrix).
Refinement RefineMultiFileRunValue(const MultiFileCalibration& context, const Matrix4& start);

}  // namespace gyracal

#endif
