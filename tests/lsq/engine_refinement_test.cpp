// The refinement asked for in a run's options fits the run's own samples: the same optimum as the
// C function that reads the input again, without a second intake.

#include <gtest/gtest.h>

#include "gyracal/basic.h"
#include "gyracal/gyracal_c.h"
#include "support/basic_scenario.h"
#include "support/test_support.h"

namespace {

using gyracal::testing::ScratchDirectory;

TEST(EngineRefinement, BasicRunRefinesTheSamplesItKeptWithoutReadingAgain) {
    ScratchDirectory scratch;
    gyracal::testing::WriteBasicScenario(gyracal::testing::AcceptedBasicOptions(5), "input.txt");
    gyracal::BasicOptions options;
    options.input_path = "input.txt";
    options.refine = true;
    const gyracal::BasicRun run = gyracal::RunBasic(options);
    ASSERT_TRUE(run.ok()) << run.error;
    ASSERT_TRUE(run.refinement.has_value());
    const gyracal::Refinement& refined = *run.refinement;
    ASSERT_EQ(refined.status, gyracal::RefinementStatus::Refined) << refined.message;
    EXPECT_EQ(refined.start_matrix, run.matrix);
    EXPECT_EQ(refined.sample_count, run.samples_valid);
    // One plane-data file: the run's own.
    int planeData = 0;
    for (const auto& file : run.files_written) planeData += file.kind == gyracal::kPlaneDataFile ? 1 : 0;
    EXPECT_EQ(planeData, 1);

    gyracal_refinement reference{};
    testing::internal::CaptureStdout();
    gyracal_refine_basic("input.txt", 0, run.matrix.data(), &reference);
    testing::internal::GetCapturedStdout();
    ASSERT_EQ(reference.status, GYRACAL_REFINE_OK) << reference.message;
    for (int k = 0; k < 16; ++k) EXPECT_EQ(refined.matrix[static_cast<std::size_t>(k)], reference.matrix[k]) << k;
    EXPECT_EQ(refined.expanded_translation_mm, reference.translation_expanded_mm);
    EXPECT_EQ(refined.verdict, reference.verdict);
}

TEST(EngineRefinement, ABasicRunWithoutAMatrixSaysSo) {
    ScratchDirectory scratch;
    auto simulation = gyracal::testing::AcceptedBasicOptions();
    simulation.sampleCount = 5;
    gyracal::testing::WriteBasicScenario(simulation, "input.txt");
    gyracal::BasicOptions options;
    options.input_path = "input.txt";
    options.refine = true;
    const gyracal::BasicRun run = gyracal::RunBasic(options);
    ASSERT_TRUE(run.refinement.has_value());
    EXPECT_EQ(run.refinement->status, gyracal::RefinementStatus::NotEnoughData);
    EXPECT_NE(run.refinement->BriefReport().find("no matrix"), std::string::npos);
}

}  // namespace
