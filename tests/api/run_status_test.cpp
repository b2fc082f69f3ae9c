/*
 * Checks the progress and result the library keeps between calls, and the binary layout of its
 * file record. The tests write that state through internal setters and read it back through the
 * exported functions. It outlives a single test, so each test that reads it first sets its own
 * starting values.
 */
#include <cmath>
#include <cstddef>

#include <gtest/gtest.h>

#include "core/run_status.h"
#include "gyracal/gyracal.h"

namespace {

using gyracal::SetRunProgress;
using gyracal::SetRunResult;

TEST(RunStatus, ProgressIsPercentTruncated) {
    struct Case {
        float fraction;
        int percent;
    };
    // The largest float below one half gives about 49.999997, which must drop to 49 and not round
    // up to 50.
    const Case cases[] = {
        {0.0f, 0}, {0.0025f, 0}, {0.4999f, 49}, {std::nextafter(0.5f, 0.0f), 49},
        {0.5f, 50}, {0.9999f, 99}, {1.0f, 100},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fraction);
        SetRunProgress(c.fraction);
        EXPECT_EQ(fnGyraCalibProgress(), c.percent);
    }
}

TEST(RunStatus, ProgressAddsInDoubleAndStoresFloat) {
    SetRunProgress(0.0f);
    for (int i = 0; i < 200; ++i) gyracal::AddRunProgress(0.0025);
    // Rounds to float after each addition, as the exact comparison needs; a single 200 * 0.0025
    // could differ in the last bits.
    float expected = 0.0f;
    for (int i = 0; i < 200; ++i) expected = static_cast<float>(static_cast<double>(expected) + 0.0025);
    EXPECT_EQ(gyracal::GetRunProgress(), expected);
}

TEST(RunStatus, ReadingTheResultKeepsItAndResetsProgress) {
    SetRunResult(TROVA_CALIB_CURRENT_MATRIX_OK);
    SetRunProgress(1.0f);
    EXPECT_EQ(fnGyraCalibResult(), TROVA_CALIB_CURRENT_MATRIX_OK);
    EXPECT_EQ(fnGyraCalibProgress(), 0);
    EXPECT_EQ(fnGyraCalibResult(), TROVA_CALIB_CURRENT_MATRIX_OK);
}

TEST(EntryPoints, NullResultBufferChangesNothing) {
    SetRunResult(TROVA_CALIB_NO_SOLUTION);
    char path[] = "does-not-exist.txt";
    EXPECT_FALSE(fnGyraCalibration(path, 0, nullptr));
    EXPECT_EQ(fnGyraCalibResult(), TROVA_CALIB_NO_SOLUTION);
}

TEST(EntryPoints, NullMultiFileArgumentsChangeNothing) {
    SetRunResult(TROVA_CALIB_CURRENT_MATRIX_OK);
    SetRunProgress(0.5f);
    data_file_description file{};
    double matrix[16] = {};
    EXPECT_FALSE(fnGyraCalibrationPro(nullptr, 1, 0, matrix, nullptr));
    EXPECT_FALSE(fnGyraCalibrationPro(&file, 1, 0, nullptr, nullptr));
    // Progress is read before the result, because reading the result resets it to 0.
    EXPECT_EQ(fnGyraCalibProgress(), 50);
    EXPECT_EQ(fnGyraCalibResult(), TROVA_CALIB_CURRENT_MATRIX_OK);
}

TEST(EntryPoints, FileRecordLayout) {
    // Callers pass an array of these records, so the size is also the stride: the second record
    // starts at byte 4116.
    EXPECT_EQ(sizeof(data_file_description), 4116u);
    EXPECT_EQ(offsetof(data_file_description, scanFileName), 0u);
    EXPECT_EQ(offsetof(data_file_description, planeFileName), 2048u);
    EXPECT_EQ(sizeof(TROVA_CALIB_RESULT), 4u);
}

}  // namespace
