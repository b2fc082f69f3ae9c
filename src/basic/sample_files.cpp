#include "basic/sample_files.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <fstream>
#include <string>

#include "basic/GyraCalibration.h"
#include "core/file_writer.h"
#include "core/report_format.h"

namespace gyracal {

namespace {

using reports::Align;
using reports::AppendInteger;
using reports::AppendNumber;

constexpr const char* kErrorOutputFileName = "GyraCalibration_Error_Output.txt";

constexpr int kIndexWidth = 5;
constexpr int kCoordinateWidth = 15;
constexpr int kFlagWidth = 5;
constexpr int kDistanceWidth = 15;
// The error output repeats only this much of the input path, as a heading.
constexpr std::size_t kErrorHeadingChars = 100;
// Enough for a line of the calibrated-data file even when every number is at its widest.
constexpr std::size_t kLineCapacity = 256;

constexpr reports::NumberField kCoordinateField = reports::RightAligned(kCoordinateWidth);
constexpr reports::NumberField kDistanceField = reports::LeftAligned(kDistanceWidth);

// Never past the arrays, whatever the count says.
int SamplesRead(const GyraCalibration& calibration) {
    return std::clamp(calibration.sampleCount, 0, kMaxSamples);
}

void AppendCoordinates(std::string& line, const JVector& v) {
    AppendNumber(line, v.x, kCoordinateField);
    AppendNumber(line, v.y, kCoordinateField);
    AppendNumber(line, v.z, kCoordinateField);
}

// Signed and not divided by the normal's length: the file shows the raw offset along the normal.
double SignedOffset(const JVector& planePoint, const JVector& point, const JVector& normal) {
    return (planePoint - point).DotProduct(normal);
}

// The true Euclidean distance of `point` from the plane.
double PlaneDistance(const JVector& planePoint, const JVector& point, const JVector& normal) {
    return std::fabs((planePoint - point).DotProduct(normal)) / normal.GetLength();
}

void WriteLine(std::ofstream& out, std::string& line) {
    line += '\n';
    out.write(line.data(), static_cast<std::streamsize>(line.size()));
    line.clear();
}

}  // namespace

bool WriteCalibratedData(GyraCalibration& calibration) {
    const std::string path = calibration.outputs.InFolder(kCalibratedDataFileName);
    FileWriter file(path, calibration.outputs.safely);
    if (!file.is_open()) return false;
    std::ofstream& out = file.stream();

    std::string line;
    line.reserve(kLineCapacity);
    for (int i = 0, n = SamplesRead(calibration); i < n; ++i) {
        if (!calibration.sampleValid[i]) continue;
        const JVector& planePoint = calibration.planePoint[i];
        const JVector& normal = calibration.planeNormal[i];

        line += 'L';
        AppendInteger(line, i, kIndexWidth, Align::Right);
        AppendCoordinates(line, calibration.startPoint[i]);
        AppendCoordinates(line, calibration.endPoint[i]);
        AppendCoordinates(line, calibration.lineDirection[i]);
        WriteLine(out, line);

        line += 'P';
        AppendInteger(line, i, kIndexWidth, Align::Right);
        AppendCoordinates(line, planePoint);
        AppendCoordinates(line, normal);
        AppendNumber(line, SignedOffset(planePoint, calibration.startPoint[i], normal), kCoordinateField);
        AppendNumber(line, SignedOffset(planePoint, calibration.endPoint[i], normal), kCoordinateField);
        WriteLine(out, line);
    }

    // The run is graded on this file: a disk that filled up half-way must fail it, not pass it.
    const bool complete = file.Commit();
    calibration.outputs.Record(kCalibratedDataFile, path, complete);
    return complete;
}

void WriteErrorOutput(GyraCalibration& calibration) {
    const std::string path = calibration.outputs.InFolder(kErrorOutputFileName);
    FileWriter file(path, calibration.outputs.safely);
    if (!file.is_open()) return;
    std::ofstream& out = file.stream();

    const char* inputPath = calibration.inputPath;
    const void* terminator = std::memchr(inputPath, '\0', kErrorHeadingChars);
    const std::size_t headingLength =
        terminator != nullptr ? static_cast<std::size_t>(static_cast<const char*>(terminator) - inputPath)
                              : kErrorHeadingChars;
    std::string line(inputPath, headingLength);
    line.reserve(kLineCapacity);
    WriteLine(out, line);

    // Every sample read is listed, removed ones with flag 0, so none is silently missing.
    for (int i = 0, n = SamplesRead(calibration); i < n; ++i) {
        const JVector& planePoint = calibration.planePoint[i];
        const JVector& normal = calibration.planeNormal[i];
        AppendInteger(line, calibration.sampleValid[i] ? 1 : 0, kFlagWidth, Align::Left);
        AppendNumber(line, PlaneDistance(planePoint, calibration.startPoint[i], normal), kDistanceField);
        if (calibration.hasEndPoints) {
            AppendNumber(line, PlaneDistance(planePoint, calibration.endPoint[i], normal), kDistanceField);
        }
        WriteLine(out, line);
    }
    calibration.outputs.Record(kErrorOutputFile, path, file.Commit());
}

}  // namespace gyracal
