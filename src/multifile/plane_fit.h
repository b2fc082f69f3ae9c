#ifndef GYRACAL_MULTIFILE_PLANE_FIT_H
#define GYRACAL_MULTIFILE_PLANE_FIT_H

#include <cstddef>
#include <vector>

#include <newmat/newmat.h>

#include "core/run_observer.h"
#include "multifile/MultiFileCalibration.h"

namespace gyracal {

// Fits a plane to the points: writes `centroid` always and `normal` (unit, positive along the axis
// of the chosen fit, fourth component 1.0) unless every fit is singular, in which case it writes
// the singular-matrix message to `observer` and leaves `normal` as the caller set it.
void FitPlane(const std::vector<Point4>& points, double centroid[4], double normal[4], const RunObserver& observer);

// Isotropic normalisation of the n×3 point matrix A: P (4×n) = N·[Aᵀ; 1 … 1], centroid at the
// origin and mean distance √3.
void NormalizePoints(const NEWMAT::Matrix& A, NEWMAT::Matrix& P, NEWMAT::Matrix& N);

// The same plane fit from running sums, for the residual model, which fits one plane per file on
// every evaluation: points are added one at a time and nothing is stored or allocated.
//
// Why the sums give the same normal: the three candidate normals do not change when the points are
// moved or scaled, and moving or scaling them scales every candidate's squared sum alike, so the
// choice does not change either. The sums are taken about the first point and centred at the end,
// which keeps the cancellation small; the results agree with FitPlane to about 1e-14 on
// well-conditioned point sets.
class PlaneSums {
public:
    // Defined here, on plain scalar members, so that the residual model's sample loop inlines it
    // and keeps the sums in registers: a call per sample with the sums stored and reloaded from
    // memory cost more than the rest of that loop.
    void Add(double x, double y, double z) {
        if (count_ == 0) {
            originX_ = x;
            originY_ = y;
            originZ_ = z;
        }
        const double dx = x - originX_;
        const double dy = y - originY_;
        const double dz = z - originZ_;
        sumX_ += dx;
        sumY_ += dy;
        sumZ_ += dz;
        xx_ += dx * dx;
        xy_ += dx * dy;
        xz_ += dx * dz;
        yy_ += dy * dy;
        yz_ += dy * dz;
        zz_ += dz * dz;
        ++count_;
    }
    std::size_t Count() const { return count_; }

    // The normal of the chosen fit, as FitPlane writes it. False (normal untouched) with the
    // singular-matrix message when no fit gives a candidate.
    bool FitNormal(double normal[4], const RunObserver& observer) const;

private:
    std::size_t count_ = 0;
    double originX_ = 0.0, originY_ = 0.0, originZ_ = 0.0;
    double sumX_ = 0.0, sumY_ = 0.0, sumZ_ = 0.0;
    double xx_ = 0.0, xy_ = 0.0, xz_ = 0.0, yy_ = 0.0, yz_ = 0.0, zz_ = 0.0;
};

// FitPlane by the running sums: the centroid as FitPlane forms it, the normal by PlaneSums.
void FitPlaneFromSums(const Point4* points, std::size_t count, double centroid[4], double normal[4],
                      const RunObserver& observer);

}  // namespace gyracal

#endif
