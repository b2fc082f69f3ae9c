#include "reports/sample_files.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <fstream>

#include "measurement/GyraCalibration.h"
#include "reports/report_format.h"

namespace gyracal {

namespace {

using reports::Align;
using reports::PutInteger;
using reports::PutNumber;
using reports::RightAligned;

constexpr const char* kCalibratedDataFile = "Gyra_Calibrated_Data.txt";
constexpr const char* kErrorOutputFile = "GyraCalibration_Error_Output.txt";

constexpr int kIndexWidth = 5;
constexpr int kCoordinateWidth = 15;
constexpr int kFlagWidth = 5;
constexpr int kDistanceWidth = 15;
// The error output repeats only this much of the input path, as a heading.
constexpr std::size_t kErrorHeadingChars = 100;

// Never past the arrays, whatever the count says.
int SamplesRead(const GyraCalibration& calibration) {
    return std::clamp(calibration.sampleCount, 0, kMaxSamples);
}

void PutCoordinates(std::ostream& out, const JVector& v) {
    for (double c : {v.x, v.y, v.z}) PutNumber(out, c, RightAligned(kCoordinateWidth));
}

// Signed and not divided by the normal's length: the file shows the raw offset along the normal.
double SignedOffset(const JVector& planePoint, const JVector& point, const JVector& normal) {
    return (planePoint - point).DotProduct(normal);
}

// The true Euclidean distance of `point` from the plane.
double PlaneDistance(const JVector& planePoint, const JVector& point, const JVector& normal) {
    return std::fabs((planePoint - point).DotProduct(normal)) / normal.GetLength();
}

}  // namespace

bool WriteCalibratedData(const GyraCalibration& calibration) {
    std::ofstream out(kCalibratedDataFile, std::ios::out | std::ios::trunc);
    if (!out.is_open()) return false;
    reports::UseFileNumberFormat(out);

    for (int i = 0, n = SamplesRead(calibration); i < n; ++i) {
        if (!calibration.sampleValid[i]) continue;
        const JVector& planePoint = calibration.planePoint[i];
        const JVector& normal = calibration.planeNormal[i];

        out << 'L';
        PutInteger(out, i, kIndexWidth, Align::Right);
        PutCoordinates(out, calibration.startPoint[i]);
        PutCoordinates(out, calibration.endPoint[i]);
        PutCoordinates(out, calibration.lineDirection[i]);
        out << '\n';

        out << 'P';
        PutInteger(out, i, kIndexWidth, Align::Right);
        PutCoordinates(out, planePoint);
        PutCoordinates(out, normal);
        PutNumber(out, SignedOffset(planePoint, calibration.startPoint[i], normal), RightAligned(kCoordinateWidth));
        PutNumber(out, SignedOffset(planePoint, calibration.endPoint[i], normal), RightAligned(kCoordinateWidth));
        out << '\n';
    }

    // The run is graded on this file: a disk that filled up half-way must fail it, not pass it.
    out.close();
    return !out.fail();
}

void WriteErrorOutput(const GyraCalibration& calibration) {
    std::ofstream out(kErrorOutputFile, std::ios::out | std::ios::trunc);
    if (!out.is_open()) return;
    reports::UseFileNumberFormat(out);

    const char* path = calibration.inputPath;
    const void* terminator = std::memchr(path, '\0', kErrorHeadingChars);
    const std::size_t headingLength =
        terminator != nullptr ? static_cast<std::size_t>(static_cast<const char*>(terminator) - path)
                              : kErrorHeadingChars;
    out.write(path, static_cast<std::streamsize>(headingLength));
    out << '\n';

    // Every sample read is listed, removed ones with flag 0, so none is silently missing.
    for (int i = 0, n = SamplesRead(calibration); i < n; ++i) {
        const JVector& planePoint = calibration.planePoint[i];
        const JVector& normal = calibration.planeNormal[i];
        PutInteger(out, calibration.sampleValid[i] ? 1 : 0, kFlagWidth, Align::Left);
        PutNumber(out, PlaneDistance(planePoint, calibration.startPoint[i], normal),
                  reports::LeftAligned(kDistanceWidth));
        if (calibration.hasEndPoints) {
            PutNumber(out, PlaneDistance(planePoint, calibration.endPoint[i], normal),
                      reports::LeftAligned(kDistanceWidth));
        }
        out << '\n';
    }
}

}  // namespace gyracal
