// The per-run C interface against the engine it wraps: a run through the handles reads back as the
// engine's own run of the same options (every figure, text and list), each handle holds its own
// outcome and its own error, a stop ends the run where the engine's stop does, and a host's record
// is never written beyond the size it gave.

#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "gyracal/basic.h"
#include "gyracal/gyracal_c.h"
#include "gyracal/gyracal_run_c.h"
#include "gyracal/multifile.h"
#include "support/basic_scenario.h"
#include "support/generated_multifile_data.h"
#include "support/test_support.h"

namespace {

using gyracal::testing::ScratchDirectory;

// Owns one handle of each kind and frees it through the library's own function, also when a
// failing ASSERT leaves the test early. The deleter is a function pointer, so it has to be given
// along with each handle.
struct Handles {
    std::unique_ptr<gyracal_basic_options, void (*)(gyracal_basic_options*)> basic{gyracal_basic_options_create(),
                                                                                  gyracal_basic_options_free};
    std::unique_ptr<gyracal_multifile_options, void (*)(gyracal_multifile_options*)> multi{
        gyracal_multifile_options_create(), gyracal_multifile_options_free};
    std::unique_ptr<gyracal_run, void (*)(gyracal_run*)> run{gyracal_run_create(), gyracal_run_free};
};

// What the host's callbacks saw.
struct Seen {
    // Besides being compared with the engine's list, its length tells OnStop how many progress
    // calls have come so far.
    std::vector<double> percents;
    // All messages joined in the order they came, with "!" before an alert, so one comparison
    // covers text, order and kind.
    std::string lines;
    int stop_after = -1;  // progress calls after which the stop callback says yes
};
// `user` is the Seen registered together with the callback; it must stay alive for as long as runs
// may call back.
void OnProgress(void* user, double percent) { static_cast<Seen*>(user)->percents.push_back(percent); }
void OnMessage(void* user, int kind, const char* text, size_t length) {
    // Equal lengths show that the text ends with a NUL and holds none inside, so a host may use it
    // with or without the length.
    EXPECT_EQ(std::strlen(text), length);
    static_cast<Seen*>(user)->lines += (kind == GYRACAL_MESSAGE_ALERT ? "!" : "") + std::string(text, length);
}
int OnStop(void* user) {
    const Seen* seen = static_cast<Seen*>(user);
    // A negative stop_after never stops. With 2 the answer is no after zero or one progress call
    // and yes from the second on. The size is cast so that signed values are compared.
    return seen->stop_after >= 0 && static_cast<int>(seen->percents.size()) >= seen->stop_after;
}

// Compares one graded list, chosen by `grading`, with the engine's. The counts must agree before
// the loop, since it uses the same index on both sides.
void ExpectSameChecks(const gyracal_run* run, int grading, const std::vector<gyracal::GradeCheck>& expected) {
    ASSERT_EQ(gyracal_run_grade_count(run, grading), static_cast<int>(expected.size())) << grading;
    for (std::size_t i = 0; i < expected.size(); ++i) {
        gyracal_grade_check check{};
        // The size has to be set before the call, because the library takes from it how much of
        // the record it may fill. The same holds for the other records read below.
        check.size = sizeof check;
        ASSERT_EQ(gyracal_run_get_grade_check(run, grading, static_cast<int>(i), &check), GYRACAL_OK);
        EXPECT_EQ(check.id, expected[i].id);
        EXPECT_EQ(check.name, expected[i].name);
        EXPECT_EQ(check.unit, expected[i].unit);
        EXPECT_EQ(check.reason, expected[i].reason);
        // Figures are compared exactly, with no tolerance: the handle's run has to do the same
        // arithmetic as the engine's, not merely come close.
        EXPECT_EQ(check.figure, expected[i].figure);
        EXPECT_EQ(check.limit, expected[i].limit);
        // The C record carries its flags as integers, so they are turned into bool before they
        // meet the engine's.
        EXPECT_EQ(check.passed != 0, expected[i].passed);
        EXPECT_EQ(check.tested != 0, expected[i].tested);
        EXPECT_EQ(check.file, expected[i].file);
    }
}

// The outcome every run kind shares, against the engine's value.
template <typename EngineRun>
void ExpectSameOutcome(const gyracal_run* run, const EngineRun& engine) {
    // Shared by the basic and the multi-file test. It takes any engine run that has these members,
    // and reads the handle through the getters alone.
    EXPECT_EQ(gyracal_run_result(run), static_cast<int>(engine.result));
    EXPECT_STREQ(gyracal_run_result_name(run), gyracal::ResultName(engine.result));
    gyracal_run_info info{};
    info.size = sizeof info;
    ASSERT_EQ(gyracal_run_get_info(run, &info), GYRACAL_OK);
    EXPECT_EQ(info.started, 1);
    // `info.matrix` is an array inside the record, so its sizeof covers the whole matrix and not a
    // pointer.
    EXPECT_EQ(std::memcmp(info.matrix, engine.matrix.data(), sizeof info.matrix), 0);

    const gyracal::Recommendation& r = engine.recommendation;
    gyracal_run_recommendation recommendation{};
    recommendation.size = sizeof recommendation;
    ASSERT_EQ(gyracal_run_get_recommendation(run, &recommendation), GYRACAL_OK);
    EXPECT_EQ(recommendation.usable != 0, r.usable);
    EXPECT_EQ(recommendation.unusable, static_cast<int>(r.unusable));
    EXPECT_EQ(std::memcmp(recommendation.matrix, r.matrix.data(), sizeof recommendation.matrix), 0);
    EXPECT_EQ(recommendation.verdict, r.verdict);
    EXPECT_EQ(recommendation.reason, r.reason);
    EXPECT_EQ(recommendation.expanded_translation_mm, r.expanded_translation_mm);
    // The run and its recommendation are graded apart; the same getter reads both lists, told
    // apart by the grading constant.
    ExpectSameChecks(run, GYRACAL_GRADING_RUN, engine.grade);
    ExpectSameChecks(run, GYRACAL_GRADING_RECOMMENDATION, r.grade);

    ASSERT_EQ(gyracal_run_warning_count(run), static_cast<int>(engine.warnings.size()));
    for (std::size_t i = 0; i < engine.warnings.size(); ++i)
        EXPECT_EQ(gyracal_run_warning(run, static_cast<int>(i)), engine.warnings[i]);
    // The index equal to the count is the first one past the end; it gives null, so a host may
    // also loop until null.
    EXPECT_EQ(gyracal_run_warning(run, static_cast<int>(engine.warnings.size())), nullptr);
    ASSERT_EQ(gyracal_run_file_written_count(run), static_cast<int>(engine.files_written.size()));
    for (std::size_t i = 0; i < engine.files_written.size(); ++i) {
        gyracal_written_file file{};
        file.size = sizeof file;
        ASSERT_EQ(gyracal_run_get_file_written(run, static_cast<int>(i), &file), GYRACAL_OK);
        // Kind and completeness are compared but not the path, which differs because the two runs
        // write to different folders.
        EXPECT_EQ(file.kind, static_cast<unsigned>(engine.files_written[i].kind));
        EXPECT_EQ(file.complete != 0, engine.files_written[i].complete);
    }
    EXPECT_EQ(gyracal_run_brief_report(run), engine.BriefReport());

    // Whether there is a refinement is the engine's word. Without one the getter must say that
    // there is nothing to read, and the checks after this block would have nothing to compare.
    if (!engine.refinement) {
        gyracal_run_refinement none{};
        none.size = sizeof none;
        EXPECT_EQ(gyracal_run_get_refinement(run, &none), GYRACAL_ERROR_NO_RUN);
        return;
    }
    const gyracal::Refinement& e = *engine.refinement;
    gyracal_run_refinement refinement{};
    refinement.size = sizeof refinement;
    ASSERT_EQ(gyracal_run_get_refinement(run, &refinement), GYRACAL_OK);
    EXPECT_EQ(refinement.status, static_cast<int>(e.status));
    EXPECT_EQ(std::memcmp(refinement.matrix, e.matrix.data(), sizeof refinement.matrix), 0);
    EXPECT_EQ(refinement.expanded_translation_mm, e.expanded_translation_mm);
    EXPECT_EQ(refinement.verdict, e.verdict);
    ExpectSameChecks(run, GYRACAL_GRADING_REFINEMENT, e.grade);
    // One place more than the engine's covariance has, all preset to -1.0. The full length is
    // passed as capacity, so the library is allowed to write the extra place, and its still being
    // -1.0 shows that it kept to its count.
    std::vector<double> covariance(e.robust_covariance.size() + 1, -1.0);
    EXPECT_EQ(gyracal_run_refinement_covariance(run, 1, covariance.data(), static_cast<int>(covariance.size())),
              static_cast<int>(e.robust_covariance.size()));
    // Runs over the engine's length, which the buffer exceeds by one, so the comparison stays
    // inside both.
    EXPECT_TRUE(std::equal(e.robust_covariance.begin(), e.robust_covariance.end(), covariance.begin()));
    EXPECT_EQ(covariance.back(), -1.0);  // nothing beyond the count
}

TEST(RunCInterface, BasicRunReadsBackAsTheEngineRunOfTheSameOptions) {
    ScratchDirectory scratch;
    const auto scenario = gyracal::testing::WriteBasicScenario(gyracal::testing::AcceptedBasicOptions(), "input.txt");
    // Where the build has no refinement both values are false and the plain run is made twice, so
    // the test passes on either build.
    for (const bool refine : {false, gyracal::HasRefinement()}) {
        SCOPED_TRACE(refine);
        gyracal::BasicOptions options;
        options.input_path = "input.txt";
        options.current_matrix = gyracal::IdentityMatrix();
        options.refine = refine;
        std::vector<double> engine_percents;
        std::string engine_lines;
        options.progress = [&](double percent) { engine_percents.push_back(percent); };
        options.messages = [&](gyracal::MessageKind kind, std::string_view text) {
            // Marks alerts exactly as OnMessage does, otherwise the two texts could not be
            // compared.
            engine_lines += (kind == gyracal::MessageKind::Alert ? "!" : "") + std::string(text);
        };
        // The engine writes to "engine" and the handle to "c", so neither run replaces or finds
        // the other's files.
        options.output_folder = "engine";
        const gyracal::BasicRun engine = gyracal::RunBasic(options);
        ASSERT_TRUE(engine.ok()) << engine.error;

        Handles h;
        Seen seen;
        const double identity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
        ASSERT_EQ(gyracal_basic_options_set_input_file(h.basic.get(), "input.txt"), GYRACAL_OK);
        ASSERT_EQ(gyracal_basic_options_set_current_matrix(h.basic.get(), identity), GYRACAL_OK);
        ASSERT_EQ(gyracal_basic_options_set_refine(h.basic.get(), refine), GYRACAL_OK);
        ASSERT_EQ(gyracal_basic_options_set_output_folder(h.basic.get(), "c"), GYRACAL_OK);
        ASSERT_EQ(gyracal_basic_options_set_progress_callback(h.basic.get(), OnProgress, &seen), GYRACAL_OK);
        ASSERT_EQ(gyracal_basic_options_set_message_callback(h.basic.get(), OnMessage, &seen), GYRACAL_OK);
        ASSERT_EQ(gyracal_run_basic(h.run.get(), h.basic.get()), GYRACAL_OK) << gyracal_run_error(h.run.get());
        EXPECT_STREQ(gyracal_run_error(h.run.get()), "");
        ExpectSameOutcome(h.run.get(), engine);
        EXPECT_EQ(seen.percents, engine_percents);
        // Rules out that the next comparison passes because both sides said nothing.
        EXPECT_FALSE(engine_lines.empty());
        EXPECT_EQ(seen.lines, engine_lines);
        // Outcomes per file belong to multi-file runs; a basic run answers with a count of 0 and
        // not with an error.
        EXPECT_EQ(gyracal_run_file_outcome_count(h.run.get()), 0);

        // The samples in memory are the file's: the same run.
        std::vector<gyracal_basic_sample> samples(scenario.samples.size());
        // Copied member by member into the C record, whose fields are plain arrays.
        for (std::size_t i = 0; i < samples.size(); ++i) {
            const gyracal::BasicSample& s = scenario.samples[i];
            std::copy(s.start.begin(), s.start.end(), samples[i].start);
            std::copy(s.direction.begin(), s.direction.end(), samples[i].direction);
            std::copy(s.end.begin(), s.end.end(), samples[i].end);
            std::copy(s.plane_point.begin(), s.plane_point.end(), samples[i].plane_point);
            std::copy(s.plane_normal.begin(), s.plane_normal.end(), samples[i].plane_normal);
        }
        ASSERT_EQ(gyracal_basic_options_set_samples(h.basic.get(), samples.data(), static_cast<int>(samples.size()), 1),
                  GYRACAL_OK);
        // The same two handles are used again: the options now carry samples on top of the file
        // name set before, and the run handle's first outcome is replaced.
        ASSERT_EQ(gyracal_run_basic(h.run.get(), h.basic.get()), GYRACAL_OK);
        gyracal_run_info info{};
        info.size = sizeof info;
        ASSERT_EQ(gyracal_run_get_info(h.run.get(), &info), GYRACAL_OK);
        EXPECT_EQ(std::memcmp(info.matrix, engine.matrix.data(), sizeof info.matrix), 0);
        // The count of samples shows that the whole array was taken; the matrix alone might agree
        // by luck.
        EXPECT_EQ(info.samples_read, engine.samples_read);
    }
}

TEST(RunCInterface, MultiFileRunReadsBackWithItsFileOutcomes) {
    ScratchDirectory scratch;
    gyracal::simulation::GeneratedMultiFileData data;
    ASSERT_TRUE(gyracal::testing::GenerateFiles(gyracal::testing::SmallMultiFileScenario(), data));
    gyracal::MultiFileOptions options;
    options.files = gyracal::testing::FilePairsOf(data);
    std::copy(data.start, data.start + 16, options.start.begin());
    options.tolerance_mm = 50.0;
    options.refine = gyracal::HasRefinement();
    options.output_folder = "engine";
    const gyracal::MultiFileRun engine = gyracal::RunMultiFile(options);
    ASSERT_TRUE(engine.ok()) << engine.error;
    // ok() and completed are checked apart, since the comparison needs a run that went through to
    // its end.
    ASSERT_TRUE(engine.completed);

    Handles h;
    // Added one pair at a time in the engine's order, so that index i means the same pair in both
    // lists of outcomes below.
    for (const gyracal::FilePair& pair : options.files)
        ASSERT_EQ(gyracal_multifile_options_add_files(h.multi.get(), pair.scan.c_str(), pair.plane.c_str()), GYRACAL_OK);
    ASSERT_EQ(gyracal_multifile_options_set_start_matrix(h.multi.get(), options.start.data()), GYRACAL_OK);
    ASSERT_EQ(gyracal_multifile_options_set_tolerance(h.multi.get(), 1, 50.0), GYRACAL_OK);
    ASSERT_EQ(gyracal_multifile_options_set_refine(h.multi.get(), options.refine), GYRACAL_OK);
    ASSERT_EQ(gyracal_multifile_options_set_output_folder(h.multi.get(), "c"), GYRACAL_OK);
    ASSERT_EQ(gyracal_run_multifile(h.run.get(), h.multi.get()), GYRACAL_OK) << gyracal_run_error(h.run.get());
    ExpectSameOutcome(h.run.get(), engine);

    ASSERT_EQ(gyracal_run_file_outcome_count(h.run.get()), static_cast<int>(engine.files.size()));
    for (std::size_t i = 0; i < engine.files.size(); ++i) {
        gyracal_file_outcome file{};
        file.size = sizeof file;
        ASSERT_EQ(gyracal_run_get_file_outcome(h.run.get(), static_cast<int>(i), &file), GYRACAL_OK);
        EXPECT_EQ(file.scan_path, engine.files[i].files.scan);
        // The engine's count is cast to the signed type the C record uses, to avoid comparing
        // signed with unsigned.
        EXPECT_EQ(file.kept_samples, static_cast<long long>(engine.files[i].kept_samples));
        EXPECT_EQ(file.spread_mm, engine.files[i].spread_mm);
        EXPECT_EQ(file.plane_normal[2], engine.files[i].plane_normal[2]);
    }
    // Asks for the entry just past the last, which must be refused with the index error.
    gyracal_file_outcome beyond{};
    beyond.size = sizeof beyond;
    EXPECT_EQ(gyracal_run_get_file_outcome(h.run.get(), static_cast<int>(engine.files.size()), &beyond),
              GYRACAL_ERROR_INDEX);
}

// A stop from the host's callback and one from another handle's thread end the run where the engine
// ends it; the request does not outlive the run it stopped.
TEST(RunCInterface, StopsEndTheRunAndDoNotOutliveIt) {
    ScratchDirectory scratch;
    gyracal::simulation::GeneratedMultiFileData data;
    ASSERT_TRUE(gyracal::testing::GenerateFiles(gyracal::testing::SmallMultiFileScenario(), data));
    Handles h;
    Seen seen;
    // The stop callback says yes once two percents have been recorded.
    seen.stop_after = 2;
    for (const gyracal::FilePair& pair : gyracal::testing::FilePairsOf(data))
        ASSERT_EQ(gyracal_multifile_options_add_files(h.multi.get(), pair.scan.c_str(), pair.plane.c_str()), GYRACAL_OK);
    ASSERT_EQ(gyracal_multifile_options_set_start_matrix(h.multi.get(), data.start), GYRACAL_OK);
    gyracal_multifile_options_set_progress_callback(h.multi.get(), OnProgress, &seen);
    gyracal_multifile_options_set_stop_callback(h.multi.get(), OnStop, &seen);
    // A stopped run still returns OK, for it started and ended in order; that it was stopped is
    // told by the info record.
    ASSERT_EQ(gyracal_run_multifile(h.run.get(), h.multi.get()), GYRACAL_OK);
    gyracal_run_info info{};
    info.size = sizeof info;
    ASSERT_EQ(gyracal_run_get_info(h.run.get(), &info), GYRACAL_OK);
    EXPECT_EQ(info.stopped, 1);
    EXPECT_EQ(info.completed, 0);
    EXPECT_EQ(info.result, GYRACAL_CALIB_NONE);
    // Exactly the two calls that led to the stop: no progress is reported after the host has said
    // yes.
    EXPECT_EQ(seen.percents.size(), 2u);

    // Asked before the run: it stops at its first question; the next run goes through.
    gyracal_multifile_options_set_stop_callback(h.multi.get(), nullptr, nullptr);
    // The stop callback had to be removed first: `seen` already holds two percents, so OnStop
    // would say yes at every question and the last run below could not complete.
    ASSERT_EQ(gyracal_run_request_stop(h.run.get()), GYRACAL_OK);
    ASSERT_EQ(gyracal_run_multifile(h.run.get(), h.multi.get()), GYRACAL_OK);
    // `info` is filled again without setting its size anew, because the getter leaves the size as
    // the host gave it.
    ASSERT_EQ(gyracal_run_get_info(h.run.get(), &info), GYRACAL_OK);
    EXPECT_EQ(info.stopped, 1);
    // Nothing is reset between the two runs; the stopped one has used up the request by itself.
    ASSERT_EQ(gyracal_run_multifile(h.run.get(), h.multi.get()), GYRACAL_OK);
    ASSERT_EQ(gyracal_run_get_info(h.run.get(), &info), GYRACAL_OK);
    EXPECT_EQ(info.stopped, 0);
    EXPECT_EQ(info.completed, 1);
}

TEST(RunCInterface, EachHandleHoldsItsOwnOutcomeAndError) {
    ScratchDirectory scratch;
    gyracal::testing::WriteBasicScenario(gyracal::testing::AcceptedBasicOptions(), "input.txt");
    // Two full sets of handles in one process: `good` runs once and is then left alone, while
    // `bad` is put through the failures.
    Handles good, bad;
    gyracal_basic_options_set_input_file(good.basic.get(), "input.txt");
    gyracal_basic_options_set_output_folder(good.basic.get(), "good");
    ASSERT_EQ(gyracal_run_basic(good.run.get(), good.basic.get()), GYRACAL_OK);
    EXPECT_EQ(gyracal_run_result(good.run.get()), GYRACAL_CALIB_NEW_MATRIX_OK);

    // A run that cannot start says why on its own handle and replaces its previous outcome; the other
    // handle's outcome stays.
    gyracal_basic_options_set_input_file(bad.basic.get(), "input.txt");
    gyracal_basic_options_set_output_folder(bad.basic.get(), "bad");
    ASSERT_EQ(gyracal_run_basic(bad.run.get(), bad.basic.get()), GYRACAL_OK);
    // Only the input file changes, so the failure that follows is due to the missing file and not
    // to the other options.
    gyracal_basic_options_set_input_file(bad.basic.get(), "missing.txt");
    EXPECT_EQ(gyracal_run_basic(bad.run.get(), bad.basic.get()), GYRACAL_ERROR_NOT_STARTED);
    EXPECT_NE(std::string(gyracal_run_error(bad.run.get())).find("missing.txt"), std::string::npos)
        << gyracal_run_error(bad.run.get());
    // The first run on this handle succeeded; "none" here and the empty grade list show that
    // nothing of it is left to be mistaken for the new run's outcome.
    EXPECT_EQ(gyracal_run_result(bad.run.get()), GYRACAL_CALIB_NONE);
    EXPECT_EQ(gyracal_run_grade_count(bad.run.get(), GYRACAL_GRADING_RUN), 0);
    EXPECT_EQ(gyracal_run_result(good.run.get()), GYRACAL_CALIB_NEW_MATRIX_OK);
    EXPECT_STREQ(gyracal_run_error(good.run.get()), "");

    // A setter that refuses a value keeps the previous one and says why; the next good call clears it.
    EXPECT_EQ(gyracal_basic_options_set_smr_radius(bad.basic.get(), -1.0), GYRACAL_ERROR_INVALID_ARGUMENT);
    EXPECT_STREQ(gyracal_basic_options_error(bad.basic.get()), "smr_radius must be a positive number");
    // Validation passes, which it could not if the refused -1.0 had been stored.
    EXPECT_EQ(gyracal_basic_options_validate(bad.basic.get()), GYRACAL_OK);
    EXPECT_STREQ(gyracal_basic_options_error(bad.basic.get()), "");
    EXPECT_EQ(gyracal_multifile_options_validate(bad.multi.get()), GYRACAL_ERROR_INVALID_ARGUMENT);
    EXPECT_STREQ(gyracal_multifile_options_error(bad.multi.get()), "no file pairs given");
    // The same fault gives two codes: validating calls the options invalid, running says that the
    // run did not start. The text is the same and is found on the options handle or on the run
    // handle, whichever was used.
    EXPECT_EQ(gyracal_run_multifile(bad.run.get(), bad.multi.get()), GYRACAL_ERROR_NOT_STARTED);
    EXPECT_STREQ(gyracal_run_error(bad.run.get()), "no file pairs given");

    // Null handles and arguments are refused, never followed.
    EXPECT_EQ(gyracal_run_basic(nullptr, good.basic.get()), GYRACAL_ERROR_NULL_ARGUMENT);
    EXPECT_EQ(gyracal_run_basic(good.run.get(), nullptr), GYRACAL_ERROR_NULL_ARGUMENT);
    EXPECT_EQ(gyracal_basic_options_set_input_file(nullptr, "x"), GYRACAL_ERROR_NULL_ARGUMENT);
    EXPECT_EQ(gyracal_multifile_options_add_files(bad.multi.get(), "scan", nullptr), GYRACAL_ERROR_NULL_ARGUMENT);
    EXPECT_EQ(gyracal_run_get_info(good.run.get(), nullptr), GYRACAL_ERROR_NULL_ARGUMENT);
    // A count has no room for a status code, so -1 stands for the null handle. That keeps it apart
    // from 0, which a valid handle with nothing to count returns.
    EXPECT_EQ(gyracal_run_grade_count(nullptr, GYRACAL_GRADING_RUN), -1);
    gyracal_grade_check check{};
    check.size = sizeof check;
    EXPECT_EQ(gyracal_run_get_grade_check(good.run.get(), GYRACAL_GRADING_RUN, 99, &check), GYRACAL_ERROR_INDEX);
    // Index 0 is in range, so this refusal is about the grading number 7, whereas the call above
    // fails on its index alone.
    EXPECT_EQ(gyracal_run_get_grade_check(good.run.get(), 7, 0, &check), GYRACAL_ERROR_INVALID_ARGUMENT);
    EXPECT_STREQ(gyracal_status_name(GYRACAL_ERROR_NOT_STARTED), "not started");

    // A fresh handle has no run to read.
    Handles fresh;
    gyracal_run_recommendation recommendation{};
    recommendation.size = sizeof recommendation;
    EXPECT_EQ(gyracal_run_get_recommendation(fresh.run.get(), &recommendation), GYRACAL_ERROR_NO_RUN);
    // The getters for text give a readable string even before the first run, never null, so a host
    // can print them unchecked.
    EXPECT_STREQ(gyracal_run_result_name(fresh.run.get()), "none");
    EXPECT_STREQ(gyracal_run_brief_report(fresh.run.get()), "");
}

// A host built against an older header gives a smaller record, one against a newer header a larger:
// the library writes neither beyond its size nor beyond what it knows.
TEST(RunCInterface, RecordsAreFilledUpToTheSizeTheHostGave) {
    ScratchDirectory scratch;
    gyracal::testing::WriteBasicScenario(gyracal::testing::AcceptedBasicOptions(), "input.txt");
    Handles h;
    gyracal_basic_options_set_input_file(h.basic.get(), "input.txt");
    ASSERT_EQ(gyracal_run_basic(h.run.get(), h.basic.get()), GYRACAL_OK);

    // Plays the newer host: the record as the library knows it, followed by 32 bytes it can't know
    // of.
    struct Newer {
        gyracal_run_info info;
        unsigned char later_fields[32];
    } newer;
    // A known pattern in every byte makes any stray write visible; zeros would hide a library that
    // clears too much.
    std::memset(&newer, 0xab, sizeof newer);
    newer.info.size = sizeof newer;
    ASSERT_EQ(gyracal_run_get_info(h.run.get(), &newer.info), GYRACAL_OK);
    // The host's larger size is left standing and not cut down to the size the library knows.
    EXPECT_EQ(newer.info.size, static_cast<int>(sizeof newer));
    EXPECT_EQ(newer.info.result, GYRACAL_CALIB_NEW_MATRIX_OK);
    for (unsigned char byte : newer.later_fields) EXPECT_EQ(byte, 0xab);

    gyracal_grade_check check;
    std::memset(&check, 0xab, sizeof check);
    // The size ends just before `unit`, so the record is cut off in the middle of its fields.
    check.size = static_cast<int>(offsetof(gyracal_grade_check, unit));  // too small for the first version
    EXPECT_EQ(gyracal_run_get_grade_check(h.run.get(), GYRACAL_GRADING_RUN, 0, &check), GYRACAL_ERROR_SIZE);
    // Four bytes of 0xab read as one int: the field still has its pattern, so a refused record is
    // left as it was and not filled in part.
    EXPECT_EQ(check.passed, static_cast<int>(0xabababab));
}

}  // namespace
