/*
 * Finds the translation that, added to a rotation already in the result matrix, brings the line
 * points to the radius distance from their planes. RunEstimation drives it: it applies the matrix
 * with zero translation, drops outlying samples by distance, solves a least-squares system on the
 * rest, then applies the completed matrix. The valid flags and validCount link the steps, as the
 * filter updates them and the solver sizes its system from them. The rotation part of the matrix
 * must be filled in beforehand, because only the translation entries are written here.
 */
#include "basic/transform_estimation.h"

#include <cmath>

#include <newmat/newmat.h>

#include "gyracal/JVector.h"
#include "basic/GyraCalibration.h"
#include "basic/rotation_constants.h"
#include "basic/sample_transform.h"

namespace gyracal {

namespace {

constexpr int kTranslationIndex[3] = {3, 7, 11};

void SetTranslation(double* matrix, const double* translation) {
    for (int k = 0; k < 3; ++k) matrix[kTranslationIndex[k]] = translation[k];
}

// Fills one row of the least-squares system n · t = (q − p) · n + r (1-based Newmat row).
void FillRow(NEWMAT::Matrix& A, NEWMAT::ColumnVector& b, int row, const JVector& normal,
             const JVector& planePoint, const JVector& point, double radius) {
    A(row, 1) = normal.x;
    A(row, 2) = normal.y;
    A(row, 3) = normal.z;
    // The offset is signed, unlike in the filter, so the solution puts the point on the side the
    // normal faces. With normal (0, 0, 1), plane z = 10, point z = 4 and radius 1.5 the row asks
    // for a shift of 7.5, which lands the point at z = 11.5.
    b(row) = (planePoint - point).DotProduct(normal) + radius;
}

}  // namespace

// Works on the samples as currently moved, so the RMS values passed in must come from the same
// positions. With an expected distance of 20, an RMS of 20.5 and factor 2 the half width is 1: a
// distance of 20.9 or exactly 21 stays, 21.2 goes.
bool FilterByDistance(double startRms, double endRms, double factor, GyraCalibration& calibration) {
    const double expected = calibration.smrRadius * calibration.radiusScale;
    calibration.filterStartHalfWidth = factor * std::fabs(startRms - expected);
    calibration.filterEndHalfWidth = calibration.hasEndPoints ? factor * std::fabs(endRms - expected) : 0.0;
    int removed = 0;
    for (int i = 0; i < calibration.sampleCount; ++i) {
        if (!calibration.sampleValid[i]) continue;
        const JVector& normal = calibration.planeNormal[i];
        const JVector& planePoint = calibration.planePoint[i];
        // Not divided by the normal's length: the normals are unit vectors as read.
        const double dStart = std::fabs((planePoint - calibration.startPoint[i]).DotProduct(normal));
        // Comparisons with a NaN are false, so a NaN never removes a sample.
        bool remove = factor * std::fabs(startRms - expected) < std::fabs(dStart - expected);
        // One bad end is enough to drop the whole sample, so the end point is tested only when the
        // start point passed.
        if (!remove && calibration.hasEndPoints) {
            const double dEnd = std::fabs((planePoint - calibration.endPoint[i]).DotProduct(normal));
            remove = factor * std::fabs(endRms - expected) < std::fabs(dEnd - expected);
        }
        if (remove) {
            calibration.sampleValid[i] = false;
            ++removed;
        }
    }
    calibration.validBeforeFilter = calibration.validCount;
    // Losing every valid sample is a failure; validCount then keeps its old value although the
    // flags are already cleared.
    if (removed >= calibration.validCount) {
        calibration.validAfterFilter = 0;
        return false;
    }
    calibration.observer->Printf("Total Valid before filter by distance,%d\n", calibration.validCount);
    calibration.validCount -= removed;
    calibration.observer->Printf("Total Valid after  filter by distance,%d\n", calibration.validCount);
    calibration.validAfterFilter = calibration.validCount;
    return true;
}

bool SolveTranslation(const GyraCalibration& calibration, double* translation) {
    const int valid = calibration.validCount;
    if (valid <= 0) return false;
    const int rows = calibration.hasEndPoints ? 2 * valid : valid;
    NEWMAT::Matrix A(rows, 3);
    NEWMAT::ColumnVector b(rows);
    // Rows the flags do not fill stay zero and add nothing to the normal equations.
    A = 0.0;
    b = 0.0;

    // The row counter runs on through both loops: with 5 valid samples the start points fill rows
    // 1 to 5 and the end points rows 6 to 10, each with the same normals.
    int k = 0;
    for (int i = 0; i < calibration.sampleCount && k < valid; ++i) {
        if (!calibration.sampleValid[i]) continue;
        ++k;
        FillRow(A, b, k, calibration.planeNormal[i], calibration.planePoint[i], calibration.startPoint[i],
                calibration.smrRadius);
    }
    if (calibration.hasEndPoints) {
        for (int i = 0; i < calibration.sampleCount && k < rows; ++i) {
            if (!calibration.sampleValid[i]) continue;
            ++k;
            FillRow(A, b, k, calibration.planeNormal[i], calibration.planePoint[i], calibration.endPoint[i],
                    calibration.smrRadius);
        }
    }

    const NEWMAT::Matrix N = A.t() * A;
    // The normals must span all three directions. If each one is (0, 0, 1), only N(3, 3) is
    // nonzero, the determinant is 0 and the shift along x and y is undetermined.
    if (N.MaximumAbsoluteValue() == 0.0 || N.Determinant() == 0.0) return false;
    const NEWMAT::ColumnVector Atb = A.t() * b;
    // i() times a matrix is evaluated as an LU solve; the inverse is never formed.
    const NEWMAT::ColumnVector t = N.i() * Atb;
    // Newmat counts from 1, the output array from 0; a false return leaves that array untouched.
    for (int c = 0; c < 3; ++c) translation[c] = t(c + 1);
    return true;
}

bool RunEstimation(GyraCalibration& calibration) {
    if (calibration.validCount <= 0) return false;
    // Taken before anything is moved here, so it records the distances of the samples as the
    // caller left them.
    ComputeDistanceRms(calibration, calibration.startDistanceRmsRotated, calibration.endDistanceRmsRotated);

    double translation[3] = {0.0, 0.0, 0.0};
    calibration.restoreSamples();
    // Clears any earlier shift, so the filter and the solver see the effect of the rotation alone.
    SetTranslation(calibration.resultTransform, translation);
    ApplyTransformToSamples(calibration, calibration.resultTransform);
    ComputeDistanceRms(calibration, calibration.startDistanceRmsFinal, calibration.endDistanceRmsFinal);

    if (!FilterByDistance(calibration.startDistanceRmsFinal, calibration.endDistanceRmsFinal,
                          kDistanceFilterFactor, calibration)) {
        return false;
    }
    // On this exit the matrix keeps its zero translation, and the final RMS values are those
    // measured before the filter.
    if (!SolveTranslation(calibration, translation)) return false;

    SetTranslation(calibration.resultTransform, translation);
    // The samples already carry the rotation, so they must go back to their stored state first;
    // applying the full matrix on top would rotate them twice.
    calibration.restoreSamples();
    ApplyTransformToSamples(calibration, calibration.resultTransform);
    // Replaces the values used for filtering; this time only the samples that survived the filter
    // count.
    ComputeDistanceRms(calibration, calibration.startDistanceRmsFinal, calibration.endDistanceRmsFinal);
    return true;
}

}  // namespace gyracal
