#ifndef GYRACAL_MULTIFILE_MULTIFILE_CONSTANTS_H
#define GYRACAL_MULTIFILE_MULTIFILE_CONSTANTS_H

#include <cstddef>
#include <limits>

#include "multifile/MultiFileCalibration.h"

namespace gyracal {

// Sample grid of a multi-file run: every 15th record of a scan file, every 25th point of a record.
constexpr int kRecordStep = 15;
constexpr int kSampleStep = 25;

// Bytes of one scan record on disk.
constexpr std::size_t kScanRecordBytes = sizeof(ScanRecord);

// Room for one file name in data_file_description (characters, terminator included when present).
constexpr std::size_t kFileNameCapacity = 2048;

// Largest share of the samples the outlier test may reject.
constexpr double kOutlierFraction = 0.25;

// A file needs this many kept samples for a spread; fewer give kNoFileSpread (mm).
constexpr std::size_t kMinSpreadSamples = 5;
constexpr double kNoFileSpread = -1.0;

// Rotation-vector conversions: below the machine epsilon the angle counts as zero (rad); below
// kSmallSine the axis is no longer read from the antisymmetric part.
constexpr double kZeroAngle = std::numeric_limits<double>::epsilon();
constexpr double kSmallSine = 1e-5;
constexpr double kHalf = 0.5;
constexpr double kQuarter = 0.25;

}  // namespace gyracal

#endif
