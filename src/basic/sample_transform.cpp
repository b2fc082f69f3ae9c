/*
 * Moves sample geometry by a 4×4 matrix and measures how far the moved points lie from their
 * planes. ApplyTransform does the arithmetic on bare arrays, and ApplyTransformToSamples feeds it
 * a calibration's samples. ComputeDistanceRms reads whatever positions the samples hold at that
 * moment, so its result depends on which moves came before it. Moves happen in place and therefore
 * add up when repeated.
 */
#include "basic/sample_transform.h"

#include <cmath>

#include "gyracal/JVector.h"
#include "basic/GyraCalibration.h"

namespace gyracal {

// A count of zero or less touches neither array nor the matrix and still gives true.
bool ApplyTransform(int count, JVector* directions, JVector* points, const double* m) {
    for (int i = 0; i < count; ++i) {
        if (points != nullptr) {
            const double x = points[i].x;
            const double y = points[i].y;
            const double z = points[i].z;
            points[i].Assign(m[0] * x + m[1] * y + m[2] * z + m[3], m[4] * x + m[5] * y + m[6] * z + m[7],
                             m[8] * x + m[9] * y + m[10] * z + m[11]);
        }
        // Directions skip m[3], m[7] and m[11], because shifting a line does not turn it: with no
        // rotation and m[3] = 5, point (1, 0, 0) becomes (6, 0, 0) while direction (1, 0, 0)
        // stays.
        if (directions != nullptr) {
            const double x = directions[i].x;
            const double y = directions[i].y;
            const double z = directions[i].z;
            directions[i].Assign(m[0] * x + m[1] * y + m[2] * z, m[4] * x + m[5] * y + m[6] * z,
                                 m[8] * x + m[9] * y + m[10] * z);
        }
    }
    return true;
}

void ApplyTransformToSamples(GyraCalibration& calibration, const double* matrix) {
    ApplyTransform(calibration.sampleCount, calibration.lineDirection, calibration.startPoint, matrix);
    if (calibration.hasEndPoints) {
        // The directions are null here because the first call already turned them; passing them
        // again would rotate them twice.
        ApplyTransform(calibration.sampleCount, nullptr, calibration.endPoint, matrix);
    }
}

bool ComputeDistanceRms(const GyraCalibration& calibration, double& startRms, double& endRms) {
    int counted = 0;
    double sumStart = 0.0;
    double sumEnd = 0.0;
    for (int i = 0; i < calibration.sampleCount; ++i) {
        if (!calibration.sampleValid[i]) continue;
        const JVector& normal = calibration.planeNormal[i];
        const JVector& planePoint = calibration.planePoint[i];
        // Dividing by the squared length makes each term a true squared distance whatever the
        // normal's length.
        const double length = normal.GetLength();
        const double lengthSquared = length * length;
        const double dStart = (planePoint - calibration.startPoint[i]).DotProduct(normal);
        // With normal (0, 0, 2), plane point z = 5 and start point z = 2, dStart is 6 and the term
        // is 36 / 4 = 9, the square of the true distance 3.
        sumStart += dStart * dStart / lengthSquared;
        if (calibration.hasEndPoints) {
            const double dEnd = (planePoint - calibration.endPoint[i]).DotProduct(normal);
            sumEnd += dEnd * dEnd / lengthSquared;
        }
        ++counted;
        if (counted >= calibration.validCount) break;
    }
    startRms = std::sqrt(sumStart / counted);
    endRms = std::sqrt(sumEnd / counted);
    return true;
}

}  // namespace gyracal
