/*
 * Puts GyraCalibration objects into known states for tests and reads text files back for
 * comparison. The fill functions assign the object's members directly and calculate nothing, so
 * the numbers need not agree with each other as those of a real run would. A test makes an empty
 * object first and then fills in its samples, its report fields or both. Both fill functions set
 * validCount, to 2 and to 12, so the one called last decides it.
 */
#include "report_fixture.h"

#include <cstring>
#include <sstream>

#include "support/test_support.h"

namespace gyracal::testing {

namespace {

constexpr int kNoCurrentMatrixFile = 987654;
constexpr const char* kMissingInputFile = "no-such-input-file.txt";

// The array reference lets callers pass a braced list: more than 16 values do not compile, and
// missing ones at the end become 0. In the matrices below the translation is at indices 3, 7 and
// 11.
void SetTransform(double* target, const double (&values)[16]) {
    for (int i = 0; i < 16; ++i) target[i] = values[i];
}

}  // namespace

std::unique_ptr<GyraCalibration> MakeEmptyCalibration() {
    // The object stays empty only while neither file exists.
    return std::make_unique<GyraCalibration>(kNoCurrentMatrixFile, kSmrRadius, 1.0, kMissingInputFile);
}

void SetInputPath(GyraCalibration& calibration, const std::string& path) {
    // Zeroing the buffer and copying one byte less than its size keeps the last byte 0, so the
    // path is always terminated. A longer path is cut without notice.
    std::memset(calibration.inputPath, 0, sizeof calibration.inputPath);
    std::strncpy(calibration.inputPath, path.c_str(), sizeof calibration.inputPath - 1);
}

void FillThreeSamples(GyraCalibration& c, bool withEndPoints) {
    c.startPoint[0].Assign(1, 2, 3);
    c.endPoint[0].Assign(4, 5, 6.5);
    c.lineDirection[0].Assign(0.6, 0.8, 0);
    c.planePoint[0].Assign(0, 0, 22.05);
    c.planeNormal[0].Assign(0, 0, 1);

    c.startPoint[1].Assign(7, 7, 7);
    c.endPoint[1].Assign(8, 7, 9);
    c.lineDirection[1].Assign(1, 0, 0);
    c.planePoint[1].Assign(0, 0, 0);
    c.planeNormal[1].Assign(1, 0, 0);

    // A normal of length 2: the calibrated data shows the raw offset, the error output the distance.
    c.startPoint[2].Assign(-0.5, 0.3333333333333333, 10);
    c.endPoint[2].Assign(2, -4, 8);
    c.lineDirection[2].Assign(0, 0, -1);
    // In z the plane point is 20 above the start point. Against the normal of length 2 that is 40
    // in size, and 20 once divided by the length.
    c.planePoint[2].Assign(123456.789012345, 1, 30);
    c.planeNormal[2].Assign(0, 0, 2);

    // Zeros are written, not just left out, so end points from an earlier fill do not remain.
    if (!withEndPoints) {
        for (int i = 0; i < 3; ++i) c.endPoint[i].Assign(0, 0, 0);
    }
    c.sampleValid[0] = true;
    // The invalid sample lies between two valid ones, so output that takes the first validCount
    // slots would pick the wrong ones.
    c.sampleValid[1] = false;
    c.sampleValid[2] = true;
    c.sampleCount = 3;
    c.validCount = 2;
    c.hasEndPoints = withEndPoints;
}

void FillReportFields(GyraCalibration& c) {
    // cos and sin of 0.01 as literals, so the expected text does not hang on the maths library.
    constexpr double kC = 0.9999500004166653;
    constexpr double kS = 0.009999833334166664;
    SetTransform(c.zRotationTransform, {kC, -kS, 0, 0, kS, kC, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1});
    SetTransform(c.resultTransform, {kC, -kS, 0, 0.4, kS, kC, 0, -1.3, 0, 0, 1, 0.2, 0, 0, 0, 1});
    // A quarter turn about Z with a translation.
    SetTransform(c.currentTransform, {0, -1, 0, 0.25, 1, 0, 0, -0.5, 0, 0, 1, 0.125, 0, 0, 0, 1});

    c.validCount = 12;
    c.searchAxis.Assign(0, 0, 1);
    c.bestAxis.Assign(0, 0, 1);
    c.rotationAxis.Assign(0, 0, 1);
    // Belongs to kC and kS above: a new angle needs new literals.
    c.searchAngle = c.bestAngle = c.rotationAngle = 0.01;
    c.searchAngleRms = c.bestAngleRms = c.angleRmsRotated = 0.0004567890123;
    c.angleRmsRaw = 0.0123456789012;

    c.currentAngleRms = 0.002;
    c.currentStartDistanceRms = 19.1;
    c.currentEndDistanceRms = 0.0;

    c.startDistanceRmsRaw = 19.75;
    c.startDistanceRmsRotated = 19.5;
    c.startDistanceRmsFinal = kSmrRadius;
    c.endDistanceRmsRaw = 20.125;
    c.endDistanceRmsRotated = 19.0;
    c.endDistanceRmsFinal = 19.0625;

    // The two flags differ, so output that mixes them up shows.
    c.rotationSuccess = true;
    c.translationSuccess = false;
}

std::string ReadText(const std::string& path) {
    std::string text = ReadFile(path);
#ifdef _WIN32
    std::string unix;
    for (std::size_t i = 0; i < text.size(); ++i) {
        // Drops a CR only when an LF follows; a lone CR stays in the text.
        if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') continue;
        unix += text[i];
    }
    text = unix;
#endif
    return text;
}

std::vector<std::string> ReadLines(const std::string& path) {
    std::istringstream in(ReadText(path));
    std::vector<std::string> lines;
    // A final newline adds no empty line: "a\nb" and "a\nb\n" both give two lines.
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

}  // namespace gyracal::testing
