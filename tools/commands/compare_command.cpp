// `gyracal compare A.json B.json`: do two saved calibrations of the same accessory agree within
// their uncertainties? The library's test on the refined matrices and their covariances; the
// exit status says consistent (0) or not (1).

#include <fmt/format.h>

#include <cstdio>
#include <memory>
#include <string>

#include "commands/commands.h"
#include "gyracal/consistency.h"
#include "presentation/cli_constants.h"
#include "presentation/json_output.h"
#include "presentation/saved_run.h"
#include "presentation/text_fit.h"

namespace gyracal::cli {
namespace {

// Compares two saved runs and reports whether they agree. The run function loads both, refuses
// pairs of different kinds, and passes the two estimates to the library's test. Its one result
// feeds either the text summary or the JSON object, and its consistent flag alone decides between
// the two verdict exit statuses. Both outputs also look for measurement files the runs have in
// common, which qualifies the verdict without changing it.
struct CompareOptions {
    std::string first;
    std::string second;
    double significance = 0.05;
    bool json = false;
};

// The measurement files (not the matrices they start from) both results read, by checksum: a file
// read by both gives both the same errors, so they are not independent and agreement says little.
// Each entry: "role path sha256"; the path named is A's.
std::vector<std::string> SharedMeasurements(const SavedRun& a, const SavedRun& b) {
    // rfind with position 0 can match only at the start of the entry, so this is a prefix test on
    // the role; a path that happens to contain "start matrix" further on is still a measurement.
    const auto measurement = [](const std::string& entry) {
        return entry.rfind("current matrix", 0) != 0 && entry.rfind("start matrix", 0) != 0;
    };
    // Cuts at the last space because the path may hold spaces itself: "role my data.txt 9f3c"
    // gives "9f3c". An entry with no space at all comes back whole, since npos + 1 wraps to 0.
    const auto checksum = [](const std::string& entry) { return entry.substr(entry.find_last_of(' ') + 1); };
    std::vector<std::string> shared;
    for (const std::string& x : a.inputChecksums) {
        if (!measurement(x)) continue;
        for (const std::string& y : b.inputChecksums) {
            if (!measurement(y) || checksum(x) != checksum(y)) continue;
            shared.push_back(x.substr(0, x.find_last_of(' ')));
            // One match is enough: an entry of A is listed once even if B read the same content
            // several times, perhaps under other paths.
            break;
        }
    }
    return shared;
}

// Builds the whole summary as one string, so that the caller can fit it to the output in one go.
// It relies on both runs being of the same kind: the heading takes kind and parameter count from A
// alone.
std::string Text(const SavedRun& a, const SavedRun& b, const Consistency& c) {
    std::string s = fmt::format("comparison of two {} calibrations ({} parameters)\n",
                                a.kind == "basic" ? "basic" : "multi-file", a.estimate.parameter_count);
    s += fmt::format("  A: {}{}\n", a.path, a.runTime.empty() ? "" : " (run " + a.runTime + ")");
    s += fmt::format("  B: {}{}\n\n", b.path, b.runTime.empty() ? "" : " (run " + b.runTime + ")");
    s += fmt::format(GYRACAL_HEADER_ROW "  {:<20}" GYRACAL_CELL "{:>16}" GYRACAL_CELL "{:>16}" GYRACAL_CELL "{:>10}\n", "B - A", "difference", "u(difference)", "E_n");
    // The mark at the end of a row ignores the sign and is strict: an E_n of -1.2 is marked,
    // exactly 1.0 is not. It points the reader to a component and has no part in the verdict,
    // which comes from the joint test below.
    for (const ConsistencyComponent& k : c.components) {
        s += fmt::format("  {:<20}" GYRACAL_CELL "{:>12.4g} {:<3}" GYRACAL_CELL "{:>12.4g} {:<3}" GYRACAL_CELL "{:>10.3f}" GYRACAL_CELL "{}\n", k.name, k.difference, k.unit,
                         k.standard_uncertainty, k.unit, k.normalised_error,
                         std::abs(k.normalised_error) > 1.0 ? "  above 1" : "");
    }
    s += fmt::format("  apart by {:.4g} deg of rotation and {:.4g} mm of translation\n", c.rotation_difference_deg,
                     c.translation_difference_mm);
    // The same field, chi_square, holds T² when the test is "F" and the chi-square statistic
    // otherwise, so the label has to follow the test. The covariances' own degrees of freedom are
    // printed only for F.
    if (c.test == "F") {
        s += fmt::format("  Mahalanobis distance {:.4g} under the sum of both covariances: T² {:.4g} over {} parameters, "
                         "covariances resting on {:.4g} degrees of freedom (Hotelling's F), p = {:.4g} (significance {:g})\n",
                         c.mahalanobis, c.chi_square, c.degrees_of_freedom, c.covariance_dof, c.p_value, c.significance);
    } else {
        s += fmt::format("  Mahalanobis distance {:.4g} under the sum of both covariances: chi-square {:.4g} with {} "
                         "degrees of freedom, p = {:.4g} (significance {:g})\n",
                         c.mahalanobis, c.chi_square, c.degrees_of_freedom, c.p_value, c.significance);
    }
    s += "  (E_n: the difference over the root of the summed squares of the expanded uncertainties)\n";
    const std::vector<std::string> shared = SharedMeasurements(a, b);
    if (!shared.empty())
        s += fmt::format("note: both runs read {} of the same measurement files (by checksum; {}{}), so their errors "
                         "are not independent; the test assumes they are\n",
                         shared.size(), shared.front(), shared.size() > 1 ? ", ..." : "");
    s += "verdict: " + c.verdict + "\n";
    return s;
}

nlohmann::json Json(const SavedRun& a, const SavedRun& b, const Consistency& c) {
    // Made an array explicitly so that a comparison without components prints [] and not null.
    nlohmann::json components = nlohmann::json::array();
    for (const ConsistencyComponent& k : c.components) {
        components.push_back({{"name", k.name},
                              {"unit", k.unit},
                              {"difference", JsonNumber(k.difference)},
                              {"standard_uncertainty", JsonNumber(k.standard_uncertainty)},
                              {"normalised_error", JsonNumber(k.normalised_error)}});
    }
    // The exit_status entry repeats the choice RunCompareCommand makes when it returns; the two
    // must be changed together, or the JSON will contradict the process's real status.
    return {{"command", "compare"},
            {"a", {{"path", a.path}, {"run_time_utc", a.runTime}}},
            {"b", {{"path", b.path}, {"run_time_utc", b.runTime}}},
            {"kind", a.kind},
            {"parameters", CovarianceParameterNames(a.estimate.parameter_count)},
            {"components", components},
            {"rotation_difference_deg", JsonNumber(c.rotation_difference_deg)},
            {"translation_difference_mm", JsonNumber(c.translation_difference_mm)},
            {"mahalanobis", JsonNumber(c.mahalanobis)},
            {"chi_square", JsonNumber(c.chi_square)},
            {"degrees_of_freedom", c.degrees_of_freedom},
            {"test", c.test},
            {"covariance_dof", JsonNumber(c.covariance_dof)},
            {"p_value", JsonNumber(c.p_value)},
            {"significance", c.significance},
            {"consistent", c.consistent},
            {"same_inputs", !SharedMeasurements(a, b).empty()},
            {"shared_measurements", SharedMeasurements(a, b)},
            {"verdict", c.verdict},
            {"exit_status", c.consistent ? kExitAccepted : kExitNotConsistent}};
}

int RunCompareCommand(const CompareOptions& options) {
    // Written as a negated range so that NaN is refused too: every comparison with NaN is false,
    // while testing for <= 0 or >= 1 would let it through. The ends 0 and 1 are refused as well.
    if (!(options.significance > 0.0 && options.significance < 1.0)) {
        std::fprintf(stderr, "gyracal compare: --significance must lie between 0 and 1\n");
        return kExitUsage;
    }
    SavedRun a, b;
    std::string error;
    // The second file is read only if the first succeeded, so `error` belongs to the first file
    // that failed.
    if (!ReadSavedRun(options.first, &a, &error) || !ReadSavedRun(options.second, &b, &error)) {
        std::fprintf(stderr, "gyracal compare: %s\n", error.c_str());
        return kExitInputError;
    }
    // From here on a.kind stands for both runs, which the summary and the JSON count on.
    if (a.kind != b.kind) {
        std::fprintf(stderr, "gyracal compare: %s is a %s calibration and %s a %s one: they calibrate different "
                             "transforms\n",
                     a.path.c_str(), a.kind.c_str(), b.path.c_str(), b.kind.c_str());
        return kExitInputError;
    }
    const Consistency c = CompareCalibrations(a.estimate, b.estimate, options.significance);
    // Not comparable is a different answer from not consistent: it ends as an input error with the
    // library's reason, so a script does not mistake it for a real disagreement between the
    // calibrations.
    if (!c.comparable) {
        std::fprintf(stderr, "gyracal compare: %s (A: %s, B: %s)\n", c.problem.c_str(), a.path.c_str(), b.path.c_str());
        return kExitInputError;
    }
    if (options.json) {
        PrintJson(Json(a, b, c));
    } else {
        PrintFitted(Text(a, b, c));
    }
    return c.consistent ? kExitAccepted : kExitNotConsistent;
}

}  // namespace

void AddCompareCommand(CLI::App& app, int* exitStatus) {
    // Shared with the callback because parsing writes into these fields after this function has
    // returned. `exitStatus` is a plain pointer, so the caller must keep its target alive through
    // parsing.
    auto options = std::make_shared<CompareOptions>();
    CLI::App* command = app.add_subcommand(
        "compare",
        "Do two calibrations of the same accessory agree within their uncertainties? Reads two results saved with\n"
        "--refine --json. Exit status 0 when they agree, 1 when they do not, 4 when a file holds no usable result.");
    command->add_option("A", options->first, "Saved result of the first calibration (--refine --json)")->required();
    command->add_option("B", options->second, "Saved result of the second calibration")->required();
    // The default in this help text is typed by hand; the value that applies is the initialiser in
    // CompareOptions, so change both.
    command->add_option("--significance", options->significance,
                        "Chance of calling two agreeing calibrations inconsistent (default 0.05)");
    command->add_flag("--json", options->json, "Print one JSON object instead of the summary");
    command->callback([options, exitStatus] { *exitStatus = RunCompareCommand(*options); });
}

}  // namespace gyracal::cli
