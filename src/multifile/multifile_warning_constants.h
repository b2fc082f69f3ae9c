#ifndef GYRACAL_MULTIFILE_MULTIFILE_WARNING_CONSTANTS_H
#define GYRACAL_MULTIFILE_MULTIFILE_WARNING_CONSTANTS_H

// When a multi-file run warns about its input. The warnings never change a result.

namespace gyracal::multifile {

// A file's spread against the median of the other files' spreads: above this factor (and above
// the floor, below which no spread is "far above" another) its plane or poses disagree with the rest.
constexpr double kSpreadOutlierFactor = 3.0;
constexpr double kSpreadOutlierFloorMm = 0.005;
// The median needs other files to stand for "typical".
constexpr unsigned kSpreadOutlierLeastFiles = 3;

}  // namespace gyracal::multifile

#endif
