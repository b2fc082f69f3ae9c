#ifndef GYRACAL_ROTATION_ANGLE_RMS_H
#define GYRACAL_ROTATION_ANGLE_RMS_H

#include <cmath>

#include "core/math_constants.h"

namespace gyracal {

// The RMS line-to-plane angle (rad) of `count` samples whose squared sines sum to `sumOfSquares`.
// The seven-decimal π/2 is deliberate: every angle RMS of the library is formed this way.
inline double AngleRmsFromSum(double sumOfSquares, int count) {
    return kHalfPiSevenDecimals - std::acos(std::sqrt(sumOfSquares / count));
}

}  // namespace gyracal

#endif
