#ifndef GYRACAL_MULTIFILE_CONTEXT_REFINEMENT_H
#define GYRACAL_MULTIFILE_CONTEXT_REFINEMENT_H

#include "core/run_observer.h"
#include "core/work_pool.h"
#include "multifile/MultiFileCalibration.h"
#include "multifile/levenberg_marquardt.h"

namespace gyracal {

// Refines the context's parameters against its residual model over the kept samples. The solver's
// messages and the residual model's go to `observer`, and each iteration advances its progress by
// the options' increment. With a pool of several threads the model's files are evaluated on them;
// the outcome is the same bits for any pool, or none.
bool RefineParameters(MultiFileCalibration& context, lm::Objective objective, const lm::Options& options,
                      RunObserver& observer, lm::Summary* summary, WorkPool* pool = nullptr);

}  // namespace gyracal

#endif
