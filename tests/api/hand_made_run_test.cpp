// One whole basic run on twelve samples written out by hand, with every expected figure worked out
// here from the numbers of the file: the lines lie exactly in their planes, so the search stops at
// once, and the start and end points sit short of the reflector radius by a known translation.

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "gyracal/gyracal.h"
#include "basic/plane_data_file.h"
#include "support/test_support.h"

namespace {

using gyracal::testing::FileExists;
using gyracal::testing::ReadFile;
using gyracal::testing::ScratchDirectory;

constexpr double kRadius = 19.05;
constexpr double kHalfPi7 = 1.5707963;
constexpr int kSamples = 12;
constexpr int kOutlier = 7;
// Plane coordinate along each sample's normal axis (x, y, z in turn).
constexpr double kPlaneOffset = 2.0;
// The translation the data are built for; each component is the shortfall of the points of the
// samples whose normal lies along that axis.
constexpr double kTranslation[3] = {0.1, 0.2, 0.3};
// The start-point coordinate along the normal: 2 + 19.05 − translation, and the outlier 1.5 mm
// further in.
constexpr const char* kNormalCoordinate[3] = {"20.95", "20.85", "20.75"};
constexpr const char* kOutlierCoordinate = "19.35";

std::string Format(const char* format, double value) {
    char text[64];
    std::snprintf(text, sizeof text, format, value);
    return text;
}

std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

// Sample i has its normal along axis i % 3; its line runs in the plane, except for sample 0, whose
// direction leans out of it (the angle sums leave sample 0 out, so nothing notices).
std::string InputFile() {
    std::ostringstream file;
    for (int i = 0; i < kSamples; ++i) {
        const int axis = i % 3;
        const std::string along = i == kOutlier ? kOutlierCoordinate : kNormalCoordinate[axis];
        // In-plane coordinates, exact in binary; the direction (3, 4) in the plane's other two axes,
        // and the end point 40 mm along it.
        const double u = 10 + i;
        const double v = -5 + 0.5 * i;
        std::string start[3], end[3], direction[3], point[3], normal[3];
        const int first = (axis + 1) % 3;
        const int second = (axis + 2) % 3;
        start[axis] = end[axis] = along;
        direction[axis] = i == 0 ? "1" : "0";
        point[axis] = "2";
        normal[axis] = "1";
        start[first] = Format("%g", u);
        start[second] = Format("%g", v);
        end[first] = Format("%g", u + 24);
        end[second] = Format("%g", v + 32);
        direction[first] = "3";
        direction[second] = "4";
        point[first] = point[second] = "0";
        normal[first] = normal[second] = "0";
        file << "Lines " << i << ' ' << start[0] << ' ' << start[1] << ' ' << start[2] << ' ' << direction[0] << ' '
             << direction[1] << ' ' << direction[2] << '\n';
        file << "Endpt " << i << ' ' << end[0] << ' ' << end[1] << ' ' << end[2] << '\n';
        file << "Plane " << i << ' ' << point[0] << ' ' << point[1] << ' ' << point[2] << ' ' << normal[0] << ' '
             << normal[1] << ' ' << normal[2] << '\n';
    }
    return file.str();
}

// RMS of the start-point distances as read: every normal is a unit axis, so each distance is the
// plane offset minus the coordinate along it.
double RawDistanceRms() {
    double sum = 0.0;
    for (int i = 0; i < kSamples; ++i) {
        const double along = std::stod(i == kOutlier ? kOutlierCoordinate : kNormalCoordinate[i % 3]);
        const double d = kPlaneOffset - along;
        sum += d * d;
    }
    return std::sqrt(sum / kSamples);
}

TEST(HandMadeRun, LinesInTheirPlanesWithAKnownTranslation) {
    ScratchDirectory scratch;
    std::filesystem::create_directory("in");
    gyracal::testing::WriteFile("in/tiny.txt", InputFile());
    const int planeFile = gyracal::NextPlaneDataFileNumber();

    double result[16];
    char path[] = "in/tiny.txt";
    testing::internal::CaptureStdout();
    // No current-matrix file: the current matrix is the identity.
    const bool rotationOk = fnGyraCalibration(path, 77, result);
    const std::string printed = testing::internal::GetCapturedStdout();

    // Lines already in their planes: one evaluation, a step of −0/D, cost 0. The angle RMS of the
    // data as read keeps its sign (about −2.68e-8), the search's is its absolute value, so the
    // rotation does not pass its test although the data are perfect; the identity current matrix
    // misses the distance limit, so nothing meets the limits.
    EXPECT_EQ(printed,
              "\nGet Z Axis Rotation By Iteration\n"
              "Iteration 0, A= 0.000000, detla = -0.000000, sum = 0.000000\n"
              "Total Valid before filter by distance,12\n"
              "Total Valid after  filter by distance,11\n");
    EXPECT_FALSE(rotationOk);
    EXPECT_EQ(fnGyraCalibResult(), TROVA_CALIB_FAILED);
    for (int r = 0; r < 3; ++r) {
        for (int c = 0; c < 3; ++c) EXPECT_EQ(result[4 * r + c], r == c ? 1.0 : 0.0) << r << c;
        EXPECT_NEAR(result[4 * r + 3], kTranslation[r], 1e-12) << r;
    }

    const double angleRaw = kHalfPi7 - std::acos(0.0);
    const double angleRotated = std::fabs(angleRaw);
    const double raw = RawDistanceRms();
    const double degrees = angleRotated * 180.0 / 3.1415926;
    const std::vector<std::string> report = Lines(ReadFile("in/TrovaInfiledCalibration_Report_Basic.txt"));
    ASSERT_EQ(report.size(), 77u);
    EXPECT_EQ(report[0], "Calculation Time: 0 Minutes And 0 Seconds");
    EXPECT_EQ(report[9], "              0              0              1");
    EXPECT_EQ(report[11], Format("%30.10g", 0.0) + Format("%15.10g", 0.0));
    EXPECT_EQ(report[13], Format("%30.10g", angleRotated));
    EXPECT_EQ(report[26], Format("%30.10g", angleRotated));
    EXPECT_EQ(report[29], "   1.0000000000    0.0000000000    0.0000000000    0.1000000000 ");
    EXPECT_EQ(report[30], "   0.0000000000    1.0000000000    0.0000000000    0.2000000000 ");
    EXPECT_EQ(report[31], "   0.0000000000    0.0000000000    1.0000000000    0.3000000000 ");
    EXPECT_EQ(report[39], "Totoal Samples Used For Calculate:  11");
    EXPECT_EQ(report[40], "Line To Plane Angle RMS (Radian) Before Rotation:  " + Format("%-15.10g", angleRaw));
    EXPECT_EQ(report[41], "Line To Plane Angle RMS (Radian) After  Rotation:  " + Format("%-15.10g", angleRotated));
    EXPECT_EQ(report[42], "Line To Plane Angle RMS (Degree) After  Rotation:  " + Format("%-15.10g", degrees));
    EXPECT_EQ(report[57], "Line To Plane Angle RMS (Radian) Current  Rotation:  " + Format("%-15.10g", angleRaw));
    const std::string current = Format("%-15.10g", raw) + Format("%-+15.10g", raw - kRadius);
    EXPECT_EQ(report[60], "Start Point To Plane Distance RMS(mm) Current Transformation Matrix:    " + current);
    EXPECT_EQ(report[61], "End   Point To Plane Distance RMS(mm) Current Transformation Matrix:    " + current);
    // The identity rotation moves no point, and the end points lie as far from their planes as the
    // start points.
    const std::string before = Format("%15.10g", raw) + Format("%+15.10g", raw - kRadius);
    EXPECT_EQ(report[67], "Start Point To Plane Distance RMS(mm) Before Rotation:                  " + before);
    EXPECT_EQ(report[68], "Start Point To Plane Distance RMS(mm) After  Rotation:                  " + before);
    EXPECT_EQ(report[71], "End   Point To Plane Distance RMS(mm) Before Rotation:                  " + before);
    EXPECT_EQ(report[72], "End   Point To Plane Distance RMS(mm) After  Rotation:                  " + before);
    for (int line : {69, 73}) {
        std::istringstream values(report[line].substr(72));
        double rms = 0.0;
        double difference = 0.0;
        values >> rms >> difference;
        EXPECT_NEAR(rms, kRadius, 1e-9) << line;
        EXPECT_NEAR(difference, 0.0, 1e-9) << line;
    }
    EXPECT_EQ(report[75], "Rotation    Sucess: 0");
    EXPECT_EQ(report[76], "Translation Sucess: 0");

    const std::vector<std::string> summary = Lines(ReadFile("in/GyraCalibration_Summery.txt"));
    ASSERT_EQ(summary.size(), 2u);
    EXPECT_EQ(summary[1].substr(0, 32 + 15 + 60 + 60 + 20),
              std::string(30 - 11, ' ') + "in/tiny.txt" + "  0    0    1    " + Format("%-20.10g", 0.0) + Format("%-20.10g", 0.0) +
                  Format("%-20.10g", degrees) + "0.1                 0.2                 0.3                 " +
                  "19.05               ");

    // The outlier is gone from the calibrated data, and listed with flag 0 in the error output.
    const std::vector<std::string> data = Lines(ReadFile("Gyra_Calibrated_Data.txt"));
    ASSERT_EQ(data.size(), 22u);
    EXPECT_EQ(data[13].substr(0, 6), "P    6");
    EXPECT_EQ(data[14].substr(0, 6), "L    8");
    EXPECT_EQ(data[1].substr(0, 96),
              "P    0              2              0              0              1              0              0");
    const std::vector<std::string> errors = Lines(ReadFile("GyraCalibration_Error_Output.txt"));
    ASSERT_EQ(errors.size(), 13u);
    EXPECT_EQ(errors[0], "in/tiny.txt");
    EXPECT_EQ(errors[1], "1    19.05          19.05          ");
    EXPECT_EQ(errors[1 + kOutlier], "0    17.55          17.55          ");
    EXPECT_EQ(errors[12], "1    19.05          19.05          ");

    const std::vector<std::string> planes = Lines(ReadFile(gyracal::PlaneDataFileName(planeFile)));
    ASSERT_EQ(planes.size(), 12u);
    EXPECT_EQ(planes[0], "              2              0              0              1              0              0");
    EXPECT_EQ(planes[2], "              0              0              2              0              0              1");
    EXPECT_FALSE(FileExists("TrovaInfiledCalibration_Report_Basic.txt"));
}

}  // namespace
