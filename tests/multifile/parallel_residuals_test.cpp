// The per-file evaluation of the model gives the one-thread residual model's model vectors bit for
// bit, for every objective and sample selection, and refuses what it cannot split exactly.

#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/work_pool.h"
#include "multifile/MultiFileCalibration.h"
#include "multifile/parallel_residuals.h"
#include "multifile/residual_model.h"
#include "simulation/multifile_simulation.h"
#include "support/generated_multifile_data.h"
#include "support/message_log.h"
#include "support/test_support.h"

namespace {

using gyracal::lm::Objective;

// The reference result for one parameter vector. ComputeResiduals fills the distances, the angles
// and the spread, and ModelValues turns them into the vector for the objective, so the two calls
// must stay in this order: the spread is an output of the first and an input of the second.
std::vector<double> OneThreadValues(const MultiFileCalibration& context, Objective objective,
                                    const std::vector<double>& parameters, const gyracal::RunObserver& observer) {
    std::vector<double> distances, angles, values;
    double spread = 0.0;
    gyracal::ComputeResiduals(context, parameters, true, distances, angles, spread, observer);
    gyracal::ModelValues(objective, distances, angles, spread, values);
    return values;
}

// Bits are compared instead of values, so 0.0 and -0.0 count as different and a NaN equals itself
// when its bits agree. The size test comes first because memcmp reads as many bytes as a holds
// from both vectors.
bool SameBits(const std::vector<double>& a, const std::vector<double>& b) {
    return a.size() == b.size() && std::memcmp(a.data(), b.data(), a.size() * sizeof(double)) == 0;
}

// One Evaluate call takes the whole batch, and each vector it returns is compared with a separate
// one-thread run at the same point. A result that depended on its neighbours in the batch would
// show here.
TEST(ParallelResiduals, AJacobianBatchGivesTheOneThreadModelVectors) {
    gyracal::testing::ScratchDirectory scratch;
    gyracal::simulation::MultiFileScenario scenario = gyracal::testing::SmallMultiFileScenario();
    scenario.files = 5;
    scenario.outlierFraction = 0.05;
    gyracal::simulation::GeneratedMultiFileData data;
    ASSERT_TRUE(gyracal::testing::GenerateFiles(scenario, data));
    MultiFileCalibration context;
    ASSERT_TRUE(gyracal::testing::ReadIntoContext(data, data.start, context));
    // An empty list stands for all samples below, so without this check the kept-samples pass
    // could silently repeat the all-samples pass.
    ASSERT_FALSE(context.keptSamples.empty());
    const std::vector<int> selected = context.keptSamples;

    // The centre and ±δ of each parameter, as the solver's derivative asks for them.
    std::vector<std::vector<double>> points{context.parameters};
    // Six parameters with two signs each, plus the centre, give 1 + 6 · 2 = 13 points. Each point
    // starts from a fresh copy of the centre, so exactly one parameter is shifted.
    for (std::size_t j = 0; j < 6; ++j)
        for (double sign : {1.0, -1.0}) {
            points.push_back(context.parameters);
            points.back()[j] += sign * 1e-3;
        }
    ASSERT_EQ(static_cast<int>(points.size()), gyracal::ParallelResiduals::kMaxBatch);

    gyracal::WorkPool pool(3);
    for (const bool allSamples : {false, true}) {
        // The selection is changed before the evaluator is built, and a new evaluator is built for
        // each combination, so none works from an earlier selection.
        context.keptSamples = allSamples ? std::vector<int>{} : selected;
        for (const Objective objective : {Objective::AngleAndSpread, Objective::DistanceAngleAndSpread}) {
            SCOPED_TRACE(std::string(allSamples ? "all samples, " : "kept samples, ") + "objective " +
                         std::to_string(static_cast<int>(objective)));
            gyracal::ParallelResiduals parallel(context, objective, pool);
            ASSERT_TRUE(parallel.Usable());
            std::vector<std::vector<double>> values(points.size());
            gyracal::testing::MessageLog log;
            // Points and results are matched by position: values[i] belongs to points[i].
            parallel.Evaluate(points.data(), values.data(), static_cast<int>(points.size()), log.observer());
            for (std::size_t i = 0; i < points.size(); ++i)
                EXPECT_TRUE(SameBits(values[i], OneThreadValues(context, objective, points[i], gyracal::SilentObserver())))
                    << "vector " << i;
        }
    }
}

// Usable is the only thing tested here. The lists break the strictly ascending, non-negative order
// in three ways: a repeated index, a descending pair and a negative index.
TEST(ParallelResiduals, KeptListsTheFilesCannotBeSplitByAreLeftToOneThread) {
    gyracal::testing::ScratchDirectory scratch;
    gyracal::simulation::GeneratedMultiFileData data;
    ASSERT_TRUE(gyracal::testing::GenerateFiles(gyracal::testing::SmallMultiFileScenario(), data));
    MultiFileCalibration context;
    ASSERT_TRUE(gyracal::testing::ReadIntoContext(data, data.start, context));
    gyracal::WorkPool pool(2);
    for (const std::vector<int>& kept : {std::vector<int>{3, 3, 4}, std::vector<int>{5, 2}, std::vector<int>{-1, 4}}) {
        context.keptSamples = kept;
        EXPECT_FALSE(gyracal::ParallelResiduals(context, Objective::AngleAndSpread, pool).Usable());
    }
    // Gaps are allowed as long as the order holds. The same list is then refused once fileCount
    // alone has changed, which ties that refusal to the count and not to the list.
    context.keptSamples = {0, 7, 200};
    EXPECT_TRUE(gyracal::ParallelResiduals(context, Objective::AngleAndSpread, pool).Usable());
    context.fileCount = 2;
    EXPECT_FALSE(gyracal::ParallelResiduals(context, Objective::AngleAndSpread, pool).Usable());
}

}  // namespace
