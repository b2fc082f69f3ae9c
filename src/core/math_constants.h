#ifndef GYRACAL_CORE_MATH_CONSTANTS_H
#define GYRACAL_CORE_MATH_CONSTANTS_H

// π and the angle units, once for the whole library.
//
// The two truncated values are not approximations to be improved: the reports and the angle RMS
// have always been computed with them, and hosts compare those figures digit by digit. Code that
// produces such a figure names the truncated constant; everything else uses the full π.

namespace gyracal {

constexpr double kPi = 3.14159265358979323846;
constexpr double kDegreesPerRadian = 180.0 / kPi;
constexpr double kRadiansPerDegree = kPi / 180.0;

// π to seven decimals: the reports' degrees are radians × 180 / this, in that order.
constexpr double kPiSevenDecimals = 3.1415926;
// π/2 to seven decimals: an angle RMS is this minus the arccosine of the RMS of the sines, so
// lines lying exactly in their planes come out at about -2.68e-8 rad, not zero.
constexpr double kHalfPiSevenDecimals = 1.5707963;

}  // namespace gyracal

#endif
