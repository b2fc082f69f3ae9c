#include <cmath>
#include <vector>

#include <gtest/gtest.h>

#include "multifile/residual_model.h"
#include "multifile/MultiFileCalibration.h"
#include "multifile/evaluation.h"
#include "simulation/multifile_simulation.h"
#include "support/generated_multifile_data.h"
#include "support/test_support.h"

namespace {

using gyracal::EvaluateFileSpread;
using gyracal::EvaluateTransform;
using gyracal::SilentObserver;

NEWMAT::Matrix Identity4() {
    NEWMAT::Matrix T(4, 4);
    T = 0.0;
    for (int i = 1; i <= 4; ++i) T(i, i) = 1.0;
    return T;
}

// Files of identity poses above the plane z = 0: point i of a file sits at height 19.05 + r[i], so
// under the identity its distance residual is r[i] (to single precision).
void AddFile(MultiFileCalibration& context, const std::vector<double>& residuals) {
    FileRecords file;
    GridRecord record{};
    record.rotation[0] = record.rotation[4] = record.rotation[8] = 1.0f;
    record.pointCount = static_cast<std::uint32_t>(residuals.size());
    file.records.push_back(record);
    for (std::size_t i = 0; i < residuals.size(); ++i)
        file.points.push_back({static_cast<float>(i % 3), static_cast<float>(i / 3), static_cast<float>(19.05 + residuals[i])});
    file.recordCount = 1;
    FilePlane plane;
    const double normal[4] = {0.0, 0.0, 1.0, 1.0}, centroid[4] = {0.0, 0.0, 0.0, 1.0};
    std::copy(normal, normal + 4, plane.normal);
    std::copy(centroid, centroid + 4, plane.centroid);
    context.fileRecords.push_back(file);
    context.filePlanes.push_back(plane);
    context.fileCount = static_cast<int>(context.fileRecords.size());
}

double Spread(const std::vector<double>& v) {
    return std::sqrt(gyracal::MeanSquareAbout(v, gyracal::MeanOf(v)));
}

// The k-th kept sample owns the k-th residual; files are told apart by the running sample number.
TEST(EvaluateFileSpread, KeptSamplesAreAttributedToTheirFiles) {
    MultiFileCalibration context;
    AddFile(context, {1, 2, 3, 4, 5, 6});          // samples 0 … 5
    AddFile(context, {1, 1, 1, 1, 1, 1, 1});       // samples 6 … 12
    AddFile(context, {0.5, 1.5, 2.5, 3.5});        // samples 13 … 16
    AddFile(context, {2, 4, 4, 4, 5, 5, 7, 9});    // samples 17 … 24
    const struct {
        const char* name;
        std::vector<int> kept;
        std::vector<double> spreads;
    } cases[] = {
        {"all", {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21, 22, 23, 24},
         {Spread({1, 2, 3, 4, 5, 6}), 0.0, -1.0, 2.0}},
        {"four and five kept", {0, 1, 2, 3, 6, 7, 8, 9, 10, 13, 17, 18, 19, 20, 21},
         {-1.0, 0.0, -1.0, Spread({2, 4, 4, 4, 5})}},
        {"a file without kept samples", {0, 1, 2, 3, 4, 17, 18, 19, 20, 21, 22, 23, 24},
         {Spread({1, 2, 3, 4, 5}), -1.0, -1.0, 2.0}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        context.keptSamples = c.kept;
        std::vector<double> spreads = {42.0};
        ASSERT_TRUE(EvaluateFileSpread(context, Identity4(), spreads, SilentObserver()));
        ASSERT_EQ(spreads.size(), c.spreads.size());
        for (std::size_t f = 0; f < spreads.size(); ++f) EXPECT_NEAR(spreads[f], c.spreads[f], 1e-5) << f;
    }
}

TEST(EvaluateFileSpread, FailsForAWrongShapeOrResidualsThatDoNotMatchTheKeptSamples) {
    MultiFileCalibration context;
    AddFile(context, {1, 2, 3, 4, 5, 6});
    std::vector<double> spreads = {42.0};
    EXPECT_FALSE(EvaluateFileSpread(context, NEWMAT::Matrix(3, 3), spreads, SilentObserver()));
    EXPECT_EQ(spreads, std::vector<double>{42.0});
    // No kept samples: the model uses all six, which do not match the empty list.
    EXPECT_FALSE(EvaluateFileSpread(context, Identity4(), spreads, SilentObserver()));
    EXPECT_TRUE(spreads.empty());
    context.keptSamples = {1, 2, 99};
    spreads = {42.0};
    EXPECT_FALSE(EvaluateFileSpread(context, Identity4(), spreads, SilentObserver()));
    EXPECT_TRUE(spreads.empty());
}

TEST(EvaluateTransform, MeansAndSpreadOfAllOrKeptSamples) {
    MultiFileCalibration context;
    AddFile(context, {1, 2, 3, 4, 5, 6});
    AddFile(context, {10, 20});
    std::vector<double> all, kept;
    ASSERT_TRUE(EvaluateTransform(context, Identity4(), false, all, SilentObserver()));
    ASSERT_TRUE(EvaluateTransform(context, Identity4(), true, kept, SilentObserver()));
    ASSERT_EQ(all.size(), 3u);
    EXPECT_NEAR(all[0], 51.0 / 8.0, 1e-5);
    EXPECT_TRUE(std::isnan(all[1]));   // no file has more than 30 samples: 0/0
    EXPECT_NEAR(all[2], Spread({1, 2, 3, 4, 5, 6, 10, 20}), 1e-5);
    // Without kept samples both give the same triple.
    EXPECT_EQ(kept[0], all[0]);
    EXPECT_EQ(kept[2], all[2]);

    context.keptSamples = {0, 5, 7};
    std::vector<double> distances;
    ASSERT_TRUE(EvaluateTransform(context, Identity4(), true, kept, SilentObserver(), &distances));
    EXPECT_NEAR(kept[0], 27.0 / 3.0, 1e-5);
    // The residuals the figures came from, in kept order: samples 0 and 5 of the first file, 1 of the second.
    ASSERT_EQ(distances.size(), 3u);
    EXPECT_NEAR(distances[0], 1.0, 1e-5);
    EXPECT_NEAR(distances[1], 6.0, 1e-5);
    EXPECT_NEAR(distances[2], 20.0, 1e-5);

    std::vector<double> untouched = {1.0, 2.0, 3.0};
    EXPECT_FALSE(EvaluateTransform(context, NEWMAT::Matrix(4, 3), false, untouched, SilentObserver()));
    EXPECT_FALSE(EvaluateTransform(MultiFileCalibration(), Identity4(), false, untouched, SilentObserver()));
    EXPECT_EQ(untouched, (std::vector<double>{1.0, 2.0, 3.0}));
}

// Read from generated files, the truth evaluates to residuals at the level of the noise, and a
// start two degrees off to clearly larger ones.
TEST(EvaluateTransform, TruthOfGeneratedDataFitsItsPlanes) {
    gyracal::testing::ScratchDirectory scratch;
    gyracal::simulation::MultiFileScenario scenario;
    scenario.files = 3;
    scenario.recordsPerFile = 150;
    scenario.pointsPerRecord = 400;
    scenario.startRotationErrorDegrees = 2.0;
    scenario.startTranslationErrorMm = 3.0;
    gyracal::simulation::GeneratedMultiFileData data;
    ASSERT_TRUE(gyracal::testing::GenerateFiles(scenario, data));
    MultiFileCalibration context;
    ASSERT_TRUE(gyracal::testing::ReadIntoContext(data, nullptr, context));
    NEWMAT::Matrix truth(4, 4), start(4, 4);
    truth << data.truth;
    start << data.start;
    std::vector<double> atTruth, atStart, spreads;
    ASSERT_TRUE(EvaluateTransform(context, truth, false, atTruth, SilentObserver()));
    ASSERT_TRUE(EvaluateTransform(context, start, false, atStart, SilentObserver()));
    EXPECT_LT(atTruth[0], 1e-3);
    EXPECT_LT(atTruth[1], 1e-3);
    EXPECT_LT(atTruth[2], 1e-3);
    EXPECT_GT(atStart[0], 0.5);
    EXPECT_GT(atStart[1], 0.1);
    ASSERT_TRUE(EvaluateFileSpread(context, truth, spreads, SilentObserver()));
    ASSERT_EQ(spreads.size(), 3u);
    for (double s : spreads) EXPECT_LT(s, 1e-3);
}

}  // namespace
