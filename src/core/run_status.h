#ifndef GYRACAL_API_RUN_STATUS_H
#define GYRACAL_API_RUN_STATUS_H

// The process-wide run status. A host polls it from another thread while a run is under way, so
// each value is an atomic accessed with relaxed ordering: no data race, and no ordering is promised
// beyond each value itself.

#include <atomic>

#include "gyracal/gyracal.h"

namespace gyracal {

// Result code of the last or current run (a TROVA_CALIB_RESULT value).
extern std::atomic<int> runResult;
// Progress of a multi-file run, a single-precision fraction from 0.0 to 1.0.
extern std::atomic<float> runProgress;
// Stage of a basic run in percent; kept for diagnostics, read by no exported function.
extern std::atomic<int> basicRunStage;

inline void SetRunResult(TROVA_CALIB_RESULT value) { runResult.store(value, std::memory_order_relaxed); }
inline TROVA_CALIB_RESULT GetRunResult() {
    return static_cast<TROVA_CALIB_RESULT>(runResult.load(std::memory_order_relaxed));
}

inline void SetRunProgress(float fraction) { runProgress.store(fraction, std::memory_order_relaxed); }
inline float GetRunProgress() { return runProgress.load(std::memory_order_relaxed); }
// The sum is formed in double precision and stored back as a float. Only the running calibration
// writes the progress, so the load and store need not be one atomic step.
inline void AddRunProgress(double increment) {
    SetRunProgress(static_cast<float>(static_cast<double>(GetRunProgress()) + increment));
}

inline void SetBasicRunStage(int percent) { basicRunStage.store(percent, std::memory_order_relaxed); }
inline int GetBasicRunStage() { return basicRunStage.load(std::memory_order_relaxed); }

// Progress in percent as the host sees it: the fraction × 100, truncated toward zero.
int ProgressPercent(float fraction);

}  // namespace gyracal

#endif
