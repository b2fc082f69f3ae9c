/*
 * Holds the run status values, which start at zero.
 */
#include "core/run_status.h"

namespace gyracal {

std::atomic<int> runResult{0};
std::atomic<float> runProgress{0.0f};
std::atomic<int> basicRunStage{0};

// 0.29f lies just below 0.29, so it gives 28.
int ProgressPercent(float fraction) { return static_cast<int>(static_cast<double>(fraction) * 100.0); }

}  // namespace gyracal
