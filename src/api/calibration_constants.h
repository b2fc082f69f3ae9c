#ifndef GYRACAL_API_CALIBRATION_CONSTANTS_H
#define GYRACAL_API_CALIBRATION_CONSTANTS_H

namespace gyracal {

// Radius of the spherically mounted reflector: a calibrated line or point lies this far from its
// plane (mm).
constexpr double kSmrRadius = 19.05;
// Factor on the radius in the basic distance filter, as the entry point passes it.
constexpr double kRadiusScale = 1.0;

}  // namespace gyracal

#endif
