#ifndef GYRACAL_TESTS_MEASUREMENT_CALIBRATION_BUILDER_H
#define GYRACAL_TESTS_MEASUREMENT_CALIBRATION_BUILDER_H

// Calibration objects filled by hand, for tests that exercise one step of the basic run without an
// input file. Construction writes a plane-data file: use inside a ScratchDirectory.

#include <memory>
#include <vector>

#include "gyracal/JVector.h"
#include "basic/GyraCalibration.h"

namespace gyracal::testing {

struct HandSample {
    JVector start;
    JVector direction;
    JVector planePoint;
    JVector normal;
    JVector end;
};

// An object with no samples: the input file and the current-matrix file do not exist.
inline std::unique_ptr<GyraCalibration> MakeEmptyCalibration(double smrRadius = 19.05, double radiusScale = 1.0) {
    return std::make_unique<GyraCalibration>(-987654, smrRadius, radiusScale, "no-such-input-file.txt");
}

// Stores the samples as read (valid, counted, saved), as the intake leaves them, without statistics.
inline void LoadSamples(GyraCalibration& c, const std::vector<HandSample>& samples, bool endPoints) {
    c.resetState();
    for (const HandSample& s : samples) {
        const int i = c.sampleCount;
        c.startPoint[i] = s.start;
        c.lineDirection[i] = s.direction;
        c.planePoint[i] = s.planePoint;
        c.planeNormal[i] = s.normal;
        c.endPoint[i] = s.end;
        c.sampleValid[i] = true;
        ++c.sampleCount;
    }
    c.hasEndPoints = endPoints;
    c.validCount = c.sampleCount;
    c.saveSamples();
}

inline std::unique_ptr<GyraCalibration> MakeCalibration(const std::vector<HandSample>& samples, bool endPoints,
                                                        double smrRadius = 19.05) {
    auto c = MakeEmptyCalibration(smrRadius);
    LoadSamples(*c, samples, endPoints);
    return c;
}

}  // namespace gyracal::testing

#endif
