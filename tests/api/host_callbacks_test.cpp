// A host's callback that throws stops the run there, as a stop request does, and the run says it was
// the host and why, whichever callback it was; it never turns into another failure (a file that
// "cannot be opened", no solution).

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <stdexcept>
#include <string>

#include "gyracal/basic.h"
#include "gyracal/multifile.h"
#include "support/basic_scenario.h"
#include "support/generated_multifile_data.h"
#include "support/test_support.h"

namespace {

using gyracal::testing::ScratchDirectory;

// Matches by substring, so a warning may carry other words around the expected text; an empty list
// gives false.
bool Warned(const std::vector<std::string>& warnings, const std::string& text) {
    return std::any_of(warnings.begin(), warnings.end(),
                       [&](const std::string& w) { return w.find(text) != std::string::npos; });
}

// Each row picks the one callback that gets the throwing lambda in a run. The other two keep their
// defaults, so a stop can be traced to the callback under test.
struct Thrower {
    const char* name;
    int which;  // 0 stop request, 1 progress, 2 messages
};

const Thrower kThrowers[] = {{"stop request", 0}, {"progress", 1}, {"messages", 2}};

TEST(HostCallbacks, AThrowingCallbackStopsABasicRunAndIsNamed) {
    ScratchDirectory scratch;
    gyracal::testing::WriteBasicScenario(gyracal::testing::AcceptedBasicOptions(), "input.txt");
    for (const Thrower& t : kThrowers) {
        SCOPED_TRACE(t.name);
        gyracal::BasicOptions options;
        options.input_path = "input.txt";
        // The three runs share one scratch directory; the number keeps their output apart, for
        // example run-1 for the progress callback.
        options.output_folder = std::string("run-") + std::to_string(t.which);
        // Refinement is asked for so that its absence, checked below, comes from the stop and not
        // from the option being off.
        options.refine = true;
        const auto raise = [] { throw std::runtime_error("the host's own words"); };
        // The return is never reached. It gives the bool lambda a value on its formal path, and
        // the value is false so that only the exception can be what stops the run.
        if (t.which == 0) options.stop_requested = [raise]() -> bool { raise(); return false; };
        if (t.which == 1) options.progress = [raise](double) { raise(); };
        if (t.which == 2) options.messages = [raise](gyracal::MessageKind, std::string_view) { raise(); };
        const gyracal::BasicRun run = gyracal::RunBasic(options);
        // A throwing host counts as a stopped run, not a failed one: ok() holds and the reason is
        // looked for among the warnings.
        ASSERT_TRUE(run.ok()) << run.error;
        EXPECT_TRUE(run.stopped);
        EXPECT_EQ(run.result, gyracal::ResultCode::None);
        EXPECT_FALSE(run.refinement.has_value());
        // The text after the last colon is the exception's own what(), so this also checks that
        // the host's message is passed on unchanged.
        EXPECT_TRUE(Warned(run.warnings, "stopped by the host: a callback of the host raised an error: the host's own words"))
            << run.FullReport();
        EXPECT_FALSE(run.recommendation.usable);
    }
}

TEST(HostCallbacks, AThrowingCallbackStopsAMultiFileRunAndIsNamed) {
    ScratchDirectory scratch;
    gyracal::simulation::GeneratedMultiFileData data;
    // Generated once and read by all three runs; each run writes to its own folder.
    ASSERT_TRUE(gyracal::testing::GenerateFiles(gyracal::testing::SmallMultiFileScenario(), data));
    for (const Thrower& t : kThrowers) {
        SCOPED_TRACE(t.name);
        gyracal::MultiFileOptions options;
        options.files = gyracal::testing::FilePairsOf(data);
        // The options are new in each pass, so the sixteen start values are copied in again.
        std::copy(data.start, data.start + 16, options.start.begin());
        options.output_folder = std::string("run-") + std::to_string(t.which);
        const auto raise = [] { throw std::runtime_error("the host's own words"); };
        if (t.which == 0) options.stop_requested = [raise]() -> bool { raise(); return false; };
        if (t.which == 1) options.progress = [raise](double) { raise(); };
        if (t.which == 2) options.messages = [raise](gyracal::MessageKind, std::string_view) { raise(); };
        const gyracal::MultiFileRun run = gyracal::RunMultiFile(options);
        ASSERT_TRUE(run.ok()) << run.error;
        EXPECT_TRUE(run.stopped) << run.FullReport();
        EXPECT_FALSE(run.result_set);
        EXPECT_TRUE(Warned(run.warnings, "stopped by the host: a callback of the host raised an error: the host's own words"))
            << run.FullReport();
        // The input files were generated successfully above, so this warning would mean the
        // exception was taken for a failed open.
        EXPECT_FALSE(Warned(run.warnings, "cannot be opened")) << run.FullReport();
    }
}

}  // namespace
