#ifndef GYRACAL_API_RECOMMENDATION_CONFORMITY_H
#define GYRACAL_API_RECOMMENDATION_CONFORMITY_H

#include <vector>

#include "gyracal/recommendation.h"

namespace gyracal {

// The recommended matrix's limits under simple and guarded acceptance (w = U), from its grade and
// its uncertainty; empty when the recommendation has no uncertainty.
std::vector<LimitConformity> ConformityOf(const Recommendation& recommendation);

}  // namespace gyracal

#endif
