// The refinement asked for in a run's options fits the run's own samples: the same optimum as the
// C function that reads the input again, without a second intake; runs without a matrix refine
// too, from the current matrix or the samples alone.

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "gyracal/basic.h"
#include "gyracal/gyracal_c.h"
#include "gyracal/multifile.h"
#include "support/basic_scenario.h"
#include "support/generated_multifile_data.h"
#include "support/test_support.h"

namespace {

using gyracal::testing::ScratchDirectory;

// The run writes its input, calibrates and refines in one call. The C function then refines the
// same input.txt from the same matrix, and the two results are compared number for number.
TEST(EngineRefinement, BasicRunRefinesEverySampleItReadWithoutReadingAgain) {
    ScratchDirectory scratch;
    gyracal::testing::WriteBasicScenario(gyracal::testing::AcceptedBasicOptions(5), "input.txt");
    gyracal::BasicOptions options;
    options.input_path = "input.txt";
    options.refine = true;
    const gyracal::BasicRun run = gyracal::RunBasic(options);
    // ASSERT rather than EXPECT, because the optional is dereferenced just below and a failed run
    // may not fill it.
    ASSERT_TRUE(run.ok()) << run.error;
    ASSERT_TRUE(run.refinement.has_value());
    const gyracal::Refinement& refined = *run.refinement;
    ASSERT_EQ(refined.status, gyracal::RefinementStatus::Refined) << refined.message;
    // The fit starts where the calibration ended. The reference call further down is handed
    // run.matrix for the same reason: another start could stop at slightly different last digits.
    EXPECT_EQ(refined.start_matrix, run.matrix);
    EXPECT_EQ(refined.start_source, "calibration");
    EXPECT_EQ(refined.sample_count, run.samples_read);
    EXPECT_EQ(refined.group_count, 8);
    // Good data: the refined matrix meets the limits, beats the identity, and is the one to use.
    EXPECT_EQ(refined.result, gyracal::ResultCode::NewMatrixOk);
    EXPECT_TRUE(gyracal::MeetsLimits(refined));
    EXPECT_EQ(run.recommendation.choice, gyracal::MatrixChoice::LeastSquares);
    EXPECT_EQ(run.recommendation.matrix, refined.matrix);
    // This pins a fragment of the message, so rewording the recommendation's reason means changing
    // it here too.
    EXPECT_NE(run.recommendation.reason.find("meets the limits and beats the current matrix"), std::string::npos)
        << run.recommendation.reason;
    // One plane-data file: the run's own.
    int planeData = 0;
    // Counts by kind, not by name: a refinement that listed a plane-data file of its own would
    // bring the count to 2.
    for (const auto& file : run.files_written) planeData += file.kind == gyracal::kPlaneDataFile ? 1 : 0;
    EXPECT_EQ(planeData, 1);

    // Printed output is captured and dropped. The capture ends before the ASSERT, which returns
    // from the test on failure and would leave stdout captured.
    gyracal_refinement reference{};
    testing::internal::CaptureStdout();
    gyracal_refine_basic("input.txt", 0, run.matrix.data(), &reference);
    testing::internal::GetCapturedStdout();
    ASSERT_EQ(reference.status, GYRACAL_REFINE_OK) << reference.message;
    // Exact equality of doubles, with no tolerance: both paths have to do the same arithmetic on
    // the same samples in the same order.
    for (int k = 0; k < 16; ++k) EXPECT_EQ(refined.matrix[static_cast<std::size_t>(k)], reference.matrix[k]) << k;
    EXPECT_EQ(refined.expanded_translation_mm, reference.translation_expanded_mm);
    EXPECT_EQ(refined.verdict, reference.verdict);
}

// Runs the calibration does not grade refine as well: from the current matrix when there is one,
// else from the closed form on the samples alone; below 5 samples there is nothing to fit.
struct UngradedCase {
    // Becomes the suffix of the test's name, so it may hold letters, digits and underscores, and
    // must differ from the other cases.
    const char* name;
    int samples;
    // When false the option keeps its default, and the refinement has to find its own start.
    bool currentMatrix;
    // The calibration's own result, which stays NoData even where the refinement succeeds.
    gyracal::ResultCode runResult;
    gyracal::RefinementStatus status;
    // Checked whatever the status: four samples still report "closed form", although no fit
    // follows.
    const char* startSource;
};

// Empty on purpose: it carries the parameter and has no shared set-up.
class UngradedBasicRun : public ::testing::TestWithParam<UngradedCase> {};

TEST_P(UngradedBasicRun, RefinesFromTheCurrentMatrixOrTheClosedForm) {
    const UngradedCase& c = GetParam();
    ScratchDirectory scratch;
    auto simulation = gyracal::testing::AcceptedBasicOptions();
    simulation.sampleCount = c.samples;
    const auto scenario = gyracal::testing::WriteBasicScenario(simulation, "input.txt");
    gyracal::BasicOptions options;
    options.input_path = "input.txt";
    options.refine = true;
    gyracal::Matrix4 current = gyracal::IdentityMatrix();
    // Element 3 is the x translation of the row-major matrix, as 7 and 11 are y and z. The shift
    // also makes the matrix differ from the identity, so the start_matrix check can tell that the
    // given one was used.
    current[3] = 0.3;  // near the truth, not at it
    if (c.currentMatrix) options.current_matrix = current;
    const gyracal::BasicRun run = gyracal::RunBasic(options);
    ASSERT_TRUE(run.ok()) << run.error;
    EXPECT_EQ(run.result, c.runResult);
    ASSERT_TRUE(run.refinement.has_value());
    const gyracal::Refinement& r = *run.refinement;
    EXPECT_EQ(r.status, c.status) << r.message;
    EXPECT_EQ(r.start_source, c.startSource);
    // Without a current matrix the start is computed from the samples, so there is no value to
    // compare it with.
    if (c.currentMatrix) {
        EXPECT_EQ(r.start_matrix, current);
    }
    // The four-sample case leaves here; the two cases with six samples go on.
    if (r.status != gyracal::RefinementStatus::Refined) {
        // Nothing to recommend from the refinement: the current matrix stays.
        EXPECT_EQ(run.recommendation.choice, gyracal::MatrixChoice::Current);
        EXPECT_EQ(run.recommendation.matrix, run.current_matrix);
        return;
    }
    EXPECT_EQ(r.sample_count, c.samples);
    // Few samples: the truth within U, which says how little it rests on.
    const double* truth = scenario.simulation.truth;
    // Length of the translation error against its expanded uncertainty. This tests that the stated
    // uncertainty is honest, not that the fit is precise: a larger error passes if U grows with
    // it.
    EXPECT_LE(std::hypot(r.matrix[3] - truth[3], r.matrix[7] - truth[7], r.matrix[11] - truth[11]),
              r.expanded_translation_mm);
    // With plenty of data a 95 % coverage factor is close to 2. Few degrees of freedom raise it:
    // Student's t gives about 2.57 at 5.
    EXPECT_GT(r.coverage_factor, 2.5);
    EXPECT_NE(r.uncertainty_warning.find("few independent"), std::string::npos) << r.uncertainty_warning;
    // Graded as a run would be: not enough samples for one.
    EXPECT_EQ(r.result, gyracal::ResultCode::NoData);
    // front() on an empty vector is undefined, hence the ASSERT. The samples entry has to come
    // first in the grade, not merely be present.
    ASSERT_FALSE(r.grade.empty());
    EXPECT_EQ(r.grade.front().name, "samples");
    EXPECT_FALSE(gyracal::MeetsLimits(r));
    // A successful fit is not enough to be recommended: status is Refined here, yet the current
    // matrix stays because the grade fails.
    EXPECT_EQ(run.recommendation.choice, gyracal::MatrixChoice::Current);
    EXPECT_NE(run.recommendation.reason.find("fewer samples"), std::string::npos) << run.recommendation.reason;
}

// Six samples with and without a matrix separate the two start sources; four lies below the
// minimum of 5. The lambda makes the case name the end of the test name.
INSTANTIATE_TEST_SUITE_P(
    Cases, UngradedBasicRun,
    ::testing::Values(
        UngradedCase{"SixSamplesClosedForm", 6, false, gyracal::ResultCode::NoData, gyracal::RefinementStatus::Refined,
                     "closed form"},
        UngradedCase{"SixSamplesCurrentMatrix", 6, true, gyracal::ResultCode::NoData,
                     gyracal::RefinementStatus::Refined, "current matrix"},
        UngradedCase{"FourSamples", 4, false, gyracal::ResultCode::NoData, gyracal::RefinementStatus::NotEnoughData,
                     "closed form"}),
    [](const auto& info) { return std::string(info.param.name); });

// The refinement's grade wants as many samples read as a run does: 9 are too few, 10 enough.
TEST(EngineRefinement, GradeWantsTenSamplesRead) {
    ScratchDirectory scratch;
    // One below the limit, the limit itself and one above it.
    for (int samples : {9, 10, 11}) {
        SCOPED_TRACE(samples);
        auto simulation = gyracal::testing::AcceptedBasicOptions();
        simulation.sampleCount = samples;
        gyracal::testing::WriteBasicScenario(simulation, "input.txt");
        gyracal::BasicOptions options;
        options.input_path = "input.txt";
        options.refine = true;
        const gyracal::BasicRun run = gyracal::RunBasic(options);
        ASSERT_TRUE(run.ok()) << run.error;
        ASSERT_TRUE(run.refinement.has_value());
        const gyracal::Refinement& r = *run.refinement;
        ASSERT_EQ(r.status, gyracal::RefinementStatus::Refined) << r.message;
        ASSERT_FALSE(r.grade.empty());
        const bool tooFew = samples < 10;
        // Comparing two booleans checks both directions: 9 must put "samples" first and give
        // NoData, while 10 and 11 must do neither. Their actual result is left open.
        EXPECT_EQ(r.grade.front().name == "samples", tooFew) << r.grade.front().name;
        EXPECT_EQ(r.result == gyracal::ResultCode::NoData, tooFew);
    }
}

}  // namespace

