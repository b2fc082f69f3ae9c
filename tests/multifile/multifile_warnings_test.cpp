// The warnings a multi-file run derives from its own figures, on hand-made run values.

#include <limits>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "multifile/multifile_warnings.h"

namespace {

using gyracal::FileOutcome;
using gyracal::MultiFileRun;

// A file the intake read without a problem: enough kept samples for an angle residual, a spread.
FileOutcome GoodFile(const std::string& stem, double spread = 0.01) {
    // The counts clear the limits the tests probe: 90 kept samples is well above the 30 at which
    // the angle residual is reported missing. Fields not set here, such as trailing_bytes and the
    // two finding lists, keep their defaults, so a case that changes one field should bring out
    // one warning.
    FileOutcome f;
    f.files = {"/scans/" + stem + ".scan", "/scans/" + stem + "_plane.txt"};
    f.read = true;
    f.records = 90;
    f.grid_records = 6;
    f.grid_samples = 96;
    f.kept_samples = 90;
    f.plane_points = 40;
    f.plane_fitted = true;
    f.spread_mm = spread;
    f.spread_computed = true;
    return f;
}

MultiFileRun RunOf(std::vector<FileOutcome> files) {
    MultiFileRun run;
    run.files = std::move(files);
    // The loop reads run.files, since the parameter has just been moved from. The sum is taken
    // once, so a test that changes kept_samples afterwards would leave samples_kept stale.
    for (const FileOutcome& f : run.files) run.samples_kept += f.kept_samples;
    return run;
}

// The run is taken by value, so the warnings land in a copy. A test can therefore ask twice about
// one run without the first call's warnings showing up in the second.
std::vector<std::string> WarningsOf(MultiFileRun run) {
    gyracal::AddMultiFileWarnings(run);
    return run.warnings;
}

// Each case: the run, then the start of every warning it should give, in order.
TEST(MultiFileWarnings, EachProblemIsNamedWithItsFile) {
    FileOutcome cut = GoodFile("b");
    cut.trailing_bytes = 100;
    FileOutcome stopped = GoodFile("b");
    stopped.plane_stopped_early = true;
    stopped.plane_points = 12;
    FileOutcome noPlane = GoodFile("b");
    noPlane.plane_fitted = false;
    noPlane.plane_points = 2;
    FileOutcome stoppedAt = stopped;
    stoppedAt.plane_findings = {{true, 14, 3, "\"oops\" is not a number", "stop"}};
    FileOutcome badRecords = GoodFile("b");
    // The leading flag separates a problem from a note: only the first finding, with true, is
    // expected as a warning.
    badRecords.scan_findings = {{true, 0, 0, "2 record(s) with a point count above 800", "capacity"},
                                {false, 0, 0, "only 20 samples on the sample grid", "grid"}};
    // Two signs of one fault, no fitted plane and a finding about too few points, must give a
    // single warning.
    FileOutcome flatNoPlane = noPlane;
    flatNoPlane.plane_findings = {{true, 0, 0, "2 point(s): a plane needs at least 3", "points"}};
    // plane_fitted stays true here, so the finding is the only thing that can raise the warning.
    FileOutcome lineOfPoints = GoodFile("b");
    lineOfPoints.plane_findings = {{true, 0, 0, "the points do not span a plane", "plane"}};
    FileOutcome fewKept = GoodFile("b");
    fewKept.kept_samples = 30;
    // A spread of -1 with spread_computed still true stands for a spread that was tried but could
    // not be had.
    FileOutcome noSpread = GoodFile("b", -1.0);
    FileOutcome notRead;
    notRead.files = {"/scans/b.scan", "/scans/b_plane.txt"};
    FileOutcome alsoNotRead = notRead;
    // Only the scan path changes. The case with both unread files expects one warning, for the
    // first of them, because the run ends there.
    alsoNotRead.files.scan = "/scans/c.scan";
    // In the spread cases the others' median of 0.010 and 0.011 is 0.0105, and three times that is
    // 0.0315, so 0.2 is reported. 0.0049 also exceeds three times 0.001 but is too small to
    // matter, and with two files there is only one other spread, so no comparison is made.
    const struct {
        const char* name;
        MultiFileRun run;
        std::vector<std::string> expected;
    } cases[] = {
        {"clean", RunOf({GoodFile("a"), GoodFile("b"), GoodFile("c")}), {}},
        {"cut scan file", RunOf({GoodFile("a"), cut}), {"file 2 (b.scan): 100 bytes after its last whole record"}},
        {"plane file stops", RunOf({GoodFile("a"), stopped}), {"file 2 (b_plane.txt): reading stopped after 12 point(s)"}},
        {"plane file stops at a place", RunOf({GoodFile("a"), stoppedAt}),
         {"file 2 (b_plane.txt): reading stopped after 12 point(s) at line 14, column 3: \"oops\" is not a number"}},
        {"the scan reader's problems, not its notes", RunOf({GoodFile("a"), badRecords}),
         {"file 2 (b.scan): 2 record(s) with a point count above 800"}},
        {"too few plane points are told once", RunOf({GoodFile("a"), flatNoPlane}),
         {"file 2 (b_plane.txt): its 2 point(s) give no plane"}},
        {"a fitted plane through points on a line", RunOf({GoodFile("a"), lineOfPoints}),
         {"file 2 (b_plane.txt): the points do not span a plane"}},
        {"plane file gives no plane", RunOf({GoodFile("a"), noPlane}),
         {"file 2 (b_plane.txt): its 2 point(s) give no plane"}},
        {"30 kept samples give no angle", RunOf({GoodFile("a"), fewKept}),
         {"file 2 (b.scan) gives no angle residual: 30 of its 96 samples"}},
        {"no spread", RunOf({GoodFile("a"), noSpread}), {"file 2 (b.scan) kept fewer than 5 samples"}},
        {"second pair unreadable", RunOf({GoodFile("a"), notRead, alsoNotRead}),
         {"file 2 (b.scan): its scan or plane file cannot be opened; the run uses the 1 pair(s) before it and not "
          "the ones after it"}},
        {"first pair unreadable", RunOf({notRead}), {"file 1 (b.scan): its scan or plane file cannot be opened, so"}},
        {"spread far above the others' median", RunOf({GoodFile("a", 0.010), GoodFile("b", 0.011), GoodFile("c", 0.2)}),
         {"file 3 (c.scan) has a spread of 0.2 mm under the start, more than 3 times the others' median 0.0105 mm"}},
        {"spreads all below the floor", RunOf({GoodFile("a", 0.001), GoodFile("b", 0.001), GoodFile("c", 0.0049)}), {}},
        {"two files give no median to compare with", RunOf({GoodFile("a", 0.01), GoodFile("c", 0.2)}), {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<std::string> warnings = WarningsOf(c.run);
        // This must be an ASSERT: the loop below indexes expected by the number of warnings and
        // would run past its end on a surplus one.
        ASSERT_EQ(warnings.size(), c.expected.size()) << (warnings.empty() ? "" : warnings.front());
        // rfind with position 0 can match only at the start, so an expected text may stop in
        // mid-sentence.
        for (std::size_t i = 0; i < warnings.size(); ++i)
            EXPECT_EQ(warnings[i].rfind(c.expected[i], 0), 0u) << warnings[i];
    }
}

// When the outlier test kept nothing (too few residuals) the model uses every sample, and so does
// the angle-residual warning.
TEST(MultiFileWarnings, WithoutKeptSamplesEverySampleCounts) {
    FileOutcome small = GoodFile("a");
    // With nothing kept, the count falls back to grid_samples: 31 passes without a warning and 30,
    // set below, gives one, which pins the limit between them.
    small.kept_samples = 0;
    small.grid_samples = 31;
    MultiFileRun run = RunOf({small});
    EXPECT_TRUE(WarningsOf(run).empty());
    run.files[0].grid_samples = 30;
    ASSERT_EQ(WarningsOf(run).size(), 1u);
}

// Spreads that were not computed are neither missing nor compared.
TEST(MultiFileWarnings, SpreadsNotComputedSayNothing) {
    // The -1 would be reported as a missing spread, as in the table above, if spread_computed were
    // true.
    std::vector<FileOutcome> files = {GoodFile("a", -1.0), GoodFile("b", 0.01), GoodFile("c", 0.5)};
    for (FileOutcome& f : files) f.spread_computed = false;
    EXPECT_TRUE(WarningsOf(RunOf(files)).empty());
}

}  // namespace
