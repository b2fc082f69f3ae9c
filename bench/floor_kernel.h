#ifndef GYRACAL_BENCH_FLOOR_KERNEL_H
#define GYRACAL_BENCH_FLOOR_KERNEL_H

// The least arithmetic one residual-model evaluation has to do: for every used sample the two 4×4
// products q = P·(T·x) and the absolute distance |n·(q − c₀)|, in plain doubles, over the samples
// the model uses (gathered beforehand, so the loop does nothing else). The model's time per used
// sample is judged against this loop's.

#include <cstddef>
#include <vector>

#include "multifile/MultiFileCalibration.h"

namespace gyracal::bench {

class FloorKernel {
public:
    // Gathers the samples that ComputeResiduals with keptOnly true uses on this context.
    explicit FloorKernel(const MultiFileCalibration& context);

    std::size_t UsedSamples() const { return points_.size(); }

    // One pass at the parameters (rx, ry, rz, tx, ty, tz); the distances land in an internal
    // buffer, as the model's residuals land in its list. Returns the last distance.
    double Run(const std::vector<double>& parameters);

private:
    struct Record {
        double pose[16];          // row-major 4×4
        std::size_t firstPoint;   // into points_
        std::size_t pointCount;
    };
    struct File {
        double normal[3];
        double centroid[3];
        std::vector<Record> records;
    };

    std::vector<File> files_;
    std::vector<GridPoint> points_;
    std::vector<double> distances_;
};

}  // namespace gyracal::bench

#endif
