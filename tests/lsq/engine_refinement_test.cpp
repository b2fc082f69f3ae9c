// The refinement asked for in a run's options fits the run's own samples: the same optimum as the
// C function that reads the input again, without a second intake.

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "gyracal/basic.h"
#include "gyracal/gyracal_c.h"
#include "gyracal/multifile.h"
#include "support/basic_scenario.h"
#include "support/generated_multifile_data.h"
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

namespace {

TEST(EngineRefinement, MultiFileRunRefinesItsOwnContext) {
    ScratchDirectory scratch;
    gyracal::simulation::GeneratedMultiFileData data;
    ASSERT_TRUE(gyracal::testing::GenerateFiles(gyracal::testing::SmallMultiFileScenario(), data));
    gyracal::MultiFileOptions options;
    options.files = gyracal::testing::FilePairsOf(data);
    std::copy(data.start, data.start + 16, options.start.begin());
    options.refine = true;
    const gyracal::MultiFileRun run = gyracal::RunMultiFile(options);
    ASSERT_TRUE(run.ok()) << run.error;
    ASSERT_TRUE(run.refinement.has_value());
    ASSERT_EQ(run.refinement->status, gyracal::RefinementStatus::Refined) << run.refinement->message;
    EXPECT_EQ(run.refinement->start_matrix, run.matrix);

    std::vector<gyracal_data_file_description> files(data.files.size());
    std::memcpy(files.data(), data.files.data(), files.size() * sizeof files[0]);
    gyracal_refinement reference{};
    testing::internal::CaptureStdout();
    gyracal_refine_multi(files.data(), static_cast<int>(files.size()), data.start, run.matrix.data(), &reference);
    testing::internal::GetCapturedStdout();
    ASSERT_EQ(reference.status, GYRACAL_REFINE_OK) << reference.message;
    for (int k = 0; k < 16; ++k) EXPECT_EQ(run.refinement->matrix[static_cast<std::size_t>(k)], reference.matrix[k]) << k;
    EXPECT_EQ(run.refinement->cluster_count, reference.cluster_count);
}

}  // namespace
