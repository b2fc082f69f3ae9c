/*
 * Shows a series of saved calibrations against one reference run, as a text table and as JSON. The
 * differences, p-values and flags arrive finished in the HistoryTable; this code formats them and
 * counts the flagged rows. Both outputs label the parameters through ShownName, and the text table
 * shortens each path with RunName.
 */
#include "presentation/history_output.h"

#include <fmt/format.h>

#include <cmath>
#include <filesystem>

#include "presentation/json_output.h"
#include "presentation/text_fit.h"

namespace gyracal::cli {

// Takes the first two characters as the name and the ending as the kind: "rz_rad" gives "rz
// (deg)", "tx_mm" gives "tx (mm)". Whatever does not end in "_rad" is labelled mm. Only the label
// is made here; the values must already be in degrees and mm.
std::string ShownName(const std::string& parameter) {
    const bool rotation = parameter.size() > 4 && parameter.compare(parameter.size() - 4, 4, "_rad") == 0;
    return parameter.substr(0, 2) + (rotation ? " (deg)" : " (mm)");
}

// /data/run7/gyracal-result.json is shown as "run7", other files by their own name. A bare
// "gyracal-result.json" has no parent folder to borrow a name from and stays as it is.
std::string RunName(const std::string& path) {
    const std::filesystem::path p(path);
    // A run folder's own result is named by its folder: every one is "gyracal-result.json".
    if (p.filename() == "gyracal-result.json" && p.has_parent_path()) return p.parent_path().filename().string();
    return p.filename().string();
}

// The table must have at least one row and a valid referenceIndex, since the reference row is read
// at once. Runs are numbered from 1 in the text.
std::string FormatHistory(const HistoryTable& t, double significance) {
    std::string s = fmt::format("history of {} {} calibrations, against run {} ({})\n", t.rows.size(),
                                t.kind == "basic" ? "basic" : "multi-file", t.referenceIndex + 1,
                                t.rows[t.referenceIndex].path);
    s += "  each change: run − reference ± the run's own expanded uncertainty; flagged when the change is not explained\n";
    s += fmt::format("  by the uncertainties of both at significance {:g}\n\n", significance);
    s += fmt::format(GYRACAL_HEADER_ROW "  {:>3}" GYRACAL_CELL "  {:<21}", "run", "time (UTC)");
    for (const std::string& p : t.parameters) s += fmt::format(GYRACAL_CELL "{:>24}", ShownName(p));
    s += fmt::format(GYRACAL_CELL "{:>10}" GYRACAL_CELL "  {}\n", "p", "run");
    for (std::size_t i = 0; i < t.rows.size(); ++i) {
        const HistoryRow& r = t.rows[i];
        s += fmt::format("  {:>3}" GYRACAL_CELL "  {:<21}", i + 1, r.runTime.empty() ? "-" : r.runTime);
        // ownExpanded must be at least as long as difference, because it is read with the same
        // index. The cell is formatted first and padded afterwards, so the pair lines up as one
        // 24-column unit.
        for (std::size_t k = 0; k < r.difference.size(); ++k) {
            s += fmt::format(GYRACAL_CELL "{:>24}", fmt::format("{:+.3g} ± {:.2g}", r.difference[k], r.ownExpanded[k]));
        }
        // The first matching case wins: the reference is marked as such whatever its flags say,
        // and a run that could not be compared is not shown as CHANGED.
        const std::string mark = i == t.referenceIndex ? "reference" : !r.comparable ? "not compared" : r.flagged ? "CHANGED" : "";
        s += fmt::format(GYRACAL_CELL "{:>10}" GYRACAL_CELL "  {}{}\n", i == t.referenceIndex ? "-" : fmt::format("{:.3g}", r.pValue),
                         RunName(r.path), mark.empty() ? "" : "  " + mark);
        // The reason gets a line of its own, since it is free text that would not fit a column.
        if (!r.comparable) s += GYRACAL_TABLE_NOTE "       not compared: " + r.problem + "\n";
    }
    int flagged = 0;
    for (const HistoryRow& r : t.rows) flagged += r.flagged ? 1 : 0;
    s += flagged == 0 ? "\nno run changed by more than the uncertainties explain\n"
                      : fmt::format("\n{} run(s) changed by more than the uncertainties explain (CHANGED)\n", flagged);
    return s;
}

// "reference" is the index from 0 into "runs", whereas the text counts from 1: index 2 here is run
// 3 there.
nlohmann::json HistoryJson(const HistoryTable& t, double significance) {
    nlohmann::json rows = nlohmann::json::array();
    for (const HistoryRow& r : t.rows) {
        nlohmann::json difference = nlohmann::json::array(), expanded = nlohmann::json::array();
        for (double v : r.difference) difference.push_back(JsonNumber(v));
        for (double v : r.ownExpanded) expanded.push_back(JsonNumber(v));
        rows.push_back({{"path", r.path},
                        {"run_time_utc", r.runTime},
                        {"difference", difference},
                        {"expanded_uncertainty", expanded},
                        {"p_value", JsonNumber(r.pValue)},
                        {"comparable", r.comparable},
                        {"problem", r.problem},
                        {"flagged", r.flagged}});
    }
    // The shown names, not the stored ones, so that the unit stated matches the degrees and mm in
    // "difference".
    nlohmann::json shown = nlohmann::json::array();
    for (const std::string& p : t.parameters) shown.push_back(ShownName(p));
    return {{"command", "history"},
            {"kind", t.kind},
            {"parameters", shown},
            {"reference", t.referenceIndex},
            {"significance", significance},
            {"runs", rows}};
}

}  // namespace gyracal::cli