namespace {

TEST(EngineRefinement, MultiFileRunRefinesItsOwnContext) {
    ScratchDirectory scratch;
    gyracal::simulation::GeneratedMultiFileData data;
    ASSERT_TRUE(gyracal::testing::GenerateFiles(gyracal::testing::SmallMultiFileScenario(), data));
    gyracal::MultiFileOptions options;
    options.files = gyracal::testing::FilePairsOf(data);
    // The calibration's starting matrix, which the C call below needs as well.
    std::copy(data.start, data.start + 16, options.start.begin());
    options.refine = true;
    const gyracal::MultiFileRun run = gyracal::RunMultiFile(options);
    ASSERT_TRUE(run.ok()) << run.error;
    ASSERT_TRUE(run.refinement.has_value());
    ASSERT_EQ(run.refinement->status, gyracal::RefinementStatus::Refined) << run.refinement->message;
    EXPECT_EQ(run.refinement->start_matrix, run.matrix);

    std::vector<gyracal_data_file_description> files(data.files.size());
    // Copies the descriptions bytewise into the C interface's struct, which holds only while both
    // structs have the same size and layout.
    std::memcpy(files.data(), data.files.data(), files.size() * sizeof files[0]);
    gyracal_refinement reference{};
    testing::internal::CaptureStdout();
    // Takes both matrices: the one the run began with and the one it ended with, from which the
    // refinement starts.
    gyracal_refine_multi(files.data(), static_cast<int>(files.size()), data.start, run.matrix.data(), &reference);
    testing::internal::GetCapturedStdout();
    ASSERT_EQ(reference.status, GYRACAL_REFINE_OK) << reference.message;
    for (int k = 0; k < 16; ++k) EXPECT_EQ(run.refinement->matrix[static_cast<std::size_t>(k)], reference.matrix[k]) << k;
    EXPECT_EQ(run.refinement->cluster_count, reference.cluster_count);
    EXPECT_EQ(run.refinement->result, gyracal::ResultCode::NewMatrixOk);
    EXPECT_EQ(run.recommendation.choice, gyracal::MatrixChoice::LeastSquares);
    EXPECT_EQ(run.recommendation.matrix, run.refinement->matrix);
}

// Without the refinement a run recommends the calibration's matrix, or the matrix it had before
// when the calibration gave none.
TEST(EngineRefinement, WithoutTheRefinementTheRunRecommendsTheCalibrationsMatrix) {
    ScratchDirectory scratch;
    // 300 samples are meant for the graded branch and 6 for the other. The expectations follow
    // run.graded, so they tie the recommendation to that flag and not to the sample count.
    for (int samples : {300, 6}) {
        auto simulation = gyracal::testing::AcceptedBasicOptions();
        simulation.sampleCount = samples;
        gyracal::testing::WriteBasicScenario(simulation, "input.txt");
        gyracal::BasicOptions options;
        options.input_path = "input.txt";
        const gyracal::BasicRun run = gyracal::RunBasic(options);
        ASSERT_TRUE(run.ok()) << run.error;
        EXPECT_FALSE(run.refinement.has_value());
        EXPECT_EQ(run.recommendation.choice, run.graded ? gyracal::MatrixChoice::Calibration : gyracal::MatrixChoice::Current);
        EXPECT_EQ(run.recommendation.matrix, run.graded ? run.matrix : run.current_matrix) << samples;
        EXPECT_NE(run.recommendation.reason.find("no least-squares refinement was asked for"), std::string::npos);
    }
    gyracal::simulation::GeneratedMultiFileData data;
    ASSERT_TRUE(gyracal::testing::GenerateFiles(gyracal::testing::SmallMultiFileScenario(), data));
    gyracal::MultiFileOptions options;
    options.files = gyracal::testing::FilePairsOf(data);
    std::copy(data.start, data.start + 16, options.start.begin());
    const gyracal::MultiFileRun run = gyracal::RunMultiFile(options);
    // This flag belongs to the multi-file calibration itself; the least-squares refinement, held
    // in run.refinement, was not asked for here.
    ASSERT_TRUE(run.refined);
    EXPECT_EQ(run.recommendation.choice, gyracal::MatrixChoice::Calibration);
    EXPECT_EQ(run.recommendation.matrix, run.matrix);
}

}  // namespace
