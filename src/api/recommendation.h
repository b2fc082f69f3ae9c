#ifndef GYRACAL_API_RECOMMENDATION_H
#define GYRACAL_API_RECOMMENDATION_H

#include "gyracal/basic.h"
#include "gyracal/multifile.h"
#include "gyracal/recommendation.h"

namespace gyracal {

// The recommendation of a finished run: the least-squares matrix when it was refined, the data fix
// it and it meets the limits; else the calibration matrix; else the current (basic) or start
// (multi-file) matrix; judged usable or not by what the data fix and the limits.
Recommendation RecommendBasic(const BasicRun& run);
Recommendation RecommendMultiFile(const MultiFileRun& run);

}  // namespace gyracal

#endif
