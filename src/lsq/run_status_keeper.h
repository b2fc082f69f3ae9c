#ifndef GYRACAL_REFINEMENT_RUN_STATUS_KEEPER_H
#define GYRACAL_REFINEMENT_RUN_STATUS_KEEPER_H

#include "core/run_status.h"

namespace gyracal::refinement {

// The refinement reads its data through the calibrations' own intake, which sets the run status
// as a run does. A host's view of its last run must not change because it asked for a refinement:
// this puts the result code, the progress and the stage back, also when an exception leaves.
class RunStatusKeeper {
public:
    RunStatusKeeper() : result_(GetRunResult()), progress_(GetRunProgress()), stage_(GetBasicRunStage()) {}
    ~RunStatusKeeper() {
        SetRunResult(result_);
        SetRunProgress(progress_);
        SetBasicRunStage(stage_);
    }
    RunStatusKeeper(const RunStatusKeeper&) = delete;
    RunStatusKeeper& operator=(const RunStatusKeeper&) = delete;

private:
    TROVA_CALIB_RESULT result_;
    float progress_;
    int stage_;
};

}  // namespace gyracal::refinement

#endif
